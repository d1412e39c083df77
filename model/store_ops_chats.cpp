// A chat's marks as its menus set them (pinned, muted, read, unread, archived) and its deletion.
#include "model/store_ops_detail.hpp"

namespace wemb::store {

// Read and Unread do not look at `on`: the read request has no value set, and Unread sends true,
// so set_chat_flag(7, ChatFlag::Unread, false) still marks chat 7 unread. The other flags pass
// `on` through.
void Store::set_chat_flag(std::int64_t chat, ChatFlag flag, bool on) {
    v1::ClientFrame op;
    switch (flag) {
    case ChatFlag::Pinned:
        op.mutable_pin()->set_conversation_id(chat);
        op.mutable_pin()->set_pinned(on);
        break;
    case ChatFlag::Muted:
        op.mutable_mute()->set_conversation_id(chat);
        op.mutable_mute()->set_muted(on);
        break;
    case ChatFlag::Read:
        op.mutable_read_all()->set_conversation_id(chat);
        break;
    case ChatFlag::Unread:
        op.mutable_mark_unread()->set_conversation_id(chat);
        op.mutable_mark_unread()->set_unread(true);
        break;
    case ChatFlag::Archived:
        op.mutable_archive()->set_conversation_id(chat);
        op.mutable_archive()->set_archived(on);
        break;
    }
    perform(std::move(op), text::tr("Не удалось изменить чат"));
}

// for_all goes to the server as given, and no chat row is removed here; the request is handed to
// perform as a flag's is.
void Store::delete_chat(std::int64_t chat, bool for_all) {
    v1::ClientFrame op;
    auto &r = *op.mutable_delete_conversation();
    r.set_conversation_id(chat);
    r.set_for_all(for_all);
    perform(std::move(op), text::tr("Не удалось удалить чат"));
}

} // namespace wemb::store
