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

// Counts the queued calls the event loop delivers, to any object of the thread.
struct QueuedCalls : QObject {
    int delivered = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MetaCall)
            ++delivered;
        return false;
    }
};

TEST(Updates, LateResultsAfterTheGlobalWentAreDropped) {
    wemb::store::testing::app();
    QCoreApplication::processEvents();
    QueuedCalls calls;
    QCoreApplication::instance()->installEventFilter(&calls);
    std::function<void(Ready)> publish;
    {
        Updates updates;
        publish = updates.publisher();
        publish(Ready{"0.2.0", "/u/x.run", std::string(64, 'a'), 10}); // queued, never delivered
    }
    std::thread([&] { publish(Ready{"0.3.0", "/u/y.run", std::string(64, 'a'), 10}); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.delivered, 0) << "a result reached a global that had gone";

    // The control: a result for a global that lives is one delivered call.
    Updates later;
    auto to_later = later.publisher();
    std::thread([&] { to_later(Ready{"0.4.0", "/u/z.run", std::string(64, 'a'), 10}); }).join();
    process_until([&] { return later.ready().has_value(); });
    QCoreApplication::instance()->removeEventFilter(&calls);
    EXPECT_EQ(calls.delivered, 1);
    EXPECT_EQ(later.version(), "0.4.0");
}

} // namespace
} // namespace wemb::update
