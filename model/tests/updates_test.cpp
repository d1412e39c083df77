#include "model/tests/store_support.hpp"
#include "model/updates.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace wemb::update {
namespace {

void process_until(const std::function<bool()> &done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST(Updates, ResultsFromAnotherThreadReachTheGlobalOnItsThread) {
    wemb::store::testing::app();
    Updates updates;
    int notified = 0;
    Qt::HANDLE notified_on = nullptr;
    QObject::connect(&updates, &Updates::changed, [&] {
        ++notified;
        notified_on = QThread::currentThreadId();
    });
    EXPECT_FALSE(updates.ready());
    EXPECT_TRUE(updates.version().isEmpty());

    auto publish = updates.publisher();
    std::thread([&] { publish(Ready{"0.2.0", "/u/wemb-0.2.0.run", std::string(64, 'a'), 10}); }).join();
    process_until([&] { return notified == 1; });
    ASSERT_EQ(notified, 1);
    EXPECT_EQ(notified_on, QThread::currentThreadId());
    EXPECT_EQ(updates.version(), "0.2.0");

    std::thread([&] { publish(Ready{"0.3.0", "/u/wemb-0.3.0.run", std::string(64, 'b'), 11}); }).join();
    process_until([&] { return notified == 2; });
    EXPECT_EQ(updates.ready()->version, "0.3.0");
    EXPECT_EQ(updates.revision(), 2);
}

TEST(Updates, LateResultsAfterTheGlobalWentAreDropped) {
    wemb::store::testing::app();
    std::function<void(Ready)> publish;
    {
        Updates updates;
        publish = updates.publisher();
        publish(Ready{"0.2.0", "/u/x.run", std::string(64, 'a'), 10}); // queued, never delivered
    }
    std::thread([&] { publish(Ready{"0.3.0", "/u/y.run", std::string(64, 'a'), 10}); }).join();
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
} // namespace wemb::update
