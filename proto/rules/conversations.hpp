// Reading the conversation record and ordering the chat list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "proto/records.hpp"

namespace wemb_proto::rules::conversations {

enum class ChatKind { Personal, Saved, Group, Channel, Other };

// `kind` absent: a personal dialog, or the saved-messages chat with `is_saved`; "group", "channel";
// any other word (an empty one included) is Other.
ChatKind chat_kind(const v1::Conversation &chat);

// The peer of a personal dialog, from `peer_id`'s decimal digits; nothing for other chats and for a
// `peer_id` that is not a positive decimal id.
std::optional<std::int64_t> peer_user_id(const v1::Conversation &chat);

// A draft time in whole milliseconds: `draft_at` × 1000 rounded half away from zero; nothing for a
// value that is not finite, negative or above 9223372036854776 seconds.
std::optional<std::int64_t> draft_millis(double draft_at);

// The draft that the row shows: the text with its time; cleared (nothing) when `draft_at` comes alone
// or the text is empty.
struct Draft {
    std::string text;
    std::optional<std::int64_t> at_ms;
    bool operator==(const Draft &) const = default;
};
std::optional<Draft> draft(const v1::Conversation &chat);

// The key under which the chat's photo version may be cached: the version when it is a plain name.
std::optional<std::string> photo_cache_key(const v1::Conversation &chat);

// The chat list in display order: pinned chats first, then the latest `last_at` (chats without one
// after those with one), then the server's order. Archived chats are left out unless `archived` asks
// for exactly them.
std::vector<const v1::Conversation *> chat_list(const v1::ListResult &list, bool archived);

// The stored chats that a complete list no longer holds.
std::vector<std::int64_t> dropped_chats(std::span<const std::int64_t> stored, const v1::ListResult &list);

// Whether a personal dialog's peer presence is shown at all (`peer_online` present).
bool shows_presence(const v1::Conversation &chat);

} // namespace wemb_proto::rules::conversations
