/*
 * Checks that calls posted through a task's guard, or timed on a virtual clock, run on the UI
 * thread and are dropped once their owner has gone. Posted calls sit in the event queue until
 * settle() or a clock advance runs them, so the tests look at the state on both sides of that
 * step. Time is moved by advance(), which lets the waits be checked to the millisecond without
 * sleeping.
 */
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "model/tests/store_support.hpp"
#include "ui-tools/clock.hpp"

namespace wemb::store {
namespace {

using namespace std::chrono_literals;
using testing::app;
using testing::settle;

TEST(Task, AResultPostedFromAnotherThreadRunsOnTheUiThread) {
    app();
    Task task;
    QThread *ran_on = nullptr;
    std::thread worker(
        [guard = task.guard(), &ran_on] { guard->post([&ran_on] { ran_on = QThread::currentThread(); }); });
    // The join puts the worker's post before the check, so a null here means the call is still
    // waiting in the queue.
    worker.join();
    EXPECT_EQ(ran_on, nullptr); // queued, not run on the worker
    settle();
    EXPECT_EQ(ran_on, QCoreApplication::instance()->thread());
}

TEST(Task, AGoneTaskNeverRunsItsLateResult) {
    // One result already queued when the task goes, one posted after.
    app();
    auto task = std::make_unique<Task>();
    int ran = 0;
    // The latches force the order post, reset, post. Without them the worker could post twice
    // before the reset, and the second post would succeed.
    std::latch queued(1);
    std::latch gone(1);
    std::thread worker([guard = task->guard(), &ran, &queued, &gone] {
        EXPECT_TRUE(guard->post([&ran] { ++ran; }));
        queued.count_down();
        gone.wait();
        EXPECT_FALSE(guard->post([&ran] { ++ran; }));
    });
    queued.wait();
    task.reset();
    gone.count_down();
    worker.join();
    settle();
    EXPECT_EQ(ran, 0);
}

TEST(Task, WaitsRunOnItsClockAndNotAfterTheTaskGoes) {
    app();
    VirtualClock clock;
    Task kept;
    auto gone = std::make_unique<Task>();
    std::vector<int> ran;
    kept.after(clock, 300ms, [&] { ran.push_back(300); });
    kept.after(clock, 100ms, [&] { ran.push_back(100); });
    gone->after(clock, 50ms, [&] { ran.push_back(50); });
    // Taken before the reset, because the guard has to outlive its task to be asked about it
    // afterwards.
    const auto guard = gone->guard();
    gone.reset();
    // Stops 1ms short of the first kept wait, but well past the 50ms one, which would have shown
    // up here had its task lived.
    clock.advance(99ms);
    EXPECT_TRUE(ran.empty());
    clock.advance(1ms);
    EXPECT_EQ(ran, (std::vector<int>{100}));
    clock.advance(500ms);
    EXPECT_EQ(ran, (std::vector<int>{100, 300}));
    EXPECT_EQ(clock.waiting(), 0u);
    EXPECT_FALSE(guard->alive());
    EXPECT_FALSE(guard->post([] {}));
}

TEST(Task, AGuardHandedOnKeepsItsResultsWhileTheTaskLives) {
    app();
    Task task;
    std::shared_ptr<Guard> copy = task.guard();
    bool ran = false;
    EXPECT_TRUE(copy->post([&] { ran = true; }));
    settle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(copy->alive());
}

TEST(VirtualClock, WaitsRunInTimeOrderWithTheQueuedCallsTheyCausedAndTheWaitsTheyAskedFor) {
    // Ties run in the order asked for; a queued call runs before the next wait; a wait asked for by a
    // running one runs within the same advance when due; a negative delay is due now, not in the past.
    app();
    VirtualClock clock;
    QObject context;
    auto guard = Guard::of(&context);
    std::vector<std::string> ran;
    clock.after(20ms, &context, [&] { ran.push_back("b"); });
    clock.after(10ms, &context, [&] {
        ran.push_back("a");
        guard->post([&] { ran.push_back("a-queued"); });
        clock.after(5ms, &context, [&] { ran.push_back("a-again"); });
    });
    clock.after(20ms, &context, [&] { ran.push_back("c"); });
    const Instant start = clock.now();
    // "a" runs at 10ms and asks for 5ms more, so "a-again" is due at 15ms, ahead of "b" and "c" at
    // 20ms.
    clock.advance(20ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "a-queued", "a-again", "b", "c"}));
    EXPECT_EQ(clock.now(), start + 20ms);
    clock.after(-5ms, &context, [&] { EXPECT_EQ(clock.now(), start + 20ms); });
    clock.advance(0ms);
    // Nothing left waiting shows that the callback ran; otherwise its inner check could be skipped
    // unnoticed.
    EXPECT_EQ(clock.waiting(), 0u);
    guard->release();
}

} // namespace
} // namespace wemb::store
