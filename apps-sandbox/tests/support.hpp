#pragma once

// What the sandbox window's tests and benchmark share: a private X server, and the least of a host's
// dispatch for the built-in app on the offline back-end.

#include "apps-sandbox/bridge.hpp"
#include "apps-sandbox/demo.hpp"
#include "apps-sandbox/window.hpp"

#include "runtime/tests/support.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QApplication;

namespace wemb_apps_sandbox::testing {

// Keeps the last lines the program logs from now on, beside the log's own output.
void capture_log();
// Those lines.
std::string logged();

// Ends the application's loop as the program's end does, so that what waits for it (the window
// prepared for the next app) goes while the engine still runs; then `code`.
int quit(QApplication &app, int code);

// An object of `n` 16-byte keys as JSON text: with `collide`, every key has one and the same standard
// hash of this library (a page's or a service's crafted keys); else random ones. Each byte is below 0x80,
// escaped where it must be.
std::string keys_object(std::size_t n, bool collide);

// The peak resident memory starts again from the resident memory now.
void reset_peak();
// A figure of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double status_mib(const char *key);
// The calling thread's own processor time, in ms.
double thread_cpu_ms();

// What the UI thread and the memory did while a loop ran: the longest pause between two ticks of 5 ms
// and the thread's own processor time over the busiest of them, the heap's and the peak resident
// memory's growth.
struct Cost {
    double pause_ms = 0;
    double busy_ms = 0;
    double heap_mib = 0;
    double rss_mib = 0;
};

// Runs the event loop until `done` holds (or `limit_ms` has passed), and what that cost.
template <class F> Cost cost_until(F done, int limit_ms = 60'000) {
    reset_peak();
    const double rss = status_mib("VmRSS");
    const std::size_t start = wemb_runtime::testing::heap_in_use();
    std::size_t most = start;
    qint64 longest = 0;
    QElapsedTimer since;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    double cpu = thread_cpu_ms(), busiest = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.restart());
        const double now = thread_cpu_ms();
        busiest = std::max(busiest, now - cpu);
        cpu = now;
        most = std::max(most, wemb_runtime::testing::heap_in_use());
    });
    since.start();
    tick.start(5);
    wemb_runtime::testing::RunningDeadline guard(std::chrono::milliseconds(limit_ms),
                                                 std::chrono::milliseconds(5));
    // Waiting for events, not spinning: the tick wakes the loop, and the thread's processor time is then
    // the work it was given.
    while (!done() && !guard.passed())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    tick.stop();
    return Cost{static_cast<double>(longest), busiest,
                (static_cast<double>(most) - static_cast<double>(start)) / (1 << 20),
                status_mib("VmHWM") - rss};
}

// Starts Xvfb on a display of its own choosing and points DISPLAY and the Qt platform at it; false
// when it cannot start. The server ends with the calling thread.
bool start_x_server();

// Requests go to the bridge host, storage to the back-end, and what the back-end records comes back
// as "storage.changed"; the main footer button becomes its event. As the client does, it reads a long
// text apart from the UI thread and goes on with the page's texts in their order, over turns of the
// UI thread of at most kTurn; the rest are handled at once.
class OfflineHost {
public:
    using Json = wemb::apps::bridge::Json;

    OfflineHost();
    OfflineHost(const OfflineHost &) = delete;
    OfflineHost &operator=(const OfflineHost &) = delete;
    // The window's spec for the built-in app.
    window::Spec spec() const;
    void attach(window::Handle handle) { handle_ = std::move(handle); }
    void take(window::Out out);
    // Hands the page what the back-end recorded since it last heard, as "storage.changed".
    void catch_up();

    wemb::apps::bridge::Host host;
    wemb::apps::demo::DemoApps demo;
    std::vector<wemb::apps::bridge::Request> requests;
    // Off, the host keeps no record and hands each request on uncopied, as the client does.
    bool recording = true;
    // The longest of its turns on the UI thread, in ms.
    double longest_turn_ms = 0;

private:
    void pump();
    void handle(window::Out out);
    void dispatch(std::optional<wemb::apps::bridge::Request> request);
    void event(const char *name, Json data);
    template <class F> void turn(F f);

    std::optional<window::Handle> handle_;
    std::deque<window::Out> waiting_;
    bool reading_ = false; // a long text is being read; what came after it waits
    bool yielded_ = false; // a later turn goes on with `waiting_`
    bool pumping_ = false;
    // Lets a read that ends after the host know it has gone.
    std::shared_ptr<OfflineHost *> self_ = std::make_shared<OfflineHost *>(this);
};

} // namespace wemb_apps_sandbox::testing
