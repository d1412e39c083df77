// Chat folders: saving, deleting and ordering them; the list itself follows the core's change batches.
#include "model/store_ops_detail.hpp"

namespace wemb::store {

// Packs each folder change into a client frame and sends it through `act_done` with its own
// failure text; saving leaves the folder id unset when it is 0.
Answer<Ack> Store::save_folder(const Folder &folder) {
    v1::ClientFrame op;
    auto &r = *op.mutable_save_folder();
    if (folder.id != 0)
        r.set_folder_id(folder.id);
    r.set_name(utf8(folder.name));
    for (auto chat : folder.conversation_ids)
        r.add_conversation_ids(chat);
    r.set_exclude_muted(folder.exclude_muted);
    r.set_exclude_read(folder.exclude_read);
    return act_done(std::move(op), text::tr("Не удалось сохранить папку"));
}

Answer<Ack> Store::delete_folder(std::int64_t id) {
    v1::ClientFrame op;
    op.mutable_delete_folder()->set_folder_id(id);
    return act_done(std::move(op), text::tr("Не удалось удалить папку"));
}

Answer<Ack> Store::order_folders(std::vector<std::int64_t> ids) {
    v1::ClientFrame op;
    for (auto id : ids)
        op.mutable_reorder_folders()->add_ids(id);
    // With no ids the loop never touches the frame, so this call alone selects the reorder
    // operation; without it the frame would carry none.
    if (ids.empty())
        op.mutable_reorder_folders();
    return act_done(std::move(op), text::tr("Не удалось изменить порядок"));
}

} // namespace wemb::store
