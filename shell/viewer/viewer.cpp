// The full-size photo viewer: opening and closing it. The layer itself is drawn by the root view from
// `viewer_photo` and the store's full-size photo.
#include "shell/viewer/viewer.hpp"

#include "shell/shell.hpp"

namespace wemb::shell {

void Shell::open_viewer(const QString &key) {
    viewer_photo = key;
    calls::open_full_photo(*store_, key);
    notify();
}

void Shell::close_viewer() {
    viewer_photo.reset();
    calls::close_full_photo(*store_);
    notify();
}

namespace viewer {

std::optional<QString> chat_key(const store::Chat &chat) {
    // The notes chat draws its own face.
    if (chat.is_saved)
        return std::nullopt;
    if (chat.is_group)
        return store::group_key(chat.id, chat.photo);
    return store::person_key(chat.mobile_account_id);
}

} // namespace viewer

QImage Shell::person_face(const std::optional<QString> &account) const {
    return calls::picture(*store_, store::person_key(account));
}

QImage Shell::chat_face(const store::Chat &chat) const {
    return calls::picture(*store_, viewer::chat_key(chat));
}

} // namespace wemb::shell
