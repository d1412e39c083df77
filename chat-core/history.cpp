#include "chat-core/history.hpp"

#include "chat-core/rows.hpp"

namespace wemb_core::chat {

ChatResult<Json> message_json(const Schema &schema, const wemb_proto::v1::Message &message) {
    return proto_json(schema, "Message", message);
}

ChatResult<Json> message_json(const wemb_proto::v1::Message &message) {
    return message_json(schema(), message);
}

ChatResult<std::optional<Json>> history_json(std::optional<HistoryChanges> pending, const Schema &schema) {
    if (!pending)
        return std::optional<Json>();
    auto messages =
        operations(std::move(pending->messages).release(),
                   [&](const wemb_proto::v1::Message &message) { return message_json(schema, message); });
    if (!messages)
        return std::unexpected(std::move(messages).error());
    Json out = Json::object();
    out["conversation_id"] =
        pending->conversation_id ? Json(std::to_string(*pending->conversation_id)) : Json(nullptr);
    out["messages"] = std::move(*messages);
    return std::optional<Json>(std::move(out));
}

bool keep_history(std::optional<HistoryChanges> &pending, std::optional<std::int64_t> focus,
                  std::int64_t reporting_chat, wemb_store::diff::Batch<wemb_proto::v1::Message> changes) {
    if (focus != reporting_chat)
        return false;
    if (!pending)
        pending = HistoryChanges{reporting_chat, {}};
    else if (pending->conversation_id != reporting_chat)
        return false;
    pending->messages.keep(std::move(changes));
    return true;
}

} // namespace wemb_core::chat
