// The one picture decoder of the program, for the kit's pictures and the store's alike: encoded bytes
// to an upright QImage of 8-bit BGRA pixels in memory order (Format_ARGB32 on a little-endian
// machine), no larger than the caller asked.
#pragma once

#include <QImage>
#include <QImageReader>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string_view>

namespace wemb::pictures {

// What decoding may allocate for the pixels of one picture.
inline constexpr std::uint64_t kMemoryLimit = 512ull * 1024 * 1024;

// The picture of the encoded bytes (PNG, JPEG, WebP or GIF by their signature, no other format), turned
// upright by its EXIF orientation and reduced to fit in limit × limit pixels; none when the bytes do not
// decode, are cut off, or the picture's pixels would pass the memory limit, which is checked before
// anything is allocated.
std::optional<QImage> decode(std::string_view bytes, std::uint32_t limit);

// The image format that the bytes' signature names ("png", "jpeg", "gif", "webp"), else none.
const char *format_of(std::string_view bytes);

// Points the reader at the decoder that the bytes' signature names (PNG, JPEG, GIF, WebP) and at it
// alone; other bytes are left to be recognised by content. A reader that recognises or searches loads
// every image format plugin of Qt, and the libraries under them, to ask each one.
void choose_decoder(QImageReader &reader, std::string_view bytes);

// The size fitted into limit × limit: both sides scaled by the same factor, rounded, at least 1.
QSize fitted(QSize size, std::uint32_t limit);

} // namespace wemb::pictures
