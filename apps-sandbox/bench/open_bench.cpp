// The time from the open command to the built-in app's first drawn frame, on a cold web engine (the
// process's first window) and a warm one (the windows after it), on a private X server.
#include "apps-sandbox/tests/support.hpp"
#include "runtime/bench/figure.hpp"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    return wemb_apps_sandbox::testing::quit(app, 0);
}
