/*
 * Connects to the session bus on a detached thread and hands the result to callers through the UI
 * thread's event queue. Callers that come before the attempt ends wait in a list, and later ones
 * get the stored result. One mutex guards that state.
 */
#include "platform/bus.hpp"

#include "base/handed.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace wemb::system {

namespace {

using Ready = std::function<void(std::optional<QDBusConnection>)>;

struct Waiting {
    QPointer<QObject> receiver;
    Ready ready;
};

struct Bus {
    std::mutex mutex;
    bool started = false;
    bool done = false; // the connection was tried
    std::optional<QDBusConnection> bus;
    std::vector<Waiting> waiting;
};

Bus &bus() {
    static Bus b;
    return b;
}

// Runs the answers on the UI thread, where the receivers live and are checked.
void answer(std::vector<Waiting> waiting, std::optional<QDBusConnection> connection) {
    if (waiting.empty())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        wemb_base::handed([waiting = std::move(waiting), connection = std::move(connection)] {
            for (const auto &w : waiting)
                if (w.receiver)
                    w.ready(connection);
        }),
        Qt::QueuedConnection);
}

// Starts the connecting thread unless it runs or ran; under the lock.
void start(Bus &b) {
    // The flag is not reset, so a failed attempt is not repeated and later callers get nothing
    // too.
    if (std::exchange(b.started, true))
        return;
    std::thread([] {
        QDBusConnection connection = QDBusConnection::sessionBus();
        Bus &b = bus();
        std::unique_lock lock(b.mutex);
        // Setting done and emptying the list under one lock leaves no gap: a caller is either in
        // this list or sees done.
        b.done = true;
        if (connection.isConnected())
            b.bus = connection;
        auto waiting = std::exchange(b.waiting, {});
        auto found = b.bus;
        lock.unlock();
        answer(std::move(waiting), std::move(found));
    }).detach();
}

} // namespace

void with_session_bus(QObject *receiver, Ready ready) {
    Bus &b = bus();
    std::unique_lock lock(b.mutex);
    if (b.done) {
        auto connection = b.bus;
        lock.unlock();
        // Queued even when the result is known, so ready does not run inside this call.
        answer({{receiver, std::move(ready)}}, std::move(connection));
        return;
    }
    b.waiting.push_back({receiver, std::move(ready)});
    start(b);
}

} // namespace wemb::system
