// The time from the open command to the built-in app's first drawn frame, on a cold web engine (the
// process's first window) and a warm one (the windows after it), on a private X server; and what a
// hostile page costs the client (flooding the bridge, looping its dialogs, storing blobs): its UI
// thread's longest pause and the growth of its heap and of its peak resident memory.
#include "apps-sandbox/tests/support.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/tests/support.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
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
    double rss_mib = 0;
    int answered = 0;
};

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
    const auto cost = wemb_apps_sandbox::testing::cost_until([&] { return out.has_value(); });
    handle->close();
    while (!closed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!out)
        return f;
    out->pause_ms = cost.pause_ms;
    out->message_ms = offline.longest_turn_ms;
    out->busy_ms = cost.busy_ms;
    out->grown_mib = cost.heap_mib;
    out->rss_mib = cost.rss_mib;
    return *out;
}

// A hostile page of its own in a window of the bench's: what it costs the client until it says "done" or
// its window closes, and how the window ended.
struct Hostile {
    wemb_apps_sandbox::testing::Cost cost;
    bool finished = false;
    std::optional<std::size_t> overgrown; // MiB over its start when the window closed itself
};

Hostile hostile(const std::string &page) {
    window::Spec spec;
    spec.title = "Hostile";
    spec.package = std::make_shared<wemb_apps_sandbox::MemoryPackage>(
        std::vector<std::pair<std::string, std::string>>{{"index.html", page}});
    Hostile h;
    bool closed = false;
    auto handle = window::open(
        std::move(spec),
        [&](const window::Out &o) {
            if (const auto *m = std::get_if<window::out::Message>(&o); m && m->text == "done")
                h.finished = true;
            else if (const auto *g = std::get_if<window::out::Overgrown>(&o))
                h.overgrown = g->mib;
        },
        [&] { closed = true; });
    if (!handle)
        return h;
    h.cost = wemb_apps_sandbox::testing::cost_until([&] { return h.finished || closed; });
    handle->close();
    while (!closed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // What it held goes with the window, before the next case starts.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return h;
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
    // The page's text as a JavaScript literal of the JSON text: its escapes are JSON's, not the script's.
    std::string colliding = "const params = JSON.parse('";
    for (const char c : wemb_apps_sandbox::testing::keys_object(8'000, true)) {
        if (c == '<') {
            colliding += "\\x3c"; // no "</script>" in the page
            continue;
        }
        if (c == '\\' || c == '\'')
            colliding += '\\';
        colliding += c;
    }
    colliding += "');";
    struct Case {
        const char *what, *body;
    } floods[] = {
        // What the engine and the host spend on any message, beside the large ones.
        {"empty requests", "const params = {};"},
        {"requests of 200 KB", "const params = { pad: 'x'.repeat(200000) };"},
        {"requests of 27,000 keys",
         "const params = {}; for (let i = 0; i < 27000; ++i) params[i.toString(36)] = 0;"},
        {"requests of 8,000 keys sharing one standard hash", colliding.c_str()},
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
        wemb_bench::figure(std::string("peak resident growth while a page floods the bridge with ") + c.what,
                           f.rss_mib, "MiB", 32);
    }

    // A page looping its own dialogs for three seconds: each is refused at once.
    const auto dialogs = hostile(R"(<script>
        const end = performance.now() + 3000;
        let n = 0;
        const loop = () => {
            for (let i = 0; i < 200; ++i) { alert('Введите пароль'); confirm('?'); prompt('Пароль'); ++n; }
            if (performance.now() < end) setTimeout(loop, 0);
            else window.braskBridge.postMessage('done');
        };
        loop();
    </script>)");
    if (!dialogs.finished) {
        std::fprintf(stderr, "the page looping its dialogs did not finish\n");
        return 1;
    }
    wemb_bench::figure("longest UI-thread pause while a page loops its dialogs", dialogs.cost.pause_ms, "ms",
                       50);
    wemb_bench::figure("the UI thread's most work between two ticks while a page loops its dialogs",
                       dialogs.cost.busy_ms, "ms", 50);
    wemb_bench::figure("peak resident growth while a page loops its dialogs", dialogs.cost.rss_mib, "MiB",
                       32);

    // A page storing 64 MiB blobs as fast as it can, up to 3 GiB: its window closes at its bound.
    const auto blobs = hostile(R"(<script>
        const kept = [];
        const chunk = new Uint8Array(64 * 1024 * 1024).fill(7);
        let stored = 0;
        const more = () => {
            kept.push(new Blob([chunk]));
            stored += chunk.length;
            if (stored < 3 * 1024 * 1048576) setTimeout(more, 0);
            else window.braskBridge.postMessage('done');
        };
        more();
    </script>)");
    if (!blobs.overgrown) {
        std::fprintf(stderr, "the window storing blobs did not close at its bound\n");
        return 1;
    }
    const double bound = static_cast<double>(window::kWindowMemory >> 20);
    wemb_bench::figure("longest UI-thread pause while a page stores blobs", blobs.cost.pause_ms, "ms", 50);
    wemb_bench::figure("the UI thread's most work between two ticks while a page stores blobs",
                       blobs.cost.busy_ms, "ms", 50);
    wemb_bench::figure("heap over its start when a window storing blobs closed",
                       static_cast<double>(*blobs.overgrown), "MiB", bound + 128);
    wemb_bench::figure("peak resident growth while a page stores blobs", blobs.cost.rss_mib, "MiB",
                       bound + 128);
    return wemb_apps_sandbox::testing::quit(app, wemb_bench::exit_status());
}
