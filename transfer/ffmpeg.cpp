/*
 * Sets FFmpeg's process-wide log level and allocation ceiling once; concurrent callers wait in
 * call_once until both are set.
 */
#include "transfer/ffmpeg.hpp"

#include "transfer/video.hpp"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <mutex>

namespace wemb::media_engine {

void prepare_ffmpeg() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_max_alloc(video::decode::kMostFrameBytes);
    });
}

} // namespace wemb::media_engine
