#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

#include "ui/clock.hpp"
#include "ui/task.hpp"

namespace wemb::ui {
namespace {

void drain() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(Task, AResultPostedFromAnotherThreadRunsOnTheUiThread) {
    Task task;
    QThread *ran_on = nullptr;
    std::thread worker(
        [poster = task.poster(), &ran_on] { poster.post([&ran_on] { ran_on = QThread::currentThread(); }); });
    worker.join();
    EXPECT_EQ(ran_on, nullptr); // queued, not run on the worker
    drain();
    EXPECT_EQ(ran_on, QCoreApplication::instance()->thread());
}

TEST(Task, ADroppedTaskNeverRunsItsLateResult) {
    // One result already queued when the task is dropped, one posted after.
    auto task = std::make_unique<Task>();
    int ran = 0;
    std::latch queued(1);
    std::latch dropped(1);
    std::thread worker([poster = task->poster(), &ran, &queued, &dropped] {
        EXPECT_TRUE(poster.post([&ran] { ++ran; }));
        queued.count_down();
        dropped.wait();
        EXPECT_FALSE(poster.post([&ran] { ++ran; }));
    });
    queued.wait();
    task.reset();
    dropped.count_down();
    worker.join();
    drain();
    EXPECT_EQ(ran, 0);
}

TEST(Task, WaitsRunOnTheClockInForceAndNotAfterTheDrop) {
    ManualClock manual;
    ClockScope scope(manual);
    Task kept;
    Task dropped;
    std::vector<int> ran;
    kept.after(Millis(300), [&] { ran.push_back(300); });
    kept.after(Millis(100), [&] { ran.push_back(100); });
    dropped.after(Millis(50), [&] { ran.push_back(50); });
    dropped.drop();
    manual.advance(Millis(99));
    EXPECT_TRUE(ran.empty());
    manual.advance(Millis(1));
    EXPECT_EQ(ran, (std::vector<int>{100}));
    manual.advance(Millis(500));
    EXPECT_EQ(ran, (std::vector<int>{100, 300}));
    EXPECT_EQ(manual.waiting(), 0u);
    EXPECT_FALSE(dropped.alive());
    EXPECT_FALSE(dropped.post([] {}));
}

TEST(Task, AMovedTaskKeepsItsResults) {
    Task first;
    auto poster = first.poster();
    Task second(std::move(first));
    bool ran = false;
    EXPECT_TRUE(poster.post([&] { ran = true; }));
    drain();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(first.alive()); // NOLINT: moved from
}

} // namespace
} // namespace wemb::ui
