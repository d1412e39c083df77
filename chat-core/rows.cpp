#include "chat-core/rows.hpp"

namespace wemb_core::chat {

ChatResult<Json> chat_row_json(const Schema &schema, const wemb_store::chats::ChatRow &row) {
    auto conversation = proto_json(schema, "Conversation", row.conversation);
    if (!conversation)
        return std::unexpected(std::move(conversation).error());
    Json out = Json::object();
    out["conversation"] = std::move(*conversation);
    out["draft"] = row.draft.value_or("");
    return out;
}

} // namespace wemb_core::chat
