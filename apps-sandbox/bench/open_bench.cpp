// The time from the open command to the built-in app's first drawn frame, on a cold web engine (the
// process's first window) and a warm one (the windows after it), on a private X server; and what a page
// flooding the bridge costs the client: its UI thread's longest pause and its heap's growth.
#include "apps-sandbox/tests/support.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/tests/support.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace window = wemb_apps_sandbox::window;

// Put in front of the page script: once the page sends "app.ready", the page itself says when the
// next frame is drawn, so that no delivery of the host's is counted.
constexpr const char *kProbe = R"JS((function () {
    var bridge = window.braskBridge;
    if (!bridge) return;
    var post = bridge.postMessage;
    var said = false;
    bridge.postMessage = function (text) {
        post.call(bridge, text);
        if (said || String(text).indexOf('"method":"app.ready"') < 0) return;
        said = true;
        requestAnimationFrame(function () { requestAnimationFrame(function () { post.call(bridge, 'painted'); }); });
    };
})();
)JS";

// Opens the built-in app and waits for the frame drawn after it said it is ready; -1 on failure.
double open_once() {
    wemb_apps_sandbox::testing::OfflineHost offline;
    bool painted = false, closed = false;
    std::optional<window::Handle> handle;
    auto spec = offline.spec();
    spec.script = kProbe + spec.script;
    const auto start = Clock::now();
    handle = window::open(
        std::move(spec),
        [&](window::Out out) {
            if (const auto *m = std::get_if<window::out::Message>(&out); m && m->text == "painted")
                painted = true;
            else
                offline.take(out);
        },
        [&] { closed = true; });
    if (!handle)
        return -1;
    offline.attach(*handle);
    QElapsedTimer limit;
    limit.start();
    while (!painted && limit.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    handle->close();
    while (!closed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The next app opens a while later, as a person opens it; the engine may use the time.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1'500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return painted ? ms : -1;
}

// A page that calls the bridge as fast as it can for three seconds with requests that `body` builds in
// the page; the host answers each as the app window does.
struct Flood {
    double pause_ms = -1;
    // The UI thread's own processor time over that pause or any other between two ticks: a pause longer
    // than this is the thread waiting for a core of a loaded machine, not working.
    double busy_ms = 0;
    // The host's longest turn on the UI thread over the page's messages.
    double message_ms = 0;
    double grown_mib = 0;
    int answered = 0;
};
// The calling thread's own processor time, in ms.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Flood flood(const char *body) {
    wemb_apps_sandbox::testing::OfflineHost offline;
    offline.recording = false;
    auto spec = offline.spec();
    spec.package = std::make_shared<wemb_apps_sandbox::MemoryPackage>(
        std::vector<std::pair<std::string, std::string>>{{"index.html", std::string(R"(<script>
        )") + body + R"(
        let answered = 0;
        const end = performance.now() + 3000;
        const burst = () => {
            for (let i = 0; i < 20; ++i)
                brask.call('app.supports', params).then(() => ++answered, () => {});
            if (performance.now() < end) setTimeout(burst, 0);
            else setTimeout(() => brask.call('diagnostics.error', { answered }), 500);
        };
        burst();
    </script>)"}});
    bool closed = false;
    std::optional<Flood> out;
    Flood f;
    auto handle = window::open(
        std::move(spec),
        [&](window::Out o) {
            if (const auto *m = std::get_if<window::out::Message>(&o);
                m && m->text.find("diagnostics.error") != std::string::npos) {
                if (auto r = wemb::apps::bridge::read_request(m->text))
                    f.answered = r->params.value("answered", 0);
                out = f;
            }
            offline.take(std::move(o));
        },
        [&] { closed = true; });
    if (!handle)
        return f;
    offline.attach(*handle);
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
    QElapsedTimer limit;
    limit.start();
    while (!out && limit.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    handle->close();
    while (!closed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!out)
        return f;
    out->pause_ms = static_cast<double>(longest);
    out->message_ms = offline.longest_turn_ms;
    out->busy_ms = busiest;
    out->grown_mib = (static_cast<double>(most) - static_cast<double>(start)) / (1 << 20);
    return *out;
}

} // namespace

int main(int argc, char **argv) {
    if (!wemb_apps_sandbox::testing::start_x_server()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    window::prepare();
    QApplication app(argc, argv);
    const double cold = open_once();
    std::vector<double> warm;
    for (int i = 0; i < 7; ++i)
        warm.push_back(open_once());
    std::sort(warm.begin(), warm.end());
    if (cold < 0 || warm.front() < 0) {
        std::fprintf(stderr, "the built-in app did not draw\n");
        return 1;
    }
    wemb_bench::figure("open to the built-in app's first frame, cold engine", cold, "ms", 1500);
    char note[48];
    std::snprintf(note, sizeof note, "median of 7, best %.0f ms", warm.front());
    wemb_bench::figure("open to the built-in app's first frame, warm engine", warm[warm.size() / 2], "ms",
                       300, wemb_bench::Aim::AtMost, note);
    struct Case {
        const char *what, *body;
    } floods[] = {
        // What the engine and the host spend on any message, beside the large ones.
        {"empty requests", "const params = {};"},
        {"requests of 200 KB", "const params = { pad: 'x'.repeat(200000) };"},
        {"requests of 27,000 keys",
         "const params = {}; for (let i = 0; i < 27000; ++i) params[i.toString(36)] = 0;"},
    };
    for (const auto &c : floods) {
        const auto f = flood(c.body);
        if (f.pause_ms < 0) {
            std::fprintf(stderr, "the flood of %s did not end\n", c.what);
            return 1;
        }
        char note[64];
        std::snprintf(note, sizeof note, "%d answered in 3 s", f.answered);
        wemb_bench::figure(std::string("longest UI-thread pause while a page floods the bridge with ") +
                               c.what,
                           f.pause_ms, "ms", 50, wemb_bench::Aim::AtMost, note);
        wemb_bench::figure(std::string("the UI thread's most work between two ticks while a page floods the "
                                       "bridge with ") +
                               c.what,
                           f.busy_ms, "ms", 50);
        wemb_bench::figure(std::string("the host's longest turn on those messages (") + c.what + ")",
                           f.message_ms, "ms", 50);
        wemb_bench::figure(std::string("heap growth while a page floods the bridge with ") + c.what,
                           f.grown_mib, "MiB", 32);
    }
    return wemb_apps_sandbox::testing::quit(app, 0);
}
