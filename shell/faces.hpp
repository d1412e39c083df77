// The picture keys of faces and the store's pictures as images, for every area that draws them.
#pragma once

#include "model/rows.hpp"
#include "model/store_ops.hpp"

#include <QImage>
#include <QString>
#include <QVariant>

#include <optional>

namespace wemb::shell::faces {

// A chat's face: none for the notes chat, the group's photo for a group, the peer's picture otherwise.
std::optional<QString> chat_key(const store::Chat &chat);

// A decoded picture of the store as an image that shares its pixels; null for none.
QImage image(const pictures::Shared &picture);

// An image as a view takes it: nothing while there is none, which QML reads as no picture.
inline QVariant view_image(const QImage &image) {
    return image.isNull() ? QVariant() : QVariant(image);
}

} // namespace wemb::shell::faces
