/*
 * Opens real sandbox windows in the running Qt application, gives each a small package of
 * in-memory files, and checks what the page and the window's own views do. A page's posts and the
 * window's events come back through one callback that appends them to a list, which the tests
 * filter by kind. Nothing moves unless the event loop runs, so a test acts and then spins the loop
 * until the expected state holds. The built-in app's tests add an offline back-end, which answers
 * the page as the list is drained. The tests share one process, so the fixture waits for its
 * window's deletion before the next test begins.
 */
#include "apps-sandbox/window.hpp"

#include "apps-sandbox/tests/support.hpp"

#include "http/tests/server.hpp"
#include "runtime/tests/support.hpp"
#include "text/i18n.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWheelEvent>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <utility>

namespace wemb_apps_sandbox::window {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Spins the event loop until done() holds; the machine is shared, so the limit is generous.
template <class F> bool until(F done, int ms = 60'000) {
    // Each pass handles pending events for at most 20 ms. A condition may itself call eval(),
    // which spins the loop again from inside; its captured state can therefore change while it is
    // being evaluated.
    return wemb_runtime::testing::hold_within(
        done, std::chrono::milliseconds(ms),
        [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }, std::chrono::milliseconds(20));
}

// Turns the engine's asynchronous script call into a blocking one. The optional tells "not
// answered yet" from an answer of undefined or null, which arrives as an invalid QVariant. On a
// timeout the test is marked failed and an empty value is returned, so a caller polling in until()
// goes on.
QVariant eval(QWebEngineView *view, const QString &js, quint32 world = QWebEngineScript::MainWorld) {
    std::optional<QVariant> result;
    view->page()->runJavaScript(js, world, [&](const QVariant &v) { result = v; });
    EXPECT_TRUE(until([&] { return result.has_value(); })) << js.toStdString();
    return result.value_or(QVariant());
}

// Runs the calls posted to this thread before it, and their own posted calls of the same turn.
void settle() {
    bool ran = false;
    // The connection type matters: an automatic one from this same thread would call the lambda at
    // once, and the wait would end before anything posted earlier had run.
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(until([&] { return ran; }));
}

// Grabs the frame from the screen rather than rendering the widget, so the picture holds what the
// engine's views really put there. The wait's result is not checked: a page that keeps moving is
// saved as it was at the last grab and fails nothing.
QString screenshot(QWidget *frame, const QString &name) {
    const QString dir = QStringLiteral(WEMB_SCREENS_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // The views have drawn what they show once two grabs in a row agree.
    const auto grab = [&] { return frame->screen()->grabWindow(frame->winId()).toImage(); };
    QImage last = grab();
    QImage now;
    until([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        now = grab();
        // exchange() stores the new grab in last and hands back the one before it, so each pass
        // compares neighbours. The first pass compares with the grab taken above the loop.
        return std::exchange(last, now) == now;
    });
    now.save(path);
    return path;
}

const Colours kColours{"#F5F6F8", "#226CF0", "#FFFFFF", "#FFFFFF", "#1B1E24", "#1B1E24"};

// Owns one window under test and records what it reports. The window's callbacks capture this
// object, so the destructor must see the window closed before the fields go. The helpers that use
// ASSERT_ return void because those macros need it.
class WindowTest : public ::testing::Test {
protected:
    // The default script stands for the one a host injects: pages read window.injected to show
    // that it ran before their own scripts. A test that passes a bridge script replaces it, so
    // window.injected is then not set.
    void open(Files files, std::vector<MenuItem> menu = {}, std::string script = "window.injected = 'yes';") {
        Spec spec;
        spec.title = "Fixture";
        spec.package = std::make_shared<MemoryPackage>(std::move(files));
        spec.script = std::move(script);
        spec.colours = kColours;
        spec.menu = std::move(menu);
        // The same colour as the first of kColours: hex F5, F6, F8 is 245, 246, 248.
        spec.background = {245, 246, 248};
        // The callbacks only record. Tests look at outs and closed from their own wait loops, so
        // no assertion runs inside a call made by the window.
        handle = window::open(
            std::move(spec), [this](Out o) { outs.push_back(std::move(o)); }, [this] { ++closed; });
        ASSERT_TRUE(handle);
        find("Fixture");
    }
    // The window and its three views, in the order they lie on each other.
    void find(const char *title) {
        // A window made ahead stays hidden, and one closed earlier may still await deletion, so
        // the title alone is not enough: the visibility check leaves both out. If several windows
        // matched, the last would be taken.
        for (auto *w : QApplication::topLevelWidgets())
            if (w->windowTitle() == QLatin1String(title) && w->isVisible())
                frame = w;
        ASSERT_TRUE(frame);
        const auto views = frame->findChildren<QWebEngineView *>();
        // The three pointers below are told apart by position alone. A view added or restacked
        // would shift their meaning, and the count catches the first of these.
        ASSERT_EQ(views.size(), 3);
        app = views[0];
        footer = views[1];
        popup = views[2];
    }
    // Runs after every test, also one that stopped at a failed ASSERT_. The wait asks for any
    // close at all, so a test that opens a second window through the fixture has to wait for
    // closed == 2 itself, as the one about the next window does.
    ~WindowTest() override {
        if (handle)
            handle->close();
        // Ten seconds rather than the usual minute, and the result is ignored: a window that does
        // not close must not hold up the remaining tests for long.
        until([&] { return closed > 0; }, 10'000);
        // The closed window deletes itself later: the next test finds only its own.
        until([&] {
            // The tests run without an exec() loop, and processEvents() alone leaves objects given
            // to deleteLater() alive. Sending the deferred deletions by hand lets the window go,
            // which the QPointer shows by turning null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return frame.isNull();
        });
    }

    // The messages the app view posted, in order.
    std::vector<std::string> messages() const {
        // Rebuilt from outs at each call, so a wait condition sees texts that arrived since its
        // last pass. Other kinds of output are skipped, and the order is that of arrival.
        std::vector<std::string> out;
        for (const auto &o : outs)
            if (const auto *m = std::get_if<out::Message>(&o))
                out.push_back(m->text);
        return out;
    }
    // Compares the whole text. A test that knows only the start of an answer needs its own prefix
    // search.
    bool posted(const std::string &text) const {
        const auto all = messages();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // T has to be exactly one of the alternatives of Out, or std::get_if does not compile. The
    // results are copies and stay usable when outs grows or is cleared.
    template <class T> std::vector<T> of() const {
        std::vector<T> out;
        for (const auto &o : outs)
            if (const auto *v = std::get_if<T>(&o))
                out.push_back(*v);
        return out;
    }
    // Calls and clicks meant for the footer need its page's script. typeof gives "undefined" on a
    // page without the function instead of throwing, so the question can be asked while the page
    // still loads.
    void footer_ready() {
        ASSERT_TRUE(until([&] { return eval(footer, "typeof window.setButtons").toString() == "function"; }));
    }

    std::optional<Handle> handle;
    // Appending to a deque leaves references to its earlier elements valid, so an output being
    // handled stays put while further ones arrive. BuiltInApp also keeps an index into it, which a
    // clear() would leave pointing past the end.
    std::deque<Out> outs;
    int closed = 0;
    // Turns null when the window deletes itself, which the destructor waits for. The plain view
    // pointers below do not: they belong to the window and must not be used once it is gone.
    QPointer<QWidget> frame;
    QWebEngineView *app = nullptr, *footer = nullptr, *popup = nullptr;
};

// The page makes six posts: an object goes through its toString(), 42 arrives as "42", and
// assigning null to the bridge or deleting it changes nothing, hence "kept". The last one shows
// that the page sees neither a qt nor an ipc object.
TEST_F(WindowTest, TheAppTalksOnlyThroughItsBridge) {
    open({{"index.html", R"(<html><body><script>
        const b = window.braskBridge;
        b.postMessage('hello');
        b.postMessage({ toString() { return 'as text'; } });
        b.postMessage(42);
        window.braskBridge = null;
        delete window.braskBridge;
        b.postMessage(window.braskBridge === b ? 'kept' : 'replaced');
        b.postMessage('injected ' + window.injected);
        b.postMessage(typeof window.qt + ' ' + typeof window.ipc);
    </script></body></html>)"}});
    // Waits for the count first, then compares the whole list, so an extra, missing or reordered
    // text fails too.
    ASSERT_TRUE(until([&] { return messages().size() >= 6; }));
    EXPECT_EQ(messages(), (std::vector<std::string>{"hello", "as text", "42", "kept", "injected yes",
                                                    "undefined undefined"}));
    // A script of the host reaches the page's handler.
    eval(app, "window.braskBridge.onmessage = (e) => window.braskBridge.postMessage('got ' + e.data);");
    // True means the window took the command, not that the script has run. The page's answer comes
    // back later as a message of its own.
    EXPECT_TRUE(handle->script("window.braskBridge.onmessage({data: 'x'});"));
    ASSERT_TRUE(until([&] { return posted("got x"); }));
    screenshot(frame, "sandbox-app");

    // The page keeps its size: the wheel and the keys do not zoom it.
    const auto ratio = eval(app, "window.devicePixelRatio").toDouble();
    // The engine takes input in an inner widget, which the view names as its focus proxy. Events
    // sent to the view itself would not reach the page, and the zoom check would pass without
    // having tried anything.
    QWidget *surface = app->focusProxy() ? app->focusProxy() : app;
    const QPointF middle(surface->width() / 2.0, surface->height() / 2.0);
    for (int i = 0; i < 3; ++i) {
        // An angle delta of 120 is one notch of a common wheel; with Control held it is the usual
        // zoom gesture. Plus and Equal are both pressed because the two share a key on many
        // layouts.
        QWheelEvent wheel(middle, surface->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &wheel);
        QTest::keyClick(surface, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(surface, Qt::Key_Equal, Qt::ControlModifier);
    }
    // An answer of the page to a script sent after the events: a zoom they had asked for is done by then.
    const auto now = eval(app, "window.devicePixelRatio").toDouble();
    settle();
    EXPECT_DOUBLE_EQ(app->page()->zoomFactor(), 1.0);
    EXPECT_DOUBLE_EQ(now, ratio);
}

TEST_F(WindowTest, ServesThePackagesOwnFiles) {
    // Of the three scripts added by the page, js/missing.js is not in the package, while
    // _brask/x.js and README are and must be refused all the same: a reserved folder and a name
    // without an extension.
    open({{"index.html", R"(<html><head><script src="js/a.js"></script></head><body><script>
        const post = (t) => window.braskBridge.postMessage(t);
        post('a ' + typeof window.fromA);
        for (const src of ['js/missing.js', '_brask/x.js', 'README']) {
            const s = document.createElement('script');
            s.src = src;
            s.onload = () => post('loaded ' + src);
            s.onerror = () => post('refused ' + src);
            document.head.appendChild(s);
        }
    </script></body></html>)"},
          {"js/a.js", "window.fromA = 'yes'; window.braskBridge.postMessage('a ran');"},
          {"_brask/x.js", "1"},
          {"README", "1"}});
    // Five texts are due: "a ran" from the file, "a string" from the page (the type of the value
    // the file set), and one outcome for each added script. Those outcomes may come in any order,
    // so each is looked up by itself.
    ASSERT_TRUE(until([&] { return messages().size() >= 5; })) << ::testing::PrintToString(messages());
    EXPECT_TRUE(posted("a ran")) << ::testing::PrintToString(messages());
    EXPECT_TRUE(posted("a string"));
    EXPECT_TRUE(posted("refused js/missing.js"));
    EXPECT_TRUE(posted("refused _brask/x.js"));
    EXPECT_TRUE(posted("refused README"));
}

// The page stays, on its own, with no storage of the engine's (it has the bridge's).
TEST_F(WindowTest, RefusesNavigationNewWindowsPermissionsAndEngineStorage) {
    open({{"index.html",
           R"(<html><body><a id="out" href="brask-app://localhost/other.html" target="_blank">x</a>
        <script>
        const post = (t) => window.braskBridge.postMessage(t);
        post('start');
        post('open ' + window.open('brask-app://localhost/other.html'));
        document.getElementById('out').click();
        navigator.mediaDevices.getUserMedia({ audio: true, video: true })
            .then(() => post('media granted'), (e) => post('media ' + e.name));
        navigator.geolocation.getCurrentPosition(() => post('geo granted'), (e) => post('geo ' + e.code));
        try {
            const db = indexedDB.open('x');
            db.onsuccess = () => post('indexeddb opened');
            db.onerror = () => post('indexeddb refused');
        } catch (e) { post('indexeddb refused'); }
        document.body.appendChild(document.createElement('iframe'));
        try { window[0].localStorage.setItem('a', '1'); post('storage kept'); } catch (e) { post('storage refused'); }
        setTimeout(() => { location.href = 'brask-app://localhost/other.html'; }, 50);
        setTimeout(() => { location.href = 'https://example.com/'; }, 100);
        // The engine asks the window nothing of an empty document: each way there is tried.
        setTimeout(() => { location.href = 'about:blank'; }, 150);
        setTimeout(() => { location.replace('about:blank#x'); }, 200);
        setTimeout(() => { window.open('about:blank', '_self'); }, 250);
        setTimeout(() => { window[0].eval("top.location.href = 'about:blank'"); }, 300);
        setTimeout(() => {
            const refresh = document.createElement('meta');
            refresh.httpEquiv = 'refresh';
            refresh.content = '0;url=about:blank';
            document.head.appendChild(refresh);
        }, 350);
        setTimeout(() => post('still here ' + location.pathname), 1500);
        </script></body></html>)"},
          {"other.html", "<script>window.braskBridge.postMessage('navigated')</script>"}});
    // Some answers end in an error name or code. Matching the start lets the wait end on a wrong
    // outcome as well, so the checks below can show it instead of a timeout.
    const auto answered = [&](const std::string &prefix) {
        const auto all = messages();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string &m) { return m.starts_with(prefix); });
    };
    // "still here" is posted 1500 ms after the start, well past the last attempt to leave at 350
    // ms, and only a page that is still loaded can post it. The other three answers are
    // asynchronous, so each is waited for.
    ASSERT_TRUE(until([&] {
        return posted("still here /index.html") && answered("media ") && answered("geo ") &&
               answered("indexeddb ");
    })) << ::testing::PrintToString(messages())
        << " at " << app->url().toString().toStdString();
    EXPECT_TRUE(posted("open null"));
    // NotAllowedError is the refusal of a permission; a machine without devices would give another
    // name. Code 1 from geolocation likewise means permission denied, not a position that could
    // not be found.
    EXPECT_TRUE(posted("media NotAllowedError")) << ::testing::PrintToString(messages());
    EXPECT_TRUE(posted("geo 1"));
    EXPECT_TRUE(posted("indexeddb refused"));
    EXPECT_TRUE(posted("storage refused"));
    EXPECT_FALSE(posted("navigated"));
    const auto all = messages();
    // A second "start" would mean that the page had been loaded again, which the "still here" text
    // alone would not show.
    EXPECT_EQ(std::count(all.begin(), all.end(), "start"), 1);
    // Counts visible top-level windows other than menus. The result must be the test's own window,
    // so neither window.open() nor the link with a _blank target has made another.
    int windows = 0;
    for (auto *w : QApplication::topLevelWidgets())
        windows += w->isVisible() && qobject_cast<QMenu *>(w) == nullptr;
    EXPECT_EQ(windows, 1);
}

TEST_F(WindowTest, ReachesNoNetwork) {
    std::atomic<int> requests{0};
    wemb_http::testing::TestServer server(
        [&](const wemb_http::testing::Seen &) {
            ++requests;
            return wemb_http::testing::Reply{200, "{}"};
        },
        wemb_http::testing::TestServer::Kind::Http);
    const auto url = "http://127.0.0.1:" + std::to_string(server.port()) + "/x";
    open({{"index.html", "<html><body><img src=\"" + url +
                             "\" onerror=\"window.braskBridge.postMessage('image failed')\""
                             " onload=\"window.braskBridge.postMessage('image loaded')\"><script>"
                             "fetch('" +
                             url +
                             "').then(() => window.braskBridge.postMessage('fetched'),"
                             "() => window.braskBridge.postMessage('fetch failed'));"
                             "try { new WebSocket('ws://127.0.0.1:" +
                             std::to_string(server.port()) +
                             "/'); } catch (e) {}"
                             "navigator.sendBeacon && navigator.sendBeacon('" +
                             url +
                             "', 'x');"
                             "</script></body></html>"}});
    // Ends on either outcome, so that a fetch that got through fails at the next line at once and
    // not after a minute's wait.
    ASSERT_TRUE(until([&] { return posted("fetch failed") || posted("fetched"); }));
    EXPECT_TRUE(posted("fetch failed"));
    // The window's own script world is held by the page's policy too.
    eval(app,
         "fetch('" + QString::fromStdString(url) +
             "').then(() => document.title = 'fetched', () => document.title = 'refused');",
         QWebEngineScript::ApplicationWorld);
    // Until the script sets a title, the view reports none or one made from the address. Both
    // forms are passed over, and what remains is "fetched" or "refused".
    ASSERT_TRUE(until([&] {
        return !app->title().isEmpty() && app->title() != "index.html" &&
               !app->title().startsWith("brask-app");
    }));
    EXPECT_EQ(app->title(), "refused");
    // The image and the fetches have failed on the page's side, and a connection of the test's own,
    // made after the page's attempts, has reached the server: one the page had made came before it.
    ASSERT_TRUE(until([&] { return posted("image failed"); })) << ::testing::PrintToString(messages());
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket own(io);
        boost::system::error_code ec;
        own.connect({boost::asio::ip::make_address("127.0.0.1"), server.port()}, ec);
        ASSERT_FALSE(ec) << ec.message();
        ASSERT_TRUE(until([&] { return server.connections() >= 1; }));
    }
    // The test's own connection counts as one, so a single connection from the page would make it
    // two. The test's socket sends no request, so the request count must stay at zero.
    EXPECT_EQ(server.connections(), 1u);
    EXPECT_EQ(requests.load(), 0);
}

// A hostile page's ways to make a file run as something it is not.
TEST_F(WindowTest, ServesEachFileAsItsType) {
    // Three files are asked for as something their extension does not say, and the JSON and PNG
    // hold working script, so a type guessed from content would run them. The page declares
    // windows-1251 but is UTF-8: the text and characterSet come out right only if the served
    // charset wins over the meta tag.
    open({{"index.html", R"(<html><head><meta charset="windows-1251"></head><body><p id="p">Привет</p><script>
        const post = (t) => window.braskBridge.postMessage(t);
        post('page ' + document.getElementById('p').textContent + ' ' + document.characterSet);
        const load = (tag, attrs, name) => new Promise((done) => {
            const e = document.createElement(tag);
            Object.assign(e, attrs);
            e.onload = () => done(name + ' loaded');
            e.onerror = () => done(name + ' refused');
            document.head.appendChild(e);
        });
        Promise.all([
            load('script', { src: 'data.json' }, 'json as script'),
            load('script', { src: 'pic.png' }, 'png as script'),
            load('link', { rel: 'stylesheet', href: 'app.js' }, 'script as style'),
            load('script', { src: 'app.js' }, 'script'),
            load('link', { rel: 'stylesheet', href: 'style.css' }, 'style'),
        ]).then((all) => {
            all.forEach(post);
            post('style ' + getComputedStyle(document.getElementById('p')).content);
            post('done');
        });
    </script></body></html>)"},
          {"data.json", "window.braskBridge.postMessage('json ran'); ({\"a\": 1})"},
          {"pic.png", "window.braskBridge.postMessage('png ran');"},
          {"app.js", "window.braskBridge.postMessage('app.js says ещё');"},
          {"style.css", "#p { content: 'ё' }"}});
    // "done" is posted after all five loads have settled and after their results, so one wait
    // covers everything. A script that wrongly ran would have posted before its own load event,
    // thus earlier still.
    ASSERT_TRUE(until([&] { return posted("done"); })) << ::testing::PrintToString(messages());
    for (const char *m :
         {"page Привет UTF-8", "json as script refused", "png as script refused", "script as style refused",
          "script loaded", "app.js says ещё", "style loaded", "style \"ё\""})
        EXPECT_TRUE(posted(m)) << m << " in " << ::testing::PrintToString(messages());
    // The refusals above come from the error event. These two lines check separately that the
    // files' code did not run.
    EXPECT_FALSE(posted("json ran"));
    EXPECT_FALSE(posted("png ran"));
}

TEST_F(WindowTest, FetchesItsOwnFilesAsXhrDoes) {
    // Six requests that each post one outcome. The PNG's bytes are given with a length of 6
    // because they contain a zero, at which a plain literal would end; hex 89, then P, N, G, 0, 1
    // is read back as 137,80,78,71,0,1.
    open({{"index.html", R"(<html><body><script>
        const post = (t) => window.braskBridge.postMessage(t);
        const xhr = new XMLHttpRequest();
        xhr.open('GET', 'data.json');
        xhr.onload = () => post('xhr ' + xhr.status + ' ' + xhr.getResponseHeader('Content-Type') + ' ' + xhr.responseText);
        xhr.onerror = () => post('xhr failed');
        xhr.send();
        fetch('data.json').then(async (r) => post('fetch ' + r.status + ' ' + r.ok + ' ' +
                r.headers.get('Content-Type') + ' ' + JSON.stringify(await r.json())),
            (e) => post('fetch failed ' + e));
        fetch(new Request('brask-app://localhost/pic.png')).then((r) => r.arrayBuffer())
            .then((b) => post('bytes ' + new Uint8Array(b).join(',')), (e) => post('bytes failed ' + e));
        fetch('missing.json').then((r) => post('missing ' + r.status), (e) => post('missing refused ' + e.name));
        const stop = new AbortController();
        fetch('data.json', { signal: stop.signal }).then(() => post('aborted answered'),
            (e) => post('aborted ' + e.name));
        stop.abort();
        fetch('data:,x').then(() => post('data fetched'), (e) => post('data refused ' + e.name));
    </script></body></html>)"},
          {"data.json", R"({"a": "ё"})"},
          {"pic.png", std::string("\x89PNG\0\x01", 6)}});
    ASSERT_TRUE(until([&] { return messages().size() >= 6; })) << ::testing::PrintToString(messages());
    // The xhr text keeps the space the file has after its colon, while the fetch text was parsed
    // and written again and has none. A missing file rejects the fetch with a TypeError; it does
    // not resolve with an error status.
    for (const char *m : {"xhr 200 application/json {\"a\": \"ё\"}",
                          "fetch 200 true application/json {\"a\":\"ё\"}", "bytes 137,80,78,71,0,1",
                          "missing refused TypeError", "aborted AbortError", "data refused TypeError"})
        EXPECT_TRUE(posted(m)) << m << " in " << ::testing::PrintToString(messages());
}

// The longest the UI thread went without running its timers, and the most the heap grew, while a test
// runs the loop.
struct Watch {
    // Starts measuring when constructed, so where a Watch is created decides what counts as
    // growth. Its timer's lambda points back at the object, which therefore has to stay where it
    // was built.
    Watch() : start(wemb_runtime::testing::heap_in_use()) {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // Each tick notes the time since the last one, so about 5 ms is normal, and a handler
            // that blocks the thread for 300 ms shows as roughly 300. A block still in progress is
            // not seen until the timer fires again.
            longest_gap = std::max(longest_gap, since.restart());
            most = std::max(most, wemb_runtime::testing::heap_in_use());
        });
        since.start();
        timer.start(5);
    }
    // Subtracts as doubles because the heap may shrink below the start, and before the first tick
    // most is still 0; unsigned values would wrap around to a huge number. Dividing by 1 << 20
    // gives MiB.
    double grown_mib() const { return (static_cast<double>(most) - static_cast<double>(start)) / (1 << 20); }

    QTimer timer;
    QElapsedTimer since;
    qint64 longest_gap = 0;
    std::size_t start, most = 0;
};

// A page posting 200 KB texts as fast as it can: what is on its way to the client is held to its bound
// (beyond it the page's post throws), the client's heap stays within it, and its UI thread keeps running.
TEST_F(WindowTest, APageFloodingTheBridgeIsHeldToItsBound) {
    // This test opens its window itself so that the callback can count the big texts and drop
    // them. Stored in outs, they would grow the very heap that is being measured.
    std::size_t taken = 0;
    std::string done;
    Spec spec;
    spec.title = "Fixture";
    // Each turn posts 20 texts of 200,000 characters, and turns follow each other for 1.5 seconds.
    // The closing text can be refused like any other, so the page retries it every 10 ms until
    // there is room.
    spec.package = std::make_shared<MemoryPackage>(Files{{"index.html", R"(<script>
        const big = 'x'.repeat(200000);
        let sent = 0, refused = 0;
        const end = performance.now() + 1500;
        const say = () => {
            try { window.braskBridge.postMessage('done ' + sent + ' ' + refused); }
            catch (e) { setTimeout(say, 10); }
        };
        const burst = () => {
            for (let i = 0; i < 20; ++i) {
                try { window.braskBridge.postMessage(big); ++sent; }
                catch (e) { if (e.name === 'QuotaExceededError') ++refused; }
            }
            if (performance.now() < end) setTimeout(burst, 0);
            else say();
        };
        burst();
    </script>)"}});
    std::optional<Watch> watch;
    handle = window::open(
        std::move(spec),
        [&](Out o) {
            if (const auto *m = std::get_if<out::Message>(&o)) {
                ++taken;
                if (m->text.starts_with("done"))
                    done = m->text;
            }
        },
        [this] { ++closed; });
    ASSERT_TRUE(handle);
    find("Fixture");
    // From the page's first text on.
    ASSERT_TRUE(until([&] { return taken > 0; }));
    // Built only now, so that the memory taken by loading the page is part of the start value and
    // not of the growth.
    watch.emplace();
    ASSERT_TRUE(until([&] { return !done.empty(); }));
    std::printf("flood: %s, %zu taken, heap grown %.1f MiB, longest UI gap %lld ms\n", done.c_str(), taken,
                watch->grown_mib(), static_cast<long long>(watch->longest_gap));
    // "done 0 0" would mean that no text was sent and none was refused for the quota, so the
    // limits below would have been met by doing nothing.
    EXPECT_NE(done, "done 0 0");
    // 32 MiB is room for about 167 texts of 200,000 bytes, far fewer than an unbounded queue would
    // gather from a page posting at this rate.
    EXPECT_LT(watch->grown_mib(), 32.0);
}

// 32 reads at once of the app's own 8 MiB file hold no copy of it each.
TEST_F(WindowTest, ReadsOfOneFileAtOnceShareItsBytes) {
    // Every read resolves with its length, or with -1 on an error, and the page reports how many
    // are exactly 8388608, that is 8 * 1024 * 1024. Only "read 32" means that all of them were
    // complete.
    open({{"index.html", R"(<script>
        const read = () => new Promise((done) => {
            const xhr = new XMLHttpRequest();
            xhr.open('GET', 'big.wasm');
            xhr.responseType = 'arraybuffer';
            xhr.onload = () => done(xhr.response.byteLength);
            xhr.onerror = () => done(-1);
            xhr.send();
        });
        Promise.all(Array.from({ length: 32 }, read)).then((sizes) =>
            window.braskBridge.postMessage('read ' + sizes.filter((n) => n === 8388608).length));
    </script>)"},
          {"big.wasm", std::string(8 * 1024 * 1024, 'w')}});
    // Created after the package, so the one shared copy of the file is in the start value. A copy
    // for each of the 32 reads would add 256 MiB, eight times the limit checked below.
    Watch watch;
    ASSERT_TRUE(until([&] { return !messages().empty(); }));
    std::printf("reads: heap grown %.1f MiB, longest UI gap %lld ms\n", watch.grown_mib(),
                static_cast<long long>(watch.longest_gap));
    EXPECT_EQ(messages(), std::vector<std::string>{"read 32"});
    EXPECT_LT(watch.grown_mib(), 32.0);
}

// The page script's local storage: a key "__proto__", seeded or set, is an entry like any other, and a
// cut emoji does not stop the saves.
TEST_F(WindowTest, ThePageKeepsEveryStorageKeyAndSavesACutEmoji) {
    using wemb::apps::bridge::Json;
    // Two private entries are seeded, so the page must see a length of 2 and the value "p". With a
    // plain object as its store, "__proto__" would set the prototype instead of adding an entry.
    const Json seed{{"launch", Json::object()}, {"private", {{"__proto__", "p"}, {"k", "v"}}}};
    open({{"index.html", R"(<script>
        window.braskBridge.postMessage('seeded ' + localStorage.getItem('__proto__') + ' ' + localStorage.length);
        localStorage.setItem('__proto__', 'q');
        localStorage.setItem('cut', '\ud83d');
    </script>)"}},
         {}, wemb::apps::bridge::page_script(seed));
    // Finds the first save among the posted texts. The page's own "seeded" text is no such request
    // and is passed over.
    const auto saved = [&]() -> std::optional<wemb::apps::bridge::Request> {
        for (const auto &m : messages())
            if (auto r = wemb::apps::bridge::read_request(m); r && r->method == "storage.private.set")
                return r;
        return std::nullopt;
    };
    ASSERT_TRUE(until([&] { return saved().has_value(); })) << ::testing::PrintToString(messages());
    EXPECT_TRUE(posted("seeded p 2"));
    // One save carries the whole store, including both changes of the same script turn.
    // "__proto__" keeps its place with the new value, new keys follow in order of insertion, and
    // the lone surrogate d83d has become U+FFFD, since it has no UTF-8 form of its own.
    EXPECT_EQ(saved()->params.dump(), "{\"items\":{\"__proto__\":\"q\",\"k\":\"v\",\"cut\":\"\uFFFD\"}}");
}

// WebRTC is not taken from the page, which could take it back from any frame of its own: the engine's
// policy keeps it off every network but its proxy, where nothing can listen.
TEST_F(WindowTest, WebRtcReachesNoNetworkFromAnyFrame) {
    // Non-blocking, so that the recv() at the end returns -1 at once when nothing has arrived
    // instead of hanging the test.
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // The address was bound with port 0, which lets the system pick a free one. Only this call
    // tells which, and the number goes into the page's server addresses in host byte order.
    ASSERT_EQ(::getsockname(udp, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const auto port = std::to_string(ntohs(address.sin_port));
    // gather() ends at the null candidate that closes the gathering, or after 5 seconds, and
    // reports how many candidates it saw. An exception gives "threw" and so fails the checks:
    // WebRTC must still be there and find nothing. window[0] is a fresh frame with a constructor
    // of its own.
    open({{"index.html", R"(<html><body><script>
        const post = (t) => window.braskBridge.postMessage(t);
        const gather = (win, name) => new Promise((done) => {
            const found = [];
            const end = () => done(name + ' ' + found.length);
            try {
                const pc = new win.RTCPeerConnection({ iceServers: [{ urls: 'stun:127.0.0.1:)" +
                             port + R"(' },
                    { urls: 'turn:127.0.0.1:)" +
                             port + R"(?transport=udp', username: 'u', credential: 'c' }] });
                pc.onicecandidate = (e) => e.candidate ? found.push(e.candidate.candidate) : end();
                pc.createDataChannel('x');
                pc.createOffer().then((offer) => pc.setLocalDescription(offer));
                setTimeout(end, 5000);
            } catch (e) {
                done(name + ' threw ' + e.name);
            }
        });
        const frame = document.createElement('iframe');
        document.body.appendChild(frame);
        Promise.all([gather(window, 'top'), gather(window[0], 'frame')])
            .then((all) => { all.forEach(post); post('done'); });
    </script></body></html>)"}},
         {}, wemb::apps::bridge::page_script(wemb::apps::bridge::Json::object()));
    ASSERT_TRUE(until([&] { return posted("done"); })) << ::testing::PrintToString(messages());
    EXPECT_TRUE(posted("top 0")) << ::testing::PrintToString(messages());
    EXPECT_TRUE(posted("frame 0")) << ::testing::PrintToString(messages());
    char datagram[1500];
    // Even an empty datagram would make recv() return 0, so anything but a negative result means
    // that a packet came in.
    EXPECT_LT(::recv(udp, datagram, sizeof datagram, 0), 0) << "a datagram reached the loopback server";
    ::close(udp);
}

// A TCP listener on loopback at `port` (0: any), non-blocking; -1 when the port cannot be had.
int listener(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // Lets the bind succeed while connections of an earlier run still linger on the port, which
    // matters for a fixed port such as 1.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The checks run left to right and stop at the first failure, so bind() and listen() are not
    // tried on a socket that could not be made. The descriptor is closed below only when there is
    // one.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and has to close it. The system completes connections into
    // the backlog without an accept(), so a caller may look for them much later.
    return fd;
}

// TURN over TCP and over TLS, from any frame, reaches no listener: neither the TURN server's address nor
// a port of loopback that a proxy could be at (port 1, which any process may take on the target system).
TEST_F(WindowTest, TurnOverTcpReachesNoListener) {
    const int turn = listener(0);
    ASSERT_GE(turn, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(turn, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const auto port = std::to_string(ntohs(address.sin_port));
    // Only a privileged process may listen there here; the tests usually run as one.
    const int low = listener(1);
    // The relay policy allows only candidates obtained through a TURN server, so "0" means that
    // neither the plain nor the TLS address gave one. Both name the same listener.
    open({{"index.html", R"(<html><body><script>
        const post = (t) => window.braskBridge.postMessage(t);
        const gather = (win, name) => new Promise((done) => {
            const found = [];
            const end = () => done(name + ' ' + found.length);
            try {
                const pc = new win.RTCPeerConnection({ iceTransportPolicy: 'relay', iceServers: [
                    { urls: 'turn:127.0.0.1:)" +
                             port + R"(?transport=tcp', username: 'u', credential: 'c' },
                    { urls: 'turns:127.0.0.1:)" +
                             port + R"(?transport=tcp', username: 'u', credential: 'c' }] });
                pc.onicecandidate = (e) => e.candidate ? found.push(e.candidate.candidate) : end();
                pc.createDataChannel('x');
                pc.createOffer().then((offer) => pc.setLocalDescription(offer));
                setTimeout(end, 5000);
            } catch (e) {
                done(name + ' threw ' + e.name);
            }
        });
        const frame = document.createElement('iframe');
        document.body.appendChild(frame);
        Promise.all([gather(window, 'top'), gather(window[0], 'frame')])
            .then((all) => { all.forEach(post); post('done'); });
    </script></body></html>)"}},
         {}, wemb::apps::bridge::page_script(wemb::apps::bridge::Json::object()));
    ASSERT_TRUE(until([&] { return posted("done"); })) << ::testing::PrintToString(messages());
    EXPECT_TRUE(posted("top 0")) << ::testing::PrintToString(messages());
    EXPECT_TRUE(posted("frame 0")) << ::testing::PrintToString(messages());
    for (const int fd : {turn, low}) {
        if (fd < 0)
            continue;
        // A connection made at any time during the test would still be waiting in the backlog
        // here, even if its other end has gone. With none waiting, the non-blocking accept()
        // returns -1 at once.
        const int got = ::accept(fd, nullptr, nullptr);
        EXPECT_LT(got, 0) << "a connection reached the listener "
                          << (fd == turn ? "of the TURN server" : "on port 1");
        if (got >= 0)
            ::close(got);
        ::close(fd);
    }
}

TEST_F(WindowTest, SaysOnceWhenTheEngineRunsWithoutItsSandbox) {
    open({{"index.html", "<p>app</p>"}});
    // Counts occurrences in the log kept for the whole process, so the number covers the windows
    // of earlier tests too. That is why exactly one is expected, whichever test opened the first
    // window.
    const auto said = [] {
        const auto log = testing::logged();
        std::size_t n = 0;
        for (auto at = log.find("without its own sandbox"); at != std::string::npos;
             at = log.find("without its own sandbox", at + 1))
            ++n;
        return n;
    };
    // The two cases in which the engine is expected to run without its sandbox: as root, or when
    // the environment asks for it. In all others the line must not appear at all.
    const bool off = ::geteuid() == 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    EXPECT_EQ(said(), off ? 1u : 0u) << testing::logged();
    Spec spec;
    spec.title = "Second";
    spec.package = std::make_shared<MemoryPackage>(Files{{"index.html", "<p>two</p>"}});
    bool second_closed = false;
    // A second window beside the fixture's, with callbacks of its own. It is closed and waited for
    // here, because the fixture's destructor knows nothing of it.
    auto second = window::open(
        std::move(spec), [](Out) {}, [&] { second_closed = true; });
    ASSERT_TRUE(second);
    second->close();
    ASSERT_TRUE(until([&] { return second_closed; }));
    EXPECT_EQ(said(), off ? 1u : 0u);
}

TEST_F(WindowTest, FooterButtonsReportAndShowTheirState) {
    open({{"index.html", "<p>app</p>"}}, {});
    footer_ready();
    // The text holds quotes and a tag to show that it is displayed as text and not parsed as
    // markup. No second button is given, so that one has to stay hidden.
    handle->buttons(Button{"Играть \"<b>\"", true, false}, std::nullopt);
    // Joins hidden, text, disabled and aria-busy with bars. For example, "false|b|true|false" is a
    // visible button "b" that is disabled and not busy.
    const auto state = [&](const char *id) {
        return eval(footer,
                    QStringLiteral("(() => { const b = document.getElementById('%1'); return [b.hidden, "
                                   "b.textContent, b.disabled, b.getAttribute('aria-busy')].join('|'); })()")
                        .arg(QLatin1String(id)))
            .toString()
            .toStdString();
    };
    ASSERT_TRUE(until([&] { return state("main") == "false|Играть \"<b>\"|false|false"; })) << state("main");
    EXPECT_EQ(state("secondary").substr(0, 4), "true");
    screenshot(frame, "sandbox-footer");
    eval(footer, "document.getElementById('main').click()");
    ASSERT_TRUE(until([&] { return !of<out::Button>().empty(); }));
    EXPECT_TRUE(of<out::Button>()[0].main);

    // A button with its last flag set shows "…" for its text and is disabled although its second
    // field is true. The other is disabled by that second field alone and keeps its text.
    handle->buttons(Button{"a", true, true}, Button{"b", false, false});
    ASSERT_TRUE(until([&] { return state("main") == "false|…|true|true"; })) << state("main");
    EXPECT_EQ(state("secondary"), "false|b|true|false");
    // A disabled button ignores click(), so the attribute is removed first. The point here is
    // which button the report names.
    eval(footer, "document.getElementById('secondary').removeAttribute('disabled');"
                 "document.getElementById('secondary').click()");
    ASSERT_TRUE(until([&] { return of<out::Button>().size() == 2; }));
    EXPECT_FALSE(of<out::Button>()[1].main);
}

TEST_F(WindowTest, PopupsAnswerByButtonOrEscape) {
    open({{"index.html", "<p>app</p>"}});
    // This test waits for the popup's page before asking for a popup; the test after it covers
    // asking too early.
    ASSERT_TRUE(until([&] { return eval(popup, "typeof window.showPopup").toString() == "function"; }));
    // The message holds what would break if it were pasted into a script as it stands: a newline,
    // a closing script tag, the line separator U+2028 and quotes. It has to reach the page
    // unchanged.
    handle->popup(Popup{"Заголовок",
                        "Строка\nи </script> \u2028 \"кавычки\"",
                        {{"Один", "default"}, {"Два", "cancel"}, {"Стереть", "destructive"}}});
    ASSERT_TRUE(until([&] { return popup->isVisible(); }));
    ASSERT_TRUE(until(
        [&] { return eval(popup, "document.getElementById('buttons').children.length").toInt() == 3; }));
    EXPECT_EQ(eval(popup, "document.getElementById('message').textContent").toString().toStdString(),
              "Строка\nи </script> \u2028 \"кавычки\"");
    EXPECT_EQ(eval(popup, "document.querySelector('.destructive').textContent").toString(), "Стереть");
    screenshot(frame, "sandbox-popup");
    eval(popup, "document.getElementById('buttons').children[2].click()");
    ASSERT_TRUE(until([&] { return !of<out::Popup>().empty(); }));
    // The answer is the button's position in the list as given, counted from zero: children[2] is
    // the destructive one.
    EXPECT_EQ(of<out::Popup>()[0].index, std::optional<std::uint64_t>(2));
    ASSERT_TRUE(until([&] { return !popup->isVisible(); }));

    // Escape answers with the last cancel button, or with nothing when there is none.
    for (const auto &[buttons, expected] :
         std::vector<std::pair<std::vector<PopupButton>, std::optional<std::uint64_t>>>{
             {{{"a", "cancel"}, {"b", "cancel"}}, 1}, {{}, std::nullopt}}) {
        // Earlier answers stay in outs, so the new one is recognised by the count going up by one.
        const auto before = of<out::Popup>().size();
        handle->popup(Popup{"t", "m", buttons});
        ASSERT_TRUE(until([&] { return popup->isVisible(); }));
        // The view can be visible while its page still shows the previous popup. The number of
        // buttons differs from one popup to the next here (3, then 2, then 0), so it tells when
        // the new content is in.
        ASSERT_TRUE(until([&] {
            return eval(popup, "document.getElementById('buttons').children.length").toInt() ==
                   static_cast<int>(buttons.size());
        }));
        eval(popup, "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))");
        ASSERT_TRUE(until([&] { return of<out::Popup>().size() == before + 1; }));
        EXPECT_EQ(of<out::Popup>().back().index, expected);
        ASSERT_TRUE(until([&] { return !popup->isVisible(); }));
    }
}

TEST_F(WindowTest, APopupAskedForBeforeItsPageIsShownOnceItIs) {
    open({{"index.html", "<p>app</p>"}});
    // The popup's page loads after the app's first page.
    handle->popup(Popup{"t", "early", {{"a", "default"}}});
    // The popup was asked for without waiting for showPopup, so the request has to be kept until
    // the page can take it. Its text is checked as well, since a visible but empty popup would not
    // do.
    ASSERT_TRUE(until([&] { return popup->isVisible(); }));
    ASSERT_TRUE(until(
        [&] { return eval(popup, "document.getElementById('message').textContent").toString() == "early"; }));
    eval(popup, "document.getElementById('buttons').children[0].click()");
    ASSERT_TRUE(until([&] { return !of<out::Popup>().empty(); }));
    EXPECT_EQ(of<out::Popup>()[0].index, std::optional<std::uint64_t>(0));
}

// The next window is made ahead while the engine is idle; it shares nothing with the one before.
TEST_F(WindowTest, TheNextWindowKeepsNothingOfTheLastApp) {
    // The page reports what it finds and then leaves traces under its own name. Access to storage
    // that throws leaves "refused", and the cookie's length is read after setting one, so 0 means
    // that it was not kept even within the page.
    const auto page = [](const char *name) -> Files {
        return {{"index.html", std::string(R"(<html><body><script>
            // The engine keeps no storage for the page at all: it has the bridge's.
            let stored = 'refused';
            try { stored = localStorage.getItem('x'); localStorage.setItem('x', ')") +
                                   name + R"('); } catch (e) { /* refused */ }
            document.cookie = 'c=1';
            const before = stored + ' ' + document.cookie.length + ' ' + window.injected;
            window.braskBridge.postMessage(')" +
                                   name + R"( saw ' + before);
        </script></body></html>)"}};
    };
    open(page("first"));
    ASSERT_TRUE(until([&] { return !messages().empty(); }));
    // The next window is made once the first app's page has loaded: hidden, its views on empty pages.
    ASSERT_TRUE(until([&] {
        // The window made ahead is recognised from outside: a hidden top-level widget with three
        // web views, all still on about:blank. Waiting for it means that the second open() below
        // has a ready window to use.
        for (auto *w : QApplication::topLevelWidgets()) {
            const auto views = w->findChildren<QWebEngineView *>();
            if (!w->isVisible() && views.size() == 3 &&
                std::all_of(views.begin(), views.end(), [](QWebEngineView *v) {
                    return v->url() == QUrl(QStringLiteral("about:blank"));
                }))
                return true;
        }
        return false;
    }));
    handle->close();
    ASSERT_TRUE(until([&] { return closed == 1; }));
    // Drops the first app's texts, so the list compared below can only come from the second
    // window.
    outs.clear();
    open(page("second"));
    ASSERT_TRUE(until([&] { return !messages().empty(); })) << ::testing::PrintToString(messages());
    // "yes" shows that the second app's injected script runs in its window even though the views
    // existed before the app was known.
    EXPECT_EQ(messages(), (std::vector<std::string>{"second saw refused 0 yes"}));
    handle->close();
    ASSERT_TRUE(until([&] { return closed == 2; }));
}

TEST_F(WindowTest, ReloadHidesThePopupAndTheButtonsAndLoadsTheIndexAgain) {
    open({{"index.html", "<script>window.braskBridge.postMessage('loaded')</script>"}});
    footer_ready();
    ASSERT_TRUE(until([&] { return posted("loaded"); }));
    handle->buttons(Button{"x", true, false}, Button{"y", true, false});
    // Makes sure that the button is really shown before the reload; otherwise finding it hidden
    // afterwards would prove nothing.
    ASSERT_TRUE(
        until([&] { return eval(footer, "document.getElementById('main').hidden").toBool() == false; }));
    handle->popup(Popup{"t", "m", {}});
    ASSERT_TRUE(until([&] { return popup->isVisible(); }));
    handle->reload();
    ASSERT_TRUE(until([&] {
        const auto all = messages();
        return std::count(all.begin(), all.end(), "loaded") == 2;
    }));
    // Checked without waiting, so the popup has to be hidden by the time the page has loaded for
    // the second time, not some while after.
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(
        eval(footer, "document.getElementById('main').hidden && document.getElementById('secondary').hidden")
            .toBool());
}

TEST_F(WindowTest, TheMoreButtonShowsTheMenu) {
    open({{"index.html", "<p>app</p>"}},
         {{"Скопировать ссылку", {}, 1}, {"Пожаловаться", {{"Спам", {}, 100}, {"Другое", {}, 105}}, 0}});
    footer_ready();
    // Chooses an entry of the submenu with the keyboard, as a person would.
    int step = 0;
    // The menu runs a loop of its own, in which the test body does not advance. A timer still
    // fires there, so it plays the person: it looks for an open menu every 50 ms and does one step
    // at a time.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Both menus have two entries, so step and the text of the first entry tell them apart.
        // The second entry is made active each time: first to open its submenu with Right, then to
        // choose "Другое", whose id is 105.
        if (step == 0 && menu->actions().size() == 2) {
            menu->setActiveAction(menu->actions()[1]);
            QTest::keyClick(menu, Qt::Key_Right);
            step = 1;
        } else if (step == 1 && menu->actions().size() == 2 && menu->actions()[0]->text() == "Спам") {
            menu->setActiveAction(menu->actions()[1]);
            QTest::keyClick(menu, Qt::Key_Return);
            step = 2;
        }
    });
    driver.start(50);
    eval(footer, "document.getElementById('more').click()");
    ASSERT_TRUE(until([&] { return !of<out::Menu>().empty(); }));
    EXPECT_EQ(of<out::Menu>()[0].id, 105u);

    // Dismissed: nothing is reported.
    step = 3;
    // Takes the first driver's steps off the timer, which keeps running. From here it only closes
    // whatever menu it finds.
    QObject::disconnect(&driver, nullptr, nullptr, nullptr);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            menu->close();
            step = 4;
        }
    });
    eval(footer, "document.getElementById('more').click()");
    // The menu's own loop has ended once this one runs again: a choice would have been reported in it.
    ASSERT_TRUE(until([&] { return step == 4 && !QApplication::activePopupWidget(); }));
    settle();
    // Still the one choice from the first half: opening and dismissing the menu has added none.
    EXPECT_EQ(of<out::Menu>().size(), 1u);
}

TEST_F(WindowTest, ClosesOnceAndRefusesLaterCommands) {
    open({{"index.html", "<p>app</p>"}});
    // Two ways of closing at once, by the handle and by the widget. The count must end at 1
    // whichever comes first.
    handle->close();
    frame->close();
    ASSERT_TRUE(until([&] { return closed > 0; }));
    // The close the handle posted has run by then.
    settle();
    EXPECT_EQ(closed, 1);
    // A command after the close is answered with false, which is how a caller learns that the
    // window is gone.
    EXPECT_FALSE(handle->script("1"));
    // With no handle left, the fixture's destructor skips its own close() and finds closed already
    // above zero.
    handle.reset();
}

// A page's own dialogs open none of the engine's (application-modal, each in a loop the window could be
// deleted in): the page hears them refused at once, a page looping them locks nothing, the page cannot
// hold up leaving it, and the window closes while the page still asks.
TEST_F(WindowTest, APagesDialogsAreRefusedAndLockNothing) {
    // A dialog that opens anyway is counted and shut, so that the test fails rather than hangs.
    int modal = 0;
    QTimer shut;
    QObject::connect(&shut, &QTimer::timeout, [&] {
        if (auto *w = QApplication::activeModalWidget()) {
            ++modal;
            w->close();
        }
    });
    shut.start(50);
    open({{"index.html", R"(<html><body style="margin:0">
        <input type="file" id="file" style="position:fixed;left:0;top:0;width:300px;height:300px">
        <script>
        const post = (t) => window.braskBridge.postMessage(t);
        post('alert ' + alert('Введите пароль от Wemb'));
        post('confirm ' + confirm('Выйти?'));
        post('prompt ' + prompt('Пароль', 'x'));
        const frame = document.createElement('iframe');
        document.body.appendChild(frame);
        post('frame ' + frame.contentWindow.confirm('y') + ' ' + frame.contentWindow.prompt('z'));
        let n = 0;
        for (const end = performance.now() + 500; performance.now() < end; ++n) alert(n);
        post('looped ' + (n > 1));
        const file = document.getElementById('file');
        file.onclick = () => post('file asked');
        file.onchange = () => post('file chosen');
        window.onbeforeunload = (e) => { e.preventDefault(); e.returnValue = 'stay'; return 'stay'; };
        post('ready');
        setInterval(() => { for (let i = 0; i < 50; ++i) alert(i); }, 0);
        </script></body></html>)"}});
    ASSERT_TRUE(until([&] { return posted("ready"); })) << ::testing::PrintToString(messages());
    // These are the values of a dismissed dialog, for the page and for a fresh frame in it.
    // "looped true" means that alert() returned more than once within half a second, so no call
    // waited for an answer.
    EXPECT_EQ(messages(), (std::vector<std::string>{"alert undefined", "confirm false", "prompt null",
                                                    "frame false null", "looped true", "ready"}));
    // A person's click picks no file; it also lets the page ask to stay, which a restart overrides.
    QWidget *surface = app->focusProxy() ? app->focusProxy() : app;
    // The file input covers the top left 300 by 300 pixels, so (100, 100) falls inside it. A real
    // mouse event is needed because the engine does not count a script's click() as a person's
    // action.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(until([&] { return posted("file asked"); }));
    {
        // Measures the window's thread for one second while the page calls alert() 50 times in
        // each timer turn. The scope ends the measurement before the reload, whose own work would
        // count otherwise.
        Watch watch;
        QElapsedTimer looping;
        looping.start();
        ASSERT_TRUE(until([&] { return looping.elapsed() > 1'000; }));
        std::printf("dialogs in a loop: longest UI gap %lld ms\n", static_cast<long long>(watch.longest_gap));
        EXPECT_LT(watch.longest_gap, 500);
    }
    handle->reload();
    // A second "ready" shows that the reload went through despite the page's beforeunload handler.
    ASSERT_TRUE(until([&] {
        const auto all = messages();
        return std::count(all.begin(), all.end(), "ready") == 2;
    })) << ::testing::PrintToString(messages());
    EXPECT_FALSE(posted("file chosen"));
    EXPECT_EQ(modal, 0);
    // Closed by the window manager while the page loops its dialogs.
    frame->close();
    ASSERT_TRUE(until([&] { return closed == 1; }));
    EXPECT_FALSE(handle->script("1"));
}

// A page storing blobs, which the engine keeps in the client's process: past the window's bound of the
// client's memory the window says so and closes, and what the page stored goes with it.
TEST_F(WindowTest, APageStoringBlobsIsClosedPastItsBound) {
    // Taken before the window exists, so that the check at the end can tell whether the memory
    // came back to where the test began.
    const double before = static_cast<double>(wemb_runtime::testing::heap_in_use());
    Watch watch;
    // Each turn stores four blobs of 16 MiB, 64 MiB in all. The page stops by itself after 48
    // turns, at 3 GiB, so a bound that did not work ends in a failed wait and not in endless
    // growth.
    open({{"index.html", R"(<script>
        const kept = [];
        const chunk = new Uint8Array(16 * 1024 * 1024).fill(7);
        let stored = 0;
        const more = () => {
            for (let i = 0; i < 4; ++i) {
                kept.push(new Blob([chunk]));
                stored += chunk.length;
            }
            window.braskBridge.postMessage('stored ' + Math.floor(stored / 1048576) + ' MiB');
            if (stored < 3 * 1024 * 1048576) setTimeout(more, 10);
        };
        more();
    </script>)"}});
    // The page's last text says how much it had stored; it goes into the failure messages.
    const auto stored = [&] { return messages().empty() ? std::string("nothing") : messages().back(); };
    ASSERT_TRUE(until([&] { return closed == 1; })) << stored();
    const auto grown = of<out::Overgrown>();
    ASSERT_EQ(grown.size(), 1u) << stored();
    const double bound = static_cast<double>(kWindowMemory >> 20);
    std::printf("blobs: %s, closed at %zu MiB over the start, heap grown %.0f MiB, longest UI gap %lld ms\n",
                stored().c_str(), grown[0].mib, watch.grown_mib(), static_cast<long long>(watch.longest_gap));
    EXPECT_GE(static_cast<double>(grown[0].mib), bound);
    // The window cannot close at the exact byte: blobs go on arriving until it next looks. The
    // margin of 256 MiB is four of the page's turns.
    EXPECT_LT(watch.grown_mib(), bound + 256);
    // Its blobs went with it.
    EXPECT_TRUE(until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return static_cast<double>(wemb_runtime::testing::heap_in_use()) < before + 64.0 * (1 << 20);
    })) << (static_cast<double>(wemb_runtime::testing::heap_in_use()) - before) / (1 << 20)
        << " MiB left";
}

TEST_F(WindowTest, LaysTheViewsOutByTheWindowSize) {
    open({{"index.html", "<p>app</p>"}});
    frame->resize(320, 480);
    // The footer takes 68 pixels, so a height of 480 leaves 412 for the app. The popup's view
    // covers both.
    ASSERT_TRUE(until([&] { return app->height() == 412; }));
    EXPECT_EQ(app->geometry(), QRect(0, 0, 320, 412));
    EXPECT_EQ(footer->geometry(), QRect(0, 412, 320, 68));
    EXPECT_EQ(popup->geometry(), QRect(0, 0, 320, 480));
    frame->resize(100, 100);
    settle();
    // The request for a width of 100 is held at 320, the smallest width the window takes.
    EXPECT_EQ(frame->width(), 320);
}

// The built-in app against the offline back-end.
class BuiltInApp : public WindowTest {
protected:
    void open_builtin() {
        auto spec = offline.spec();
        // The callback stores the outputs and leaves the answering to pump(). The back-end is a
        // member of this class and is destroyed before the base's destructor closes the window, so
        // a late output must need only the base's fields.
        handle = window::open(
            std::move(spec), [this](Out o) { outs.push_back(std::move(o)); }, [this] { ++closed; });
        ASSERT_TRUE(handle);
        offline.attach(*handle);
        find("Vuvurari");
    }
    // An empty text means that the button is hidden. One that cannot be pressed has " (disabled)"
    // added, so a single comparison covers both the text and the state.
    std::string main_button() {
        return eval(footer, "(() => { const b = document.getElementById('main'); return b.hidden ? '' : "
                            "b.textContent + (b.disabled ? ' (disabled)' : ''); })()")
            .toString()
            .toStdString();
    }
    std::string methods() const {
        std::string out;
        for (const auto &r : offline.requests)
            out += r.method + " ";
        return out + std::to_string(outs.size()) + " outputs";
    }
    // The text of the last chat card the page set.
    std::string card_text() const {
        // Searches from the newest request backwards, because the page sets its card again as the
        // game changes. Without any card the result is empty.
        for (auto r = offline.requests.rbegin(); r != offline.requests.rend(); ++r)
            if (r->method == "card.set")
                return r->params.value("text", "");
        return {};
    }
    void pump() {
        // Hands each output to the back-end once, with seen marking how far it got. The size is
        // read again at each step, so outputs added meanwhile are taken in the same call.
        while (seen < outs.size())
            offline.take(outs[seen++]);
    }
    // Waits for the main button to read `text`, answering the page meanwhile.
    bool shows(const char *text) {
        // The page waits for answers to its requests before it changes the button, so each pass
        // has to pump first. A plain until() on the button would wait for a change that cannot
        // come.
        return until([&] {
            pump();
            return main_button() == text;
        });
    }

    testing::OfflineHost offline;
    std::size_t seen = 0;
};

TEST_F(BuiltInApp, JoinsTheLobbyThroughTheOfflineBackEnd) {
    open_builtin();
    footer_ready();
    ASSERT_TRUE(until([&] {
        pump();
        return main_button() == "Играть";
    })) << main_button()
        << " after " << methods() << " page: "
        << eval(app, "[typeof BraskUI, typeof CrocodileGame, typeof CrocodileWords, typeof CrocodileBots, "
                     "document.readyState, document.scripts.length, typeof brask, document.title, "
                     "location.href].join()")
               .toString()
               .toStdString();
    screenshot(frame, "builtin-lobby");
    eval(footer, "document.getElementById('main').click()");
    ASSERT_TRUE(shows("Начать игру (disabled)")) << main_button();
    // Asks the back-end for every change after number 0. One press must have made exactly one
    // write, the player's own slot.
    const auto changes = offline.demo.changes("k", 0);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]["op"], "slot");
    EXPECT_EQ(changes[0]["store"], "players");
    EXPECT_EQ(changes[0]["value"]["in"], true);
    const auto &requests = offline.requests;
    const auto write = std::find_if(requests.begin(), requests.end(),
                                    [](const auto &r) { return r.method == "storage.write"; });
    ASSERT_NE(write, requests.end());
    // A UUID in its usual text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(write->params["write_id"].template get<std::string>().size(), 36u);
    EXPECT_EQ(offline.host.seq, 1);
    ASSERT_TRUE(until([&] {
        pump();
        return card_text() == "Собираем игроков · 1";
    })) << card_text();
    EXPECT_TRUE(
        std::any_of(requests.begin(), requests.end(), [](const auto &r) { return r.method == "app.ready"; }));
    screenshot(frame, "builtin-joined");
}

// Every address the page asks for, in order.
class Asked : public QWebEngineUrlRequestInterceptor {
public:
    // Only notes the address and leaves the request as it is, so the page loads just as it would
    // without an interceptor.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        urls.push_back(info.requestUrl().toString(QUrl::FullyEncoded).toStdString());
    }
    std::vector<std::string> urls;
};

TEST_F(BuiltInApp, AsksOnlyForFilesItsPackageServes) {
    Asked asked;
    open_builtin();
    // Has to come straight after the open: nothing in between runs the event loop, so the very
    // first request is still seen. The check below that the list starts with index.html depends on
    // it.
    app->page()->setUrlRequestInterceptor(&asked);
    footer_ready();
    ASSERT_TRUE(shows("Играть")) << main_button();
    // Fonts and pictures are asked for once the page is laid out and drawn.
    eval(app, "window.drawn = false; document.fonts.ready.then(() => requestAnimationFrame(() => { "
              "window.drawn = true; }))");
    ASSERT_TRUE(until([&] { return eval(app, "window.drawn").toBool(); }));
    screenshot(frame, "builtin-first-paint");
    // The interceptor is a local of this test, while the window lives on until the fixture's
    // destructor, so it has to be taken off first.
    app->page()->setUrlRequestInterceptor(nullptr);
    // Each recorded address is put to the serving function directly, with a package from a fresh
    // spec. An address the page should not have asked for shows up as a status other than 200.
    const auto files = offline.spec().package;
    ASSERT_FALSE(asked.urls.empty());
    EXPECT_EQ(package_path(asked.urls.front()), "index.html") << "the whole open was seen";
    for (const auto &url : asked.urls)
        EXPECT_EQ(serve(*files, "GET", url, {}).status, 200) << url;
    EXPECT_EQ(eval(app, "document.fonts.size").toInt(), 0);
}

// The game speaks the language its user.get answer names.
TEST_F(BuiltInApp, SpeaksTheInterfacesLanguage) {
    // The language is one value for the whole process. It is set before the window opens, and the
    // destructor puts Russian back even when an ASSERT_ leaves the test early, since the other
    // tests expect Russian texts.
    struct English {
        English() { wemb::i18n::NOW = wemb::i18n::Lang::English; }
        ~English() { wemb::i18n::NOW = wemb::i18n::Lang::Russian; }
    } english;
    open_builtin();
    footer_ready();
    ASSERT_TRUE(shows("Play")) << main_button();
    const auto page = [&] { return eval(app, "document.getElementById('app').innerText").toString(); };
    EXPECT_EQ(eval(app, "document.documentElement.lang").toString(), "en");
    // The basic Cyrillic block, U+0400 to U+04FF. Searching the whole visible text finds any
    // phrase left untranslated without listing the phrases.
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    EXPECT_FALSE(page().contains(cyrillic)) << page().toStdString();
    EXPECT_TRUE(page().contains("Crocodile")) << page().toStdString();
    EXPECT_TRUE(page().contains("2 rounds")) << page().toStdString();
    eval(footer, "document.getElementById('main').click()");
    ASSERT_TRUE(shows("Start the game (disabled)")) << main_button();
    // Waits for the player to appear in the list, because the footer's button can change before
    // the page's own content does.
    ASSERT_TRUE(until([&] { return page().contains("You"); })) << page().toStdString();
    EXPECT_TRUE(page().contains("Leave the game")) << page().toStdString();
    EXPECT_FALSE(page().contains(cyrillic)) << page().toStdString();
    // The chat card is the page's own text too.
    ASSERT_TRUE(until([&] {
        pump();
        return card_text() == "Gathering players · 1";
    })) << card_text();
    screenshot(frame, "builtin-joined-english");
}

TEST_F(BuiltInApp, StartsAgainFromASnapshotWhenLeftBehindTheHistory) {
    open_builtin();
    footer_ready();
    ASSERT_TRUE(shows("Играть")) << main_button();
    eval(footer, "document.getElementById('main').click()");
    ASSERT_TRUE(shows("Начать игру (disabled)")) << main_button();
    // Another window of the same instance writes past the kept history, and leaves the game there.
    for (int i = 0; i < 1'100; ++i) {
        // Room for the 36 characters of a UUID and the closing zero: the fixed part has 24 and the
        // counter is padded to 12. Each write thus has an id of its own.
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        ASSERT_TRUE(offline.demo.write(
            "k", wemb::apps::demo::Json{{"op", "slot.clear"}, {"store", "players"}, {"write_id", id}}));
    }
    offline.catch_up();
    // The page had joined, so seeing the first button again means that it took over the present
    // state, in which its slot is cleared, and did not stay with what it knew.
    ASSERT_TRUE(shows("Играть")) << main_button();
}

} // namespace
} // namespace wemb_apps_sandbox::window
