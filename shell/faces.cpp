// The store's pictures as the views draw them (faces, photos), and the full-size photo viewer's opening
// and closing; the layer itself is drawn by the viewer's view from `viewer_photo` and the store's photo.
#include "shell/faces.hpp"

#include "shell/shell.hpp"

#include "model/faces.hpp"

#include <limits>

namespace wemb::shell {

void Shell::open_viewer(const QString &key, std::optional<store::Message> message) {
    viewer_photo = key;
    viewer_message = std::move(message);
    store_->open_full_photo(store::utf8(key));
    notify();
}

void Shell::close_viewer() {
    viewer_photo.reset();
    viewer_message.reset();
    store_->close_full_photo();
    notify();
}

namespace faces {

std::optional<QString> chat_key(const store::Chat &chat) {
    // The notes chat draws its own face.
    if (chat.is_saved)
        return std::nullopt;
    if (chat.is_group)
        return store::group_key(chat.id, chat.photo);
    return store::person_key(chat.mobile_account_id);
}

QImage image(const pictures::Shared &picture) {
    if (!picture || picture->width == 0 || picture->height == 0 ||
        picture->width > std::numeric_limits<int>::max() / 4 ||
        picture->height > std::numeric_limits<int>::max() / 4 ||
        picture->bgra.size() < std::size_t{picture->width} * picture->height * 4)
        return {};
    // The image holds its own handle on the pixels, so it outlives the store's entry safely.
    auto *held = new pictures::Shared(picture);
    return QImage(
        picture->bgra.data(), static_cast<int>(picture->width), static_cast<int>(picture->height),
        static_cast<qsizetype>(picture->width) * 4, QImage::Format_ARGB32,
        [](void *p) { delete static_cast<pictures::Shared *>(p); }, held);
}

} // namespace faces

QImage Shell::picture(const std::optional<QString> &key) const {
    if (!key)
        return {};
    const auto state = store_->photo(store::utf8(*key));
    return state.state == store::PhotoState::State::Ready ? faces::image(state.picture) : QImage();
}

QImage Shell::person_face(const std::optional<QString> &account) const {
    return picture(store::person_key(account));
}

QImage Shell::user_face(std::int64_t user, const std::optional<QString> &given) const {
    return person_face(people::account(*store_, people_.get(), user, given));
}

QImage Shell::chat_face(const store::Chat &chat) const {
    return picture(faces::chat_key(chat));
}

} // namespace wemb::shell
