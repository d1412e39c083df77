// A 1080p H.264 clip made by the ffmpeg command: the time from opening it to its first frame, and how
// much faster than real time its frames decode on this thread (the decoder runs single-threaded).
// Beside the figure, the same clip through libavcodec alone on this thread with no conversion: the
// most that any change around the decoder could reach on this machine at this load.
#include "local-media/testing/clips.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"
#include "transfer/video.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <variant>

namespace {

using Clock = std::chrono::steady_clock;

// Processor seconds of this thread that libavcodec takes to decode every picture of the clip's first
// video stream with one thread; negative when it cannot.
double decoding_alone(const std::string &clip) {
    char path[] = "/tmp/wemb-video-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return -1;
    const bool written = ::write(fd, clip.data(), clip.size()) == ssize_t(clip.size());
    ::close(fd);
    AVFormatContext *format = nullptr;
    const bool opened = written && avformat_open_input(&format, path, nullptr, nullptr) == 0;
    ::unlink(path);
    double spent = -1;
    const AVCodec *codec = nullptr;
    AVCodecContext *c = nullptr;
    if (opened && avformat_find_stream_info(format, nullptr) >= 0) {
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        c = stream < 0 ? nullptr : avcodec_alloc_context3(codec);
        if (c && avcodec_parameters_to_context(c, format->streams[stream]->codecpar) >= 0 &&
            avcodec_open2(c, codec, nullptr) == 0) {
            AVPacket *packet = av_packet_alloc();
            AVFrame *frame = av_frame_alloc();
            const double from = wemb_bench::thread_cpu_seconds();
            auto drain = [&] {
                while (avcodec_receive_frame(c, frame) == 0)
                    av_frame_unref(frame);
            };
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == stream && avcodec_send_packet(c, packet) >= 0)
                    drain();
                av_packet_unref(packet);
            }
            avcodec_send_packet(c, nullptr);
            drain();
            spent = wemb_bench::thread_cpu_seconds() - from;
            av_frame_free(&frame);
            av_packet_free(&packet);
        }
    }
    avcodec_free_context(&c);
    avformat_close_input(&format);
    return spent;
}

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
    if (const double alone = decoding_alone(file); alone > 0)
        std::printf("libavcodec alone on the same clip and thread, no conversion: %.2fx real time (%.2f s)\n",
                    (*source)->duration() / alone, alone);
    return wemb_bench::exit_status();
}
