// Picture decoding and release. A decoded picture is a QImage of 8-bit BGRA pixels in memory order
// (Format_ARGB32 on a little-endian machine), upright, no larger than the caller asked; its cacheKey()
// is its process-unique id. Pictures a view stops showing are retired and let go at the window's next
// frame, so the renderer drops their textures then.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <QImage>

class QQuickWindow;

namespace wemb::pictures {

// What decoding may allocate for the pixels of one picture.
inline constexpr std::uint64_t kMemoryLimit = 512ull * 1024 * 1024;

// The picture of the encoded bytes (PNG, JPEG, WebP, GIF; recognised by content), turned upright by its
// EXIF orientation and reduced to fit in limit × limit pixels; none when the bytes do not decode or the
// picture's pixels would pass the memory limit, which is checked before anything is allocated.
std::optional<QImage> decode(std::string_view bytes, std::uint32_t limit);

// The size fitted into limit × limit: both sides scaled by the same factor, rounded, at least 1.
QSize fitted(QSize size, std::uint32_t limit);

// Queues a picture that is no longer shown (on the UI thread).
void retire(QImage picture);
// Empties the queue; its pictures are released now that the window has drawn a frame without them.
void let_go(QQuickWindow &window);
// How many pictures wait in the queue.
std::size_t retired();
// Lets go of the queue after each frame of the window.
void let_go_after_frames(QQuickWindow &window);

} // namespace wemb::pictures
