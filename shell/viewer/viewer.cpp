// The full-size photo viewer: opening and closing it. The layer itself is drawn by the root view from
// `viewer_photo` and the store's full-size photo.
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

} // namespace wemb::shell
