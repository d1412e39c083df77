// The session bus connected off the UI thread: over a dbus-daemon of the test's own, and with no bus.
// The connection is made once per process, so each case is its own test.
#include "platform/bus.hpp"
#include "runtime/tests/support.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace wemb::system {
namespace {

// Runs the event loop until the condition holds; the limit only guards against a hang.
bool until(const std::function<bool()> &condition) {
    return wemb_runtime::testing::wait_until([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

TEST(SessionBus, ArrivesOnTheUiThreadAndNeverForAReceiverGone) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted());
    QString address;
    while (address.isEmpty() && daemon.waitForReadyRead(10000))
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);

    QObject receiver;
    std::optional<QDBusConnection> got;
    QThread *thread = nullptr;
    int calls = 0;
    with_session_bus(&receiver, [&](std::optional<QDBusConnection> bus) {
        got = std::move(bus);
        thread = QThread::currentThread();
        ++calls;
    });
    ASSERT_TRUE(until([&] { return calls > 0; }));
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->isConnected());
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    std::optional<QDBusConnection> again;
    with_session_bus(&receiver, [&](std::optional<QDBusConnection> bus) { again = std::move(bus); });
    ASSERT_TRUE(until([&] { return again.has_value(); }));
    EXPECT_EQ(again->baseService(), got->baseService()) << "one connection for the process";

    // A receiver that goes before its answer runs hears nothing.
    bool heard = false;
    {
        QObject gone;
        with_session_bus(&gone, [&](std::optional<QDBusConnection>) { heard = true; });
    }
    QObject last;
    bool answered = false;
    with_session_bus(&last, [&](std::optional<QDBusConnection>) { answered = true; });
    ASSERT_TRUE(until([&] { return answered; }));
    EXPECT_FALSE(heard);
    EXPECT_EQ(calls, 1);

    QDBusConnection::disconnectFromBus(got->name());
    daemon.terminate();
    daemon.waitForFinished();
}

TEST(SessionBus, WithoutABusNothingComesAndNothingWaitsLong) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wemb-no-bus", 1);
    QObject receiver;
    // One ask, to its answer: the bus it brought.
    const auto ask = [&] {
        bool answered = false;
        std::optional<QDBusConnection> got;
        with_session_bus(&receiver, [&](std::optional<QDBusConnection> bus) {
            got = std::move(bus);
            answered = true;
        });
        EXPECT_TRUE(until([&] { return answered; }));
        return got;
    };
    EXPECT_FALSE(ask().has_value());
    // A later ask hears the same: no bus.
    EXPECT_FALSE(ask().has_value());
}

} // namespace
} // namespace wemb::system
