// What the media library sets in FFmpeg before its first use, for every reader and coder in it.
#pragma once

namespace wemb::media_engine {

// Once per process: FFmpeg logs only errors (its notes went to standard error; the failures that
// matter come back as values), and no block it allocates may exceed the largest decoded frame. A
// file's tables are sized by counts in its own headers, and a few bytes of a peer's file asked for
// 640 MiB at once.
void prepare_ffmpeg();

} // namespace wemb::media_engine
