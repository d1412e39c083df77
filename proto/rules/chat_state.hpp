// Requests that change a chat as a whole, and what a success answer does to the stored chat.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"
#include "proto/rules/sending.hpp"

namespace wemb_proto::rules::chat_state {

// Read marks per chat: a mark goes out only when it is above 0 and above the highest mark the server
// acknowledged for the chat; a failed mark is simply not acknowledged, so the next one goes out again.
class ReadMarks {
public:
    std::optional<v1::ReadRequest> mark(std::int64_t conversation_id, std::int64_t message_id) const;
    void acknowledged(const v1::ReadRequest &request);

private:
    std::unordered_map<std::int64_t, std::int64_t> acknowledged_;
};

// Flags are the wanted state: these send the opposite of what the chat shows now.
v1::PinRequest toggle_pin(const v1::Conversation &chat);
v1::MuteRequest toggle_mute(const v1::Conversation &chat);
// Archive and the unread mark do not apply to the saved-messages chat.
std::expected<v1::ArchiveRequest, RuleError> toggle_archive(const v1::Conversation &chat);
// The unread mark is only ever set; reading the chat clears it.
std::expected<v1::MarkUnreadRequest, RuleError> mark_unread(const v1::Conversation &chat);
std::expected<v1::DeleteConversationRequest, RuleError> delete_chat(const v1::Conversation &chat,
                                                                    bool for_all);

// The auto-delete timer: 0, 86400, 604800 or 2592000 seconds, offered only with the server's
// "auto_delete" and never for a group, a channel or the saved-messages chat.
bool auto_delete_value(std::uint32_t seconds);
std::expected<v1::AutoDeleteRequest, RuleError>
auto_delete(const v1::Conversation &chat, std::uint32_t seconds, const sending::Features &features);

// A success answer is in force at once: the stored chat takes it.
void apply(v1::Conversation &chat, const v1::PinRequest &request);
void apply(v1::Conversation &chat, const v1::MuteRequest &request);
void apply(v1::Conversation &chat, const v1::ArchiveResult &result); // archiving also unpins
void apply(v1::Conversation &chat, const v1::MarkUnreadResult &result);
void apply(v1::Conversation &chat, const v1::BlockResult &result);
void apply(v1::Conversation &chat, const v1::AutoDeleteRequest &request);
// A read mark moves the cursor only forward and clears the unread mark.
void apply(v1::Conversation &chat, const v1::ReadRequest &request);

} // namespace wemb_proto::rules::chat_state
