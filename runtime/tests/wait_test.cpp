// The tests' one hang guard: a stop of the whole process (a loaded machine short of memory) does not use
// up a wait's guard, and a wait that never holds still ends.
#include "runtime/tests/wait.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace wemb_runtime::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Wait, AStopOfTheProcessLeavesTheGuardAndANeverHoldingWaitStillEnds) {
    // The first look stops the thread for longer than the whole guard; what it waits for comes only a
    // little later, as a peer's answer does once the machine runs again.
    bool stopped = false;
    Clock::time_point answer;
    const bool held = wait_until(
        [&] {
            if (!std::exchange(stopped, true)) {
                std::this_thread::sleep_for(1500ms);
                answer = Clock::now() + 50ms;
            }
            return Clock::now() >= answer;
        },
        400ms);
    EXPECT_TRUE(held) << "the stop used up the guard";

    // Never holding: it ends once the guard has run, the stop not counted, and not much later.
    for (const bool stop : {false, true}) {
        const auto start = Clock::now();
        bool first = true;
        EXPECT_FALSE(wait_until(
            [&] {
                if (stop && std::exchange(first, false))
                    std::this_thread::sleep_for(1500ms);
                return false;
            },
            400ms));
        const auto spent = Clock::now() - start - (stop ? 1500ms : 0ms);
        EXPECT_GE(spent, 390ms) << "stop=" << stop;
        EXPECT_LT(spent, 5s) << "stop=" << stop;
    }
}

TEST(Wait, TheGuardCountsOnlyTurnsThatRanAndBoundsWhatStopsAdd) {
    // Turns on a clock of the test's own, against a guard of 2 s: each row gives the wait's pause, the
    // lengths of its turns, and the turn at which the guard first says it has run out (0 for never).
    const auto t0 = Clock::time_point{} + 1h;
    struct Case {
        const char *what;
        Clock::duration pause;
        std::vector<Clock::duration> turns;
        std::size_t ends_at;
    };
    const auto most = RunningDeadline::kMostStopped;
    const Case cases[] = {
        {"short turns end at the limit", 0s, {500ms, 500ms, 500ms, 500ms, 500ms}, 4},
        {"a stop is not counted", 0s, {500ms, 100s, 500ms, 500ms, 500ms, 500ms}, 5},
        {"a turn of the pause's length is no stop", 1s, {1500ms, 1500ms, 1500ms}, 2},
        {"stops beyond the bound count", 0s, {most, 100s, 1s}, 2},
    };
    for (const auto &c : cases) {
        RunningDeadline guard(2s, c.pause, t0);
        auto now = t0;
        std::size_t ended = 0;
        for (std::size_t i = 0; i < c.turns.size() && !ended; ++i) {
            now += c.turns[i];
            if (guard.passed(now))
                ended = i + 1;
        }
        EXPECT_EQ(ended, c.ends_at) << c.what;
    }
}

} // namespace
} // namespace wemb_runtime::testing
