// The capture loop over a scripted input, and over the private sound server's sine input.
#include "local-media/encode.hpp"
#include "local-media/recorder.hpp"
#include "local-media/testing/scripted.hpp"
#include "local-media/tests/sound.hpp"
#include "runtime/tests/support.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace wemb::recorder {
namespace {

using namespace std::chrono_literals;
using wemb_runtime::testing::Pulse;
using wemb_runtime::testing::wait_until;

using testing::Script;
using testing::scripted;

// Starts a recording of the script and waits until the input is used up (the thread ended, or every
// whole slice is in).
Recording record(const Script &s) {
    auto r = Recording::start(scripted(s));
    EXPECT_TRUE(r.has_value());
    // Past the limit the thread ends by itself; short of it, every whole slice arrives.
    const bool limited = s.frames >= limit_frames(s.rate);
    const std::size_t whole = s.frames / slice_frames(s.rate);
    EXPECT_TRUE(
        wait_until([&] { return r->ended() || (!limited && r->newest_levels(5000).size() >= whole); }));
    return std::move(*r);
}

TEST(Recorder, SlicesLevelsAndTheTwoMinuteLimit) {
    struct Case {
        const char *what;
        Script script;
        std::size_t levels;
        double seconds;
        float level;
        std::size_t samples;
    };
    const Case cases[] = {
        {"one second of mono at 48000 Hz", {48000, 1, 48000}, 20, 1.0, 0.5f, 48000},
        {"stereo frames are the average of both sides",
         {44100, 2, 44100, [](std::size_t, std::uint32_t c) { return c == 0 ? 1.0f : 0.0f; }},
         20,
         1.0,
         0.5f,
         44100},
        {"a rate of neither kind slices by its own length", {22050, 1, 22050 * 2}, 40, 2.0, 0.5f, 1102 * 40},
        {"silence gives levels of 0",
         {48000, 1, 4800, [](std::size_t, std::uint32_t) { return 0.0f; }},
         2,
         0.1,
         0.0f,
         4800},
        {"over full scale stays at 1",
         {48000, 1, 4800, [](std::size_t, std::uint32_t) { return -1.5f; }},
         2,
         0.1,
         1.0f,
         4800},
        {"not-a-number is skipped for the peak",
         {48000, 1, 2400, [](std::size_t i, std::uint32_t) { return i == 7 ? NAN : 0.25f; }},
         1,
         0.05,
         0.25f,
         2400},
        {"a partial slice is not kept", {48000, 1, 2400 + 1200}, 1, 0.05, 0.5f, 2400},
        {"48000 Hz stops by itself at 120 s", {48000, 1, 48000 * 121}, 2400, 120.0, 0.5f, 48000 * 120},
        {"22050 Hz reaches the limit with the 2402nd slice",
         {22050, 1, 22050 * 121},
         2402,
         120.1,
         0.5f,
         1102 * 2402},
    };
    for (const Case &c : cases) {
        Recording r = record(c.script);
        EXPECT_NEAR(r.seconds(), c.seconds, 1e-9) << c.what;
        Heard heard = r.take();
        EXPECT_EQ(heard.rate, c.script.rate) << c.what;
        ASSERT_EQ(heard.levels.size(), c.levels) << c.what;
        EXPECT_EQ(heard.samples.size(), c.samples) << c.what;
        EXPECT_FLOAT_EQ(heard.levels.back(), c.level) << c.what;
        EXPECT_FALSE(heard.error) << c.what;
    }
}

// The recorder encodes while it records: what it kept finishes into the same file that encoding its
// kept samples at the stop gives, the partial slice left out of both.
TEST(Recorder, EncodesWhatItKeepsWhileRecording) {
    Recording r = record({22050, 2, 22050 + 700, [](std::size_t i, std::uint32_t c) {
                              return float(std::sin(double(i) * 0.05 + c)) * 0.4f;
                          }});
    Heard heard = r.take();
    ASSERT_TRUE(heard.encoder);
    EXPECT_EQ(heard.samples.size(), 1102u * 20);
    Heard again;
    again.samples = heard.samples;
    again.levels = heard.levels;
    again.rate = heard.rate;
    Finished running = finish_heard(std::move(heard));
    Finished at_stop = finish_heard(std::move(again));
    ASSERT_TRUE(std::holds_alternative<Voice>(running) && std::holds_alternative<Voice>(at_stop));
    EXPECT_TRUE(std::get<Voice>(running).bytes == std::get<Voice>(at_stop).bytes);
}

TEST(Recorder, HaltKeepsOnlyTheWholeSlices) {
    // A quiet running stream: nothing arrives after the first 1.5 slices.
    auto r = Recording::start(scripted({48000, 1, 3600}));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(wait_until([&] { return r->seconds() > 0; }));
    r->halt();
    r->halt();
    EXPECT_DOUBLE_EQ(r->seconds(), 0.05);
    EXPECT_EQ(r->take().samples.size(), 2400u);
}

TEST(Recorder, AStreamThatEndsKeepsItsSlicesAndSaysTheMicrophoneWentAway) {
    Script s{48000, 1, 2400 * 3 + 100};
    s.ends = true;
    Recording r = record(s);
    EXPECT_TRUE(wait_until([&] { return r.ended(); }));
    EXPECT_EQ(r.error(), QString("Микрофон отключился"));
    EXPECT_DOUBLE_EQ(r.seconds(), 0.15);
    EXPECT_EQ(r.take().samples.size(), 2400u * 3);
}

// A device that hands over 15 s of sound at its start: the recording follows its clock, so the timer
// does not jump and a 5 s recording is 5 s long.
TEST(Recorder, SoundThatComesEarlyWaitsForTheClock) {
    auto ms = std::make_shared<std::atomic<std::int64_t>>(0);
    Script s{48000, 1, 48000 * 15, [](std::size_t i, std::uint32_t) { return i < 48000 ? 0.25f : 0.5f; }};
    s.clock = [ms] { return std::chrono::milliseconds(ms->load()); };
    auto r = Recording::start(scripted(s));
    ASSERT_TRUE(r.has_value());
    wemb_runtime::testing::quiet_for(100ms);
    EXPECT_EQ(r->seconds(), 0.0);

    // The timer follows the clock; the levels follow as the held sound is worked through, up to the
    // clock and no further.
    *ms = 1000;
    ASSERT_TRUE(wait_until([&] { return r->seconds() >= 1.0; }));
    ASSERT_TRUE(wait_until([&] { return r->newest_levels(200).size() >= 20; }));
    wemb_runtime::testing::quiet_for(50ms);
    EXPECT_DOUBLE_EQ(r->seconds(), 1.0);
    EXPECT_EQ(r->newest_levels(200).size(), 20u);
    // The held sound comes in its order: the first second's level, then the next one's.
    EXPECT_FLOAT_EQ(r->newest_levels(1).front(), 0.25f);

    *ms = 5020;
    ASSERT_TRUE(wait_until([&] { return r->seconds() >= 5.0; }));
    ASSERT_TRUE(wait_until([&] { return r->newest_levels(200).size() >= 100; }));
    wemb_runtime::testing::quiet_for(50ms);
    EXPECT_DOUBLE_EQ(r->seconds(), 5.0);
    EXPECT_EQ(r->newest_levels(200).size(), 100u);
    EXPECT_FLOAT_EQ(r->newest_levels(1).front(), 0.5f);
    const Finished finished = Recording::finish(std::move(*r));
    ASSERT_TRUE(std::holds_alternative<Voice>(finished));
    EXPECT_DOUBLE_EQ(std::get<Voice>(finished).seconds, 5.0);
    // The file says the same length to whoever reads it back.
    const auto read = probe(std::get<Voice>(finished).bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_NEAR(read->seconds, 5.0, 0.05);
}

// A device that hands its sound over late, in blocks (as a sound server may, two seconds at a time):
// the timer follows the clock all the same, and finishing waits for the sound heard before the stop,
// but for no more than its limit.
TEST(Recorder, SoundHandedOverLateCountsWhenItWasHeard) {
    for (const bool arrives : {true, false}) {
        auto ms = std::make_shared<std::atomic<std::int64_t>>(0);
        auto handed = std::make_shared<std::atomic<std::size_t>>(0);
        Script s{48000, 1, 48000 * 10};
        s.clock = [ms] { return std::chrono::milliseconds(ms->load()); };
        s.handed = [handed] { return handed->load(); };
        auto r = Recording::start(scripted(s));
        ASSERT_TRUE(r.has_value());
        *ms = 3010;
        ASSERT_TRUE(wait_until([&] { return r->seconds() >= 3.0; }));
        EXPECT_DOUBLE_EQ(r->seconds(), 3.0);
        EXPECT_TRUE(r->newest_levels(5).empty()) << "nothing is there yet";
        *handed = 48000 * 2;
        ASSERT_TRUE(wait_until([&] { return r->newest_levels(100).size() == 40; }));
        EXPECT_DOUBLE_EQ(r->seconds(), 3.0);

        auto finishing = std::async(std::launch::async, [&r] { return Recording::finish(std::move(*r)); });
        EXPECT_EQ(finishing.wait_for(200ms), std::future_status::timeout) << "it waits for the last second";
        // Sound heard after the stop is not taken in.
        if (arrives)
            *handed = 48000 * 6;
        const auto started = std::chrono::steady_clock::now();
        const Finished finished = finishing.get();
        ASSERT_TRUE(std::holds_alternative<Voice>(finished));
        EXPECT_DOUBLE_EQ(std::get<Voice>(finished).seconds, arrives ? 3.0 : 2.0);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    }
}

TEST(Recorder, AMicrophoneThatDoesNotOpenIsAFailure) {
    auto r = Recording::start([]() -> std::expected<std::unique_ptr<Input>, QString> {
        return std::unexpected(QString("Микрофон не найден или к нему нет доступа"));
    });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Микрофон не найден или к нему нет доступа");
}

TEST(Recorder, TheDefaultMicrophoneHearsTheSineAndNoticesItsRemoval) {
    WEMB_NEED_SOUND();
    auto r = Recording::start();
    ASSERT_TRUE(r.has_value()) << r.error().toStdString();
    ASSERT_TRUE(wait_until([&] { return r->seconds() >= 0.5; }));
    // The server's sine input is a 440 Hz tone at half scale.
    for (float level : r->newest_levels(8))
        EXPECT_NEAR(level, 0.5f, 0.02f);
    ASSERT_TRUE(Pulse::shared().unplug_microphone());
    EXPECT_TRUE(wait_until([&] { return r->ended(); }));
    EXPECT_EQ(r->error(), QString("Микрофон отключился"));
    const Heard heard = r->take();
    EXPECT_EQ(heard.rate, 48000u);
    EXPECT_GE(heard.levels.size(), 10u);
    EXPECT_EQ(heard.samples.size(), heard.levels.size() * 2400);
    EXPECT_TRUE(Pulse::shared().plug_microphone());
}

// The server ends the program's link while it records: Qt's source stops and frees its stream and
// device with it; the recording keeps what it heard and says the microphone went away.
// Qt's sound engine never links to the server again once it dropped the link, for the rest of the
// process: the test runs in a process of its own, with a server of its own.
TEST(Recorder, ASoundServerThatDropsTheLinkEndsTheRecording) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            [] {
                WEMB_NEED_SOUND();
                auto r = Recording::start();
                ASSERT_TRUE(r.has_value()) << r.error().toStdString();
                // The clock runs ahead of the sound a loaded server hands over: wait for the sound itself.
                ASSERT_TRUE(wait_until([&] { return r->newest_levels(8).size() >= 6; }));
                ASSERT_TRUE(Pulse::shared().drop_links());
                // The sound library's failure reaches its sources through this thread's events.
                EXPECT_TRUE(wait_until([&] {
                    QCoreApplication::processEvents();
                    return r->ended();
                }));
                EXPECT_EQ(r->error(), QString("Микрофон отключился"));
                EXPECT_GE(r->take().levels.size(), 6u);
            }();
            wemb_runtime::testing::end_test_program(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Recordings of the default microphone ended at any moment, as a user sends or cancels them: Qt's
// source goes with each, and the process lives on.
TEST(Recorder, RecordingsEndedAtAnyMomentLeaveNoCallBehind) {
    WEMB_NEED_SOUND();
    for (int i = 0; i < 20; ++i) {
        auto r = Recording::start();
        ASSERT_TRUE(r.has_value()) << r.error().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i * 37) % 150));
        (void)r->take();
    }
}

} // namespace
} // namespace wemb::recorder
