// The costs per line and per frame: a command read and an event written, a 1280 × 720 frame
// converted into its video block, and a grabbed 1920 × 1080 screen picture converted into the
// 1280 × 720 it is sent at.

#include "media-helper/commands.hpp"
#include "media-helper/events.hpp"
#include "media-helper/screen.hpp"
#include "media-helper/video.hpp"

#include "room/fake.hpp"
#include "runtime/bench/ratios.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv) {
    return wemb_bench::run_with_ratios(
        argc, argv, {},
        {{"a command line read and an event line written", "BM_LineInAndOut", 20, "us"},
         {"a 1280x720 frame into its video block", "BM_Export720p", 3},
         {"a 1920x1080 screen picture converted to 1280x720", "BM_ScreenFrame1080p", 8}});
}
