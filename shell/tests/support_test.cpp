// The view tests' wait: a stop of the whole process (a loaded machine short of memory) does not use up
// its guard, and a wait that never holds still ends.
#include "shell/tests/support.hpp"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;

TEST(Until, AStopOfTheProcessLeavesTheGuardAndANeverHoldingWaitStillEnds) {
    // The first look stops the thread for longer than the whole guard; what it waits for comes only
    // from an event a little later, as a peer's answer does once the machine runs again.
    bool answered = false;
    bool stopped = false;
    const bool held = testing::until(
        [&] {
            if (!stopped) {
                stopped = true;
                QThread::msleep(1500);
                QTimer::singleShot(50, [&] { answered = true; });
            }
            return answered;
        },
        400ms);
    EXPECT_TRUE(held) << "the stop used up the guard";

    // Never holding: it ends once the guard has run, the stop not counted, and not much later.
    for (const bool stop : {false, true}) {
        QElapsedTimer clock;
        clock.start();
        bool first = true;
        EXPECT_FALSE(testing::until(
            [&] {
                if (stop && std::exchange(first, false))
                    QThread::msleep(1500);
                return false;
            },
            400ms));
        const auto spent = clock.elapsed() - (stop ? 1500 : 0);
        EXPECT_GE(spent, 390) << "stop=" << stop;
        EXPECT_LT(spent, 5000) << "stop=" << stop;
    }
}

} // namespace
} // namespace wemb::shell
