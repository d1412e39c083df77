// The chimes' sample tables, and the chime thread's use of the output device of the private sound
// server, seen as the server's list of playing streams.
#include "local-media/chime.hpp"
#include "local-media/tests/sound.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace wemb::chime {
namespace {

using namespace std::chrono_literals;
using wemb_runtime::testing::Pulse;
using wemb_runtime::testing::wait_until;

TEST(Chime, SampleTables) {
    struct Case {
        Chime chime;
        std::vector<std::size_t> notes; // note lengths in samples, silences included
        bool decays;
    };
    const Case cases[] = {{Chime::Joined, {4320, 7680}, true},
                          {Chime::Left, {4320, 7680}, true},
                          {Chime::Off, {3840}, true},
                          {Chime::On, {3840}, true},
                          {Chime::Ring, {6720, 6720, 11520, 67200}, true},
                          {Chime::Ringback, {48000, 144000}, false},
                          {Chime::Quiet, {}, true}};
    for (const Case &c : cases) {
        const auto s = synthesise(c.chime);
        std::size_t total = 0;
        for (std::size_t n : c.notes)
            total += n;
        ASSERT_EQ(s.size(), total) << int(c.chime);
        float peak = 0;
        for (float v : s)
            peak = std::max(peak, std::fabs(v));
        EXPECT_LE(peak, 0.16f) << int(c.chime);
        std::size_t at = 0;
        for (std::size_t n : c.notes) {
            // Every note starts from silence and ends in it over its last 20 ms.
            EXPECT_EQ(s[at], 0.0f) << int(c.chime);
            EXPECT_LT(std::fabs(s[at + n - 1]), 0.16f * 0.02f) << int(c.chime);
            at += n;
        }
        if (c.chime == Chime::Ringback) {
            // The steady tone: its peaks over the second half of the note match those of the first.
            float early = 0, late = 0;
            for (std::size_t i = 2000; i < 12000; ++i)
                early = std::max(early, std::fabs(s[i]));
            for (std::size_t i = 36000; i < 46000; ++i)
                late = std::max(late, std::fabs(s[i]));
            EXPECT_NEAR(early, late, 1e-3f);
        } else if (c.chime == Chime::Joined) {
            float early = 0, late = 0;
            for (std::size_t i = 4320 + 300; i < 4320 + 1300; ++i)
                early = std::max(early, std::fabs(s[i]));
            for (std::size_t i = 4320 + 6000; i < 4320 + 7000; ++i)
                late = std::max(late, std::fabs(s[i]));
            // e^(-9t) between about 0.01 s and 0.13 s into the note.
            EXPECT_NEAR(late / early, std::exp(-9.0f * 0.12f), 0.05f);
        }
    }
    EXPECT_TRUE(repeats(Chime::Ring));
    EXPECT_TRUE(repeats(Chime::Ringback));
    EXPECT_FALSE(repeats(Chime::Joined));
}

// How many streams play on the server now.
std::size_t streams() {
    std::string out;
    EXPECT_TRUE(Pulse::shared().pactl({"list", "short", "sink-inputs"}, &out));
    std::istringstream lines(out);
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line);)
        n += !line.empty();
    return n;
}

TEST(Chime, RingLoopsUntilQuietAndAnOutputIsLetGoAfterTheLastChime) {
    WEMB_NEED_SOUND();
    Chimes chimes = Chimes::start();
    // Quiet with nothing looping opens nothing.
    chimes.play(Chime::Quiet);
    wemb_runtime::testing::quiet_for(200ms);
    EXPECT_EQ(streams(), 0u);
    chimes.play(Chime::Ring);
    ASSERT_TRUE(wait_until([] { return streams() == 1; }));
    // Longer than a cycle: the ring keeps its stream.
    wemb_runtime::testing::quiet_for(2500ms);
    EXPECT_EQ(streams(), 1u);
    chimes.play(Chime::Quiet);
    ASSERT_TRUE(wait_until([] { return streams() == 0; }));

    // Two chimes in a row share one stream, which goes about a second after the end.
    chimes.play(Chime::Off);
    chimes.play(Chime::On);
    ASSERT_TRUE(wait_until([] { return streams() == 1; }));
    EXPECT_TRUE(wait_until([] { return streams() == 0; }));
}

TEST(Chime, ARingFollowedByAChimeStopsTheRing) {
    WEMB_NEED_SOUND();
    Chimes chimes = Chimes::start();
    chimes.play(Chime::Ring);
    ASSERT_TRUE(wait_until([] { return streams() == 1; }));
    chimes.play(Chime::Joined);
    // The ring's stream is replaced by the chime's, which ends by itself.
    EXPECT_TRUE(wait_until([] { return streams() == 0; }));
}

} // namespace
} // namespace wemb::chime
