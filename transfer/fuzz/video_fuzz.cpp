// A peer's video file, in any bytes, through the media library's decoder as the clip player reads it:
// open with sound, frames and sound in turn, a seek, and frames again. Never a crash, a leak or an
// unbounded allocation, and every frame has the size the source gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "transfer/engine.hpp"

extern "C" std::expected<std::unique_ptr<wemb::video::decode::Source>, std::string>
wemb_video_open(wemb::video::Input input, bool sound, std::uint32_t most);

namespace {

using namespace wemb::video;

void require(bool condition) {
    if (!condition)
        std::abort();
}

constexpr int kFrames = 8;

void frames(decode::Source &source) {
    std::vector<float> sound;
    for (int i = 0; i < kFrames; ++i) {
        auto next = source.video();
        if (!next || std::holds_alternative<decode::End>(*next))
            break;
        const auto &frame = std::get<Frame>(*next);
        require(frame.width == source.frame_width() && frame.height == source.frame_height());
        require(frame.bgra.size() == std::size_t(frame.width) * frame.height * 4);
        if (source.sound())
            (void)source.audio(sound);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    auto source = wemb_video_open(std::string(reinterpret_cast<const char *>(data), size), true, 640);
    if (!source)
        return 0;
    auto &s = **source;
    require(s.frame_width() <= 640 && s.frame_height() <= 640);
    frames(s);
    if (s.seek(s.duration() / 2))
        frames(s);
    return 0;
}
