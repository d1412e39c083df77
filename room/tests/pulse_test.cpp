// The playback queue's depth: what stands in it after a burst drains, what jitter needs stays; the call
// benchmark measures the delay it leaves after a stall. The microphone's capture wakes about once a frame.
#include "room/pulse.hpp"

#include "runtime/testing/pulse.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace wemb_room;

// Depths seen each time the device is ready for a frame, repeated over whole windows.
TEST(PlayoutDepth, DropsOnlyWhatAlwaysWaited) {
    struct Case {
        const char *what;
        std::vector<std::size_t> depths; // repeated
        std::size_t dropped;             // at the end of the first window
    } cases[] = {
        {"frames come as the device wants them", {0}, 0},
        {"a burst stands in the queue", {5}, 5},
        {"jitter empties the queue now and then", {0, 2, 1, 3}, 0},
        {"one frame stands", {1, 2, 1}, 1},
    };
    for (const auto &c : cases) {
        PlayoutDepth depth;
        std::size_t dropped = 0;
        for (int i = 0; i < PlayoutDepth::kWindow; ++i) {
            const auto drop = depth.take(c.depths[std::size_t(i) % c.depths.size()]);
            if (i + 1 < PlayoutDepth::kWindow) {
                EXPECT_EQ(drop, 0u) << c.what << " at " << i;
            }
            dropped += drop;
        }
        EXPECT_EQ(dropped, c.dropped) << c.what;
    }
}

// The voluntary switches of this process's thread of that name so far.
long switches_of(const std::string &name) {
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string got;
        std::getline(comm, got);
        if (got != name)
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:"))
                return std::stol(line.substr(24));
    }
    return -1;
}

// A tone spoken into a source that hands it on in the small pieces a sink's monitor makes: the capture
// gives every 10 ms frame and wakes about once for each, not once for each piece.
TEST(Capture, WakesAboutOnceAFrame) {
    using wemb_runtime::testing::Pulse;
    if (auto missing = Pulse::missing(); !missing.empty())
        GTEST_SKIP() << missing;
    auto &pulse = Pulse::shared();
    ASSERT_TRUE(pulse.ready());
    ASSERT_TRUE(pulse.pactl({"load-module", "module-null-sink", "sink_name=wemb-mouth", "rate=48000"}));
    ASSERT_TRUE(pulse.pactl(
        {"load-module", "module-remap-source", "master=wemb-mouth.monitor", "source_name=wemb-mic"}));
    // A stream that keeps 10 ms on the sink, as a call's sound does: the sink then renders, and its monitor
    // hands on, in pieces of a millisecond or less.
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = attr.prebuf = attr.minreq = 960;
    int error = 0;
    pa_simple *mouth = pa_simple_new(nullptr, "wemb-test", PA_STREAM_PLAYBACK, "wemb-mouth", "voice", &spec,
                                     nullptr, &attr, &error);
    ASSERT_TRUE(mouth);
    std::atomic<bool> stop{false};
    std::thread voice([&] {
        std::vector<std::int16_t> tone(480);
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::int16_t(8000 * std::sin(2 * M_PI * 400 * double(i) / 48000));
        while (!stop && pa_simple_write(mouth, tone.data(), tone.size() * 2, &error) >= 0) {
        }
    });
    std::atomic<int> frames{0};
    auto capture = Capture::start("wemb-mic", [&](std::span<const std::int16_t> frame) {
        if (frame.size() == kAudioFrame)
            frames.fetch_add(1);
    });
    ASSERT_TRUE(capture) << capture.error().text;
    ASSERT_TRUE(wemb_runtime::testing::wait_until([&] { return frames.load() > 10; }));
    const long before = switches_of("wemb-capture");
    const int taken = frames.load();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long woke = switches_of("wemb-capture") - before;
    const int got = frames.load() - taken;
    capture->reset();
    stop = true;
    voice.join();
    pa_simple_free(mouth);
    EXPECT_GE(got, 180); // 200 frames in 2 s
    EXPECT_LE(woke, 2 * got + 20) << got << " frames";
}

} // namespace
