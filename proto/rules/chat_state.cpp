#include "proto/rules/chat_state.hpp"

#include "proto/rules/conversations.hpp"

namespace wemb_proto::rules::chat_state {

namespace {
std::unexpected<RuleError> refuse(std::string text) {
    return std::unexpected(RuleError{std::move(text)});
}
bool is_saved(const v1::Conversation &chat) {
    return conversations::chat_kind(chat) == conversations::ChatKind::Saved;
}
} // namespace

std::optional<v1::ReadRequest> ReadMarks::mark(std::int64_t conversation_id, std::int64_t message_id) const {
    if (message_id <= 0) {
        return std::nullopt;
    }
    if (const auto it = acknowledged_.find(conversation_id);
        it != acknowledged_.end() && it->second >= message_id) {
        return std::nullopt;
    }
    v1::ReadRequest request;
    request.set_conversation_id(conversation_id);
    request.set_message_id(message_id);
    return request;
}

void ReadMarks::acknowledged(const v1::ReadRequest &request) {
    auto &highest = acknowledged_[request.conversation_id()];
    highest = std::max(highest, request.message_id());
}

v1::PinRequest toggle_pin(const v1::Conversation &chat) {
    v1::PinRequest request;
    request.set_conversation_id(chat.id());
    request.set_pinned(!chat.is_pinned());
    return request;
}

v1::MuteRequest toggle_mute(const v1::Conversation &chat) {
    v1::MuteRequest request;
    request.set_conversation_id(chat.id());
    request.set_muted(!chat.is_muted());
    return request;
}

std::expected<v1::ArchiveRequest, RuleError> toggle_archive(const v1::Conversation &chat) {
    if (is_saved(chat)) {
        return refuse("the saved-messages chat is not archived");
    }
    v1::ArchiveRequest request;
    request.set_conversation_id(chat.id());
    request.set_archived(!chat.is_archived());
    return request;
}

std::expected<v1::MarkUnreadRequest, RuleError> mark_unread(const v1::Conversation &chat) {
    if (is_saved(chat)) {
        return refuse("the saved-messages chat has no unread mark");
    }
    v1::MarkUnreadRequest request;
    request.set_conversation_id(chat.id());
    request.set_unread(true);
    return request;
}

std::expected<v1::DeleteConversationRequest, RuleError> delete_chat(const v1::Conversation &chat,
                                                                    bool for_all) {
    if (is_saved(chat)) {
        return refuse("the saved-messages chat is not deleted");
    }
    if (for_all && conversations::chat_kind(chat) != conversations::ChatKind::Personal) {
        return refuse("only a personal dialog is deleted for both people");
    }
    v1::DeleteConversationRequest request;
    request.set_conversation_id(chat.id());
    request.set_for_all(for_all);
    return request;
}

bool auto_delete_value(std::uint32_t seconds) {
    return seconds == 0 || seconds == 86400 || seconds == 604800 || seconds == 2592000;
}

std::expected<v1::AutoDeleteRequest, RuleError>
auto_delete(const v1::Conversation &chat, std::uint32_t seconds, const sending::Features &features) {
    if (!features.has("auto_delete")) {
        return refuse("auto-delete is not supported by the server");
    }
    if (conversations::chat_kind(chat) != conversations::ChatKind::Personal) {
        return refuse("auto-delete is offered for personal dialogs only");
    }
    if (!auto_delete_value(seconds)) {
        return refuse("auto-delete takes off, a day, a week or a month");
    }
    v1::AutoDeleteRequest request;
    request.set_conversation_id(chat.id());
    request.set_seconds(seconds);
    return request;
}

void apply(v1::Conversation &chat, const v1::PinRequest &request) {
    chat.set_is_pinned(request.pinned());
}
void apply(v1::Conversation &chat, const v1::MuteRequest &request) {
    chat.set_is_muted(request.muted());
}

void apply(v1::Conversation &chat, const v1::ArchiveResult &result) {
    chat.set_is_archived(result.archived());
    if (result.archived()) {
        chat.set_is_pinned(false);
    }
}

void apply(v1::Conversation &chat, const v1::MarkUnreadResult &result) {
    chat.set_marked_unread(result.marked_unread());
}

void apply(v1::Conversation &chat, const v1::BlockResult &result) {
    chat.set_blocked(result.blocked());
}

void apply(v1::Conversation &chat, const v1::AutoDeleteRequest &request) {
    if (request.seconds() == 0) {
        chat.clear_auto_delete();
    } else {
        chat.set_auto_delete(request.seconds());
    }
}

void apply(v1::Conversation &chat, const v1::ReadRequest &request) {
    if (!chat.has_read_id() || chat.read_id() < request.message_id()) {
        chat.set_read_id(request.message_id());
    }
    chat.set_marked_unread(false);
}

} // namespace wemb_proto::rules::chat_state
