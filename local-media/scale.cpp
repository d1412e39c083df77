// The media library's picture fitting through swscale (the sticker maker's intake).
#include "local-media/engine.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

extern "C" WEMB_MEDIA_ENTRY bool wemb_lanczos(const std::uint8_t *from, int from_stride, std::uint32_t width,
                                              std::uint32_t height, std::uint8_t *to, std::uint32_t to_width,
                                              std::uint32_t to_height) {
    SwsContext *scaler =
        sws_getContext(int(width), int(height), AV_PIX_FMT_RGBA, int(to_width), int(to_height),
                       AV_PIX_FMT_RGBA, SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (scaler == nullptr)
        return false;
    const std::uint8_t *planes_from[4] = {from, nullptr, nullptr, nullptr};
    const int strides_from[4] = {from_stride, 0, 0, 0};
    std::uint8_t *planes_to[4] = {to, nullptr, nullptr, nullptr};
    const int strides_to[4] = {int(to_width * 4), 0, 0, 0};
    const int rows = sws_scale(scaler, planes_from, strides_from, 0, int(height), planes_to, strides_to);
    sws_freeContext(scaler);
    return rows == int(to_height);
}
static_assert(std::is_same_v<decltype(wemb_lanczos), wemb::local_media_engine::Lanczos>);
