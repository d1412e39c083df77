#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.hpp"
#include "store/connection.hpp"

// The conversation list as the server last gave it.
namespace wemb_store::chats {

using Conversation = wemb_proto::v1::Conversation;

// One row of the chat list: the record and its non-empty local draft.
struct ChatRow {
    Conversation conversation;
    std::optional<std::string> draft;
    bool operator==(const ChatRow &other) const;
};

// Makes the stored list exactly `list`, in its order; conversations that dropped out are removed with
// everything stored for them.
Result<void> replace_list(Connection &conn, std::span<const Conversation> list);
// The same from an answer's own list, with no copy of it.
Result<void> replace_list(Connection &conn, const google::protobuf::RepeatedPtrField<Conversation> &list);
// Inserts or updates one conversation; a new one goes ahead of the stored ones.
Result<void> upsert(Connection &conn, const Conversation &conversation);
Result<std::optional<Conversation>> get(Connection &conn, std::int64_t id);
// Deletes the conversation, its messages, draft, members, scheduled messages and sync state.
Result<void> remove(Connection &conn, std::int64_t id);
// The ids of the stored group conversations.
Result<std::set<std::int64_t>> groups(Connection &conn);

// How many chats of one half of the list are stored.
Result<std::uint64_t> listed(Connection &conn, bool archived);

// The live query of one half of the chat list: pinned first, then the latest activity, then the
// server's order; its first `limit` chats.
struct ChatList {
    bool archived = false;
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();

    using Row = ChatRow;
    Result<std::vector<ChatRow>> run(Connection &conn) const;
    static std::int64_t key(const ChatRow &row) { return row.conversation.id(); }
    // Of the encoded record and the draft.
    static std::uint64_t digest(const ChatRow &row);
    static std::span<const std::string_view> tables();
};

} // namespace wemb_store::chats
