// A 1080p H.264 clip made by the ffmpeg command: the time from opening it to its first frame, and how
// much faster than real time its frames decode on this thread (the decoder runs single-threaded).
#include "local-media/testing/clips.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"
#include "transfer/video.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <variant>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

int main() {
    const std::string file =
        wemb::video::testing::ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -c:v libx264 "
                                     "-preset medium -pix_fmt yuv420p");
    if (file.empty()) {
        std::fprintf(stderr, "ffmpeg made no clip\n");
        return 1;
    }
    double best_first = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        auto source = wemb::video::decode::Source::open(file, false, 1920);
        if (!source)
            return 1;
        auto frame = (*source)->video();
        if (!frame || !std::holds_alternative<wemb::video::Frame>(*frame))
            return 1;
        best_first =
            std::min(best_first, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    wemb_bench::figure("first frame of a 1080p H.264 clip", best_first, "ms", 100, wemb_bench::Aim::AtMost,
                       "best of 5");

    auto source = wemb::video::decode::Source::open(file, false, 1920);
    if (!source)
        return 1;
    const double cpu = wemb_bench::thread_cpu_seconds();
    const auto start = Clock::now();
    int frames = 0;
    for (;;) {
        auto frame = (*source)->video();
        if (!frame || std::holds_alternative<wemb::video::decode::End>(*frame))
            break;
        ++frames;
    }
    const double spent = wemb_bench::thread_cpu_seconds() - cpu;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    char note[128];
    std::snprintf(note, sizeof note,
                  "%d frames, %.1f s of video in %.2f s of processor time, %.1fx by the wall clock", frames,
                  (*source)->duration(), spent, (*source)->duration() / wall);
    wemb_bench::figure("1080p H.264 decoding to BGRA on one core, times real time",
                       (*source)->duration() / spent, "x", 4, wemb_bench::Aim::AtLeast, note);
    return 0;
}
