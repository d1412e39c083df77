// Picture release (decoding is ui-tools/picture_decode.hpp's). A decoded picture is a QImage of 8-bit BGRA
// pixels in memory order (Format_ARGB32 on a little-endian machine), upright, no larger than the caller
// asked; its cacheKey() is its process-unique id. Pictures a view stops showing are retired and let go at the
// window's next frame, so the renderer drops their textures then.
#pragma once

#include "ui-tools/picture_decode.hpp"

#include <cstddef>

#include <QImage>

class QQuickWindow;

namespace wemb::pictures {

// Queues a picture that is no longer shown (on the UI thread).
void retire(QImage picture);
// Empties the queue; its pictures are released now that the window has drawn a frame without them.
void let_go(QQuickWindow &window);
// How many pictures wait in the queue.
std::size_t retired();
// Lets go of the queue after each frame of the window.
void let_go_after_frames(QQuickWindow &window);

} // namespace wemb::pictures
