// A photo on the clipboard: the device-independent bitmap (a 40-byte header, then the rows from the
// bottom up in blue, green, red, alpha) followed by the file's own bytes as an image entry.
#pragma once

#include "model/store_ops.hpp"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class QMimeData;

namespace wemb::shell::messages {

// The clipboard format names of the two entries.
inline const QString kBitmapFormat = QStringLiteral("application/x-qt-windows-mime;value=\"DIB\"");

// The bitmap's size in bytes for a picture of width × height; none when the sum overflows or passes the
// limit (the pictures' memory limit by default).
std::optional<std::uint64_t> bitmap_size(std::uint64_t width, std::uint64_t height,
                                         std::optional<std::uint64_t> limit = std::nullopt);

// The bitmap of upright rows of 8-bit blue, green, red, alpha pixels `stride` bytes apart; none for an
// empty picture or one whose bitmap would pass the limit, which is checked before anything is allocated.
std::optional<QByteArray> device_bitmap(const std::uint8_t *bgra, std::uint32_t width, std::uint32_t height,
                                        std::size_t stride);
// The same of a picture as the store decodes it, and of an image.
std::optional<QByteArray> device_bitmap(const pictures::Picture &picture);
std::optional<QByteArray> device_bitmap(const QImage &picture);

// The image entry's type by the file's leading bytes: PNG, WebP, else JPEG.
QString image_type(std::string_view bytes);

// The clipboard entries for a photo file: its bitmap when it decoded, then the bytes themselves.
std::unique_ptr<QMimeData> picture_entries(std::string_view bytes, const std::optional<QByteArray> &bitmap);

} // namespace wemb::shell::messages
