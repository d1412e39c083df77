// The costs per line and per frame: a command read and an event written, a 1280 × 720 frame
// converted into its video block, and a grabbed 1920 × 1080 screen picture converted into the
// 1280 × 720 it is sent at; and the rate at which an export shows a source of 30 frames a second.

#include "media-helper/commands.hpp"
#include "media-helper/events.hpp"
#include "media-helper/screen.hpp"
#include "media-helper/video.hpp"

#include "room/codecs.hpp"
#include "room/fake.hpp"
#include "runtime/bench/ratios.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace wemb_media;

void BM_LineInAndOut(benchmark::State &state) {
    const std::string line =
        R"({"do":"connect","url":"wss://room.example/rtc","token":"eyJhbGciOiJIUzI1NiJ9.e30.x",)"
        R"("microphone":true,"camera":false,"relays":[{"urls":["turn:a:3478"],"username":"u",)"
        R"("credential":"c"}]})";
    for (auto _ : state) {
        auto command = parse_command(line);
        benchmark::DoNotOptimize(command);
        Event e{{"event", "peer_joined"},
                {"identity", "user-1234"},
                {"attributes", {{"key", "abc"}, {"name", "Аня"}}}};
        auto out = event_line(e);
        benchmark::DoNotOptimize(out);
    }
    state.counters["aim_us"] = 20;
}
BENCHMARK(BM_LineInAndOut)->Unit(benchmark::kMicrosecond);

void BM_Export720p(benchmark::State &state) {
    auto frame = wemb_room::synthetic_frame(1280, 720, 1);
    auto block = create_video_mapping(block_size_for(1280, 720));
    if (!block) {
        state.SkipWithError("no shared memory");
        return;
    }
    for (auto _ : state) {
        write_frame(*block, frame);
        benchmark::ClobberMemory();
    }
    state.counters["aim_ms"] = 3;
}
BENCHMARK(BM_Export720p)->Unit(benchmark::kMillisecond);

void BM_ScreenFrame1080p(benchmark::State &state) {
    std::vector<std::uint8_t> bgra(1920 * 1080 * 4);
    for (std::size_t i = 0; i < bgra.size(); ++i)
        bgra[i] = std::uint8_t(i * 7);
    for (auto _ : state) {
        auto frame = convert_screen(bgra, 1920 * 4, 1920, 1080, 720);
        benchmark::DoNotOptimize(frame);
    }
    state.counters["aim_ms"] = 8;
}
BENCHMARK(BM_ScreenFrame1080p)->Unit(benchmark::kMillisecond);

// One 1280 x 720 picture encoded in VP8 at 1.7 Mbit/s, each a little moved from the one before; with the
// camera's settings (0) and a shared screen's (1).
void BM_Encode720pMoving(benchmark::State &state) {
    const bool screen = state.range(0) == 1;
    wemb_room::PictureEncoder encoder(1280, 720, {1'700'000, 30}, screen);
    const auto still = wemb_room::synthetic_frame(1280, 720, 1);
    std::uint32_t shift = 0;
    auto frame = still;
    for (auto _ : state) {
        state.PauseTiming();
        shift = (shift + 8) % 1280;
        for (std::uint32_t r = 0; r < 720; ++r)
            for (std::uint32_t x = 0; x < 1280; ++x)
                frame.y[r * frame.stride_y + x] = still.y[r * still.stride_y + (x + shift) % 1280];
        state.ResumeTiming();
        auto out = encoder.encode(frame, false);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Encode720pMoving)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A source that hands the export a 1280 × 720 frame every 33.3 ms for five seconds, on a thread of its
// own as a capture does; the frames written into the block are counted over the last four seconds.
void exported_from_30_fps() {
    using namespace std::chrono_literals;
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    auto [frames_in, frame_rx] = wemb_runtime::unbounded<std::shared_ptr<const wemb_room::I420Frame>>();
    std::optional<wemb_room::FrameSender> frame_tx(std::move(frames_in)); // let go: the stream ends
    auto [event_tx, event_rx] = wemb_runtime::unbounded<Event>();
    asio::co_spawn(io,
                   export_video("t", "ann", std::make_shared<wemb_room::FrameStream>(std::move(frame_rx)),
                                "camera", event_tx, std::make_shared<VideoGate>()),
                   asio::detached);
    std::thread runner([&] { io.run(); });
    // Two pictures in turn: each frame is a new one, as a camera's are (the same one again is not shown
    // again).
    const std::shared_ptr<const wemb_room::I420Frame> frames[] = {
        std::make_shared<const wemb_room::I420Frame>(wemb_room::synthetic_frame(1280, 720, 1)),
        std::make_shared<const wemb_room::I420Frame>(wemb_room::synthetic_frame(1280, 720, 2))};
    std::atomic<bool> stop{false};
    std::thread source([&] {
        auto next = std::chrono::steady_clock::now();
        for (std::size_t n = 0; !stop.load(); ++n) {
            std::this_thread::sleep_until(next);
            frame_tx->send(frames[n % 2]);
            next += std::chrono::microseconds(33333);
        }
    });
    std::this_thread::sleep_for(1s);
    // The block the export announced, read as the client reads it.
    std::optional<Event> video;
    while (auto e = event_rx.try_recv())
        if ((*e)["event"] == "video")
            video = *e;
    double fps = 0;
    if (video) {
        const std::string name = "/" + (*video)["mapping"].get<std::string>().substr(6);
        const auto size = (*video)["size"].get<std::uint64_t>();
        const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
        void *view = fd < 0 ? MAP_FAILED : ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED) {
            auto sequence = [&] {
                return std::atomic_ref<std::uint64_t>(
                           *reinterpret_cast<std::uint64_t *>(static_cast<std::uint8_t *>(view) + 16))
                    .load(std::memory_order_acquire);
            };
            const auto first = sequence();
            const auto from = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(4s);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
            fps = double(sequence() - first) / 2 / seconds;
            ::munmap(view, size);
        }
        if (fd >= 0)
            ::close(fd);
    }
    stop.store(true);
    source.join();
    frame_tx.reset();
    work.reset();
    runner.join();
    wemb_bench::figure("frames exported each second from a 30 fps source", fps, "fps", 29,
                       wemb_bench::Aim::AtLeast);
}

} // namespace

int main(int argc, char **argv) {
    exported_from_30_fps();
    return wemb_bench::run_with_ratios(
        argc, argv, {},
        {{"a command line read and an event line written", "BM_LineInAndOut", 20, "us"},
         {"a 1280x720 frame into its video block", "BM_Export720p", 3},
         {"a 1920x1080 screen picture converted to 1280x720", "BM_ScreenFrame1080p", 8}});
}
