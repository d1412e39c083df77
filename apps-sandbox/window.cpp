#include "apps-sandbox/window.hpp"
#include "apps-sandbox/link.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace wemb_apps_sandbox::window {

namespace {

// The bytes of the process's heap in use, the engine's included: live allocations, whatever the
// allocator keeps aside.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string text_of(const QString &text) {
    return text.toStdString();
}

// Every page of the window finds window.ipc.postMessage; it raises an event on the document that the
// window's own isolated script carries over the web channel, so the page never sees the channel.
constexpr const char *kIpcScript = R"JS((function () {
    var dispatch = EventTarget.prototype.dispatchEvent;
    var post = function (text) {
        dispatch.call(document, new CustomEvent('brask-ipc', { detail: String(text) }));
    };
    Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: post }) });
})();)JS";

// The app view's top frame gets window.braskBridge instead, which the page may neither replace nor delete.
// A text the window refuses (too many of the page's are on their way) fails the post at once.
constexpr const char *kBridgeScript = R"JS((function () {
    if (window.top !== window) return;
    var dispatch = EventTarget.prototype.dispatchEvent;
    var bridge = {
        postMessage: function (message) {
            var text = new CustomEvent('brask-ipc', { detail: String(message), cancelable: true });
            if (!dispatch.call(document, text))
                throw new DOMException('Too many messages are on their way.', 'QuotaExceededError');
        },
        onmessage: null
    };
    Object.defineProperty(window, 'braskBridge', { value: bridge, writable: false, configurable: false });
})();)JS";

// The engine of this build lets only its own schemes into fetch(), and no flag of the app scheme can
// change that; XHR reads the app's files. So fetch() of an address of the app's own origin is answered
// through XHR, with the file's status, type and bytes; every other address goes to the engine's own.
constexpr const char *kFetchScript = R"JS((function () {
    var engine = window.fetch;
    if (typeof engine !== 'function') return;
    var origin = location.protocol + '//' + location.host + '/';
    var aborted = function () { return new DOMException('The user aborted a request.', 'AbortError'); };
    window.fetch = function fetch(input, init) {
        var request;
        try { request = new Request(input, init); } catch (e) { return Promise.reject(e); }
        if (request.url.indexOf(origin) !== 0) return engine.call(this, request);
        return new Promise(function (resolve, reject) {
            var signal = request.signal;
            if (signal && signal.aborted) { reject(aborted()); return; }
            var xhr = new XMLHttpRequest();
            xhr.open(request.method, request.url, true);
            xhr.responseType = 'arraybuffer';
            request.headers.forEach(function (value, name) {
                try { xhr.setRequestHeader(name, value); } catch (e) { /* a header XHR may not send */ }
            });
            xhr.onload = function () {
                var headers = new Headers();
                var type = xhr.getResponseHeader('Content-Type');
                if (type) headers.set('Content-Type', type);
                var response = new Response(xhr.response,
                    { status: xhr.status, statusText: xhr.statusText, headers: headers });
                Object.defineProperty(response, 'url', { value: request.url });
                resolve(response);
            };
            xhr.onerror = function () { reject(new TypeError('Failed to fetch')); };
            xhr.onabort = function () { reject(aborted()); };
            if (signal) signal.addEventListener('abort', function () { xhr.abort(); });
            xhr.send();
        });
    };
})();)JS";

// The engine does not ask the navigation filter before an empty document (about:blank): the page's ways
// there (its location, a refresh) are cancelled here instead, in the window's isolated world of the app
// view's top frame, where the page cannot reach.
constexpr const char *kStayScript = R"JS((function () {
    if (typeof navigation === 'undefined') return;
    navigation.addEventListener('navigate', function (event) {
        if (String(event.destination.url).indexOf('about:') === 0) event.preventDefault();
    });
})();)JS";

// In the window's isolated world, which the page cannot reach: texts raised before the channel is up wait
// for it. What is on its way to the client (raised, not yet handed on by the window, which says so) is
// bounded, so that a page cannot pile its texts up in the client's process faster than the client takes
// them; a text beyond the bounds is refused, which the page's post hears.
constexpr const char *kRelayScript = R"JS((function () {
    var kTexts = 64, kChars = 1048576;
    var texts = 0, chars = 0;
    var queue = [];
    var host = null;
    document.addEventListener('brask-ipc', function (event) {
        var text = String(event.detail);
        if (texts >= kTexts || chars + text.length > kChars) {
            event.preventDefault();
            return;
        }
        texts += 1;
        chars += text.length;
        if (host) host.post(text);
        else queue.push(text);
    }, true);
    var connect = function () {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            host = channel.objects.host;
            host.taken.connect(function (n, length) { texts -= n; chars -= length; });
            queue.forEach(function (text) { host.post(text); });
            queue = [];
        });
    };
    if (typeof qt !== 'undefined' && qt.webChannelTransport) connect();
    else document.addEventListener('DOMContentLoaded', connect);
})();)JS";

QWebEngineScript script_of(const char *name, const QString &source, QWebEngineScript::ScriptWorldId world) {
    QWebEngineScript s;
    s.setName(QString::fromLatin1(name));
    s.setSourceCode(source);
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(world);
    s.setRunsOnSubFrames(false);
    return s;
}

QString channel_source() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The texts of a page, handed on in turns of the UI thread of at most kTurn each: the engine may bring
// many in one of its own, and what the client does with each may take a while. What waits is within the
// isolated relay's bounds, which count a text until `taken` says it went on.
class Relay : public QObject {
    Q_OBJECT
public:
    explicit Relay(std::function<void(const QString &)> take, QObject *parent)
        : QObject(parent), take_(std::move(take)) {}
public Q_SLOTS:
    void post(const QString &text) {
        waiting_.push_back(text);
        if (!scheduled_)
            schedule();
    }
Q_SIGNALS:
    void taken(int texts, int chars);

private:
    static constexpr std::chrono::milliseconds kTurn{8};

    void schedule() {
        scheduled_ = true;
        QMetaObject::invokeMethod(this, &Relay::drain, Qt::QueuedConnection);
    }
    void drain() {
        scheduled_ = false;
        QElapsedTimer turn;
        turn.start();
        QPointer<Relay> alive(this);
        int texts = 0, chars = 0;
        // At least one text a turn, so that the page's texts go on however slow the client is.
        while (!waiting_.empty() && (texts == 0 || turn.elapsed() < kTurn.count())) {
            const QString text = std::move(waiting_.front());
            waiting_.pop_front();
            ++texts;
            chars += static_cast<int>(text.size());
            take_(text);
            if (!alive)
                return;
        }
        if (!waiting_.empty())
            schedule();
        Q_EMIT taken(texts, chars);
    }

    std::function<void(const QString &)> take_;
    std::deque<QString> waiting_;
    bool scheduled_ = false;
};

// The header by which the Gate tells the file server what type a request's destination needs.
const QByteArray kNeeded = QByteArrayLiteral("X-Brask-Needs-Type");

// A reply's body, read from the bytes that the package and the server share: however many requests of
// a page are open at once, none holds a copy of its file.
class Body : public QIODevice {
public:
    Body(std::vector<Piece> pieces, QObject *parent) : QIODevice(parent), pieces_(std::move(pieces)) {
        for (const auto &piece : pieces_)
            size_ += static_cast<qint64>(piece.size);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return size_; }

protected:
    qint64 readData(char *data, qint64 most) override {
        qint64 done = 0;
        qint64 skip = pos();
        for (const auto &piece : pieces_) {
            const auto length = static_cast<qint64>(piece.size);
            if (skip >= length) {
                skip -= length;
                continue;
            }
            const auto n = std::min(length - skip, most - done);
            std::memcpy(data + done, piece.view().data() + skip, static_cast<std::size_t>(n));
            done += n;
            skip = 0;
            if (done == most)
                break;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::vector<Piece> pieces_;
    qint64 size_ = 0;
};

class Files : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // The app's files and options; until then every request fails.
    void serve_app(std::shared_ptr<const Package> package, Options options) {
        server_.emplace(std::move(package), std::move(options));
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override {
        if (!server_) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto response = server_->serve(job->requestMethod().toStdString(),
                                       text_of(job->requestUrl().toString(QUrl::FullyEncoded)));
        // A script or a style sheet of another type is refused, as nosniff would have it.
        const auto needed = job->requestHeaders().value(kNeeded);
        if (response.status == 200 && !needed.isEmpty() &&
            !QByteArray::fromStdString(response.headers.front().second).startsWith(needed)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (response.status == 403) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        if (response.status != 200) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The engine's scheme replies carry only the type and its character set (text is UTF-8, whatever
        // a page declares); this engine takes no other header of them. The policy reaches every page
        // through the meta element that serve puts in front of it, what nosniff would refuse is refused
        // above, and the profile's cache is in memory only, gone with the window.
        job->reply(QByteArray::fromStdString(response.headers.front().second),
                   new Body(std::move(response.body), job));
    }

private:
    std::optional<Server> server_;
};

// The type a request's destination needs of its file, as nosniff would have the engine check it.
std::optional<std::string_view> needed_type(QWebEngineUrlRequestInfo::ResourceType type) {
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeSharedWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker:
        return "text/javascript";
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
        return "text/css";
    default:
        return std::nullopt;
    }
}

// Only the app scheme and the page's own data: and blob: addresses load; the engine asks for nothing
// else. A file of the app loads as a script or a style sheet only when it is one.
class Gate : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        const auto url = info.requestUrl();
        const auto scheme = url.scheme();
        if (scheme == QLatin1String("data") || scheme == QLatin1String("blob"))
            return;
        if (scheme != qt(kScheme)) {
            info.block(true);
            return;
        }
        // The file server refuses the file when it is not of the type; blocking the app scheme's
        // requests here leaves them unanswered in this engine.
        if (const auto needed = needed_type(info.resourceType()))
            info.setHttpHeader(kNeeded, QByteArray(needed->data(), static_cast<qsizetype>(needed->size())));
    }
};

using Accept = std::function<bool(const QUrl &url, bool main_frame)>;

class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile *profile, Accept accept, QObject *parent)
        : QWebEnginePage(profile, parent), accept_(std::move(accept)) {
        // Permissions are denied without asking: the engine would otherwise wait for an answer.
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, Feature feature) {
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        auto *s = settings();
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool main_frame) override {
        return accept_(url, main_frame);
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

    // The engine's own dialogs are application-modal and run a loop of their own, in which the window
    // may be closed and deleted under them; and they would speak for the client in its look. A page's
    // dialogs are refused at once, as in a frame that may not show any; leaving the page stays the
    // user's choice, which the page cannot hold up.
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &text) override { return text == leaving(); }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override {
        return false;
    }
    // The same for picking files: apps have no files of the user's.
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override {
        return {};
    }

private:
    // The engine asks the leave-page question through the confirm, in its own words.
    static QString leaving() {
        return QCoreApplication::translate(
            "QWebEnginePage",
            "Are you sure you want to leave this page? Changes that you made may not be saved.");
    }

    Accept accept_;
};

class Frame : public QWidget {
public:
    std::function<void()> resized, closing;

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        if (resized)
            resized();
    }
    void closeEvent(QCloseEvent *event) override {
        event->ignore();
        if (closing)
            closing();
    }
};

void fill(QMenu &menu, const std::vector<MenuItem> &items) {
    for (const auto &item : items) {
        if (!item.children.empty()) {
            fill(*menu.addMenu(qt(item.label)), item.children);
        } else {
            menu.addAction(qt(item.label))->setData(QVariant::fromValue(item.id));
        }
    }
}

// A wheel turn or key press that the engine would take as a zoom.
bool zooms(const QEvent *event) {
    const auto type = event->type();
    if (type == QEvent::Wheel)
        return static_cast<const QWheelEvent *>(event)->modifiers().testFlag(Qt::ControlModifier);
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (!key->modifiers().testFlag(Qt::ControlModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Equal:
    case Qt::Key_0:
        return true;
    default:
        return false;
    }
}

class Controller : public QObject {
public:
    Controller() : link_(std::make_shared<Link>()) {}

    ~Controller() override {
        qApp->removeEventFilter(this);
        delete frame_;
        delete profile_;
    }

    // Everything of a window but its app, hidden: a profile of its own, the three views with their
    // scripts and channels; for a spare, their engine processes started on empty pages.
    bool prepare(bool warm) {
        const auto source = channel_source();
        if (source.isEmpty())
            return false;
        frame_ = new Frame;
        frame_->setMinimumSize(320, 480);
        frame_->resize(440, 760);
        frame_->resized = [this] { lay_out(); };
        frame_->closing = [this] { closing(); };
        // Off the record: nothing the page stores outlives the window.
        profile_ = new QWebEngineProfile(this);
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        profile_->setSpellCheckEnabled(false);
        profile_->setUrlRequestInterceptor(new Gate(profile_));
        // No storage of the engine's own: apps keep theirs through the bridge. IndexedDB, cache storage,
        // the engine's local storage in a frame of the page and cookies all ask this filter, which
        // refuses, so none of them can fill the client's process (an off-the-record profile keeps them
        // in memory).
        profile_->cookieStore()->setCookieFilter(
            [](const QWebEngineCookieStore::FilterRequest &) { return false; });
        connect(profile_, &QWebEngineProfile::downloadRequested, profile_,
                [](QWebEngineDownloadRequest *download) { download->cancel(); });
        files_ = new Files(profile_);
        profile_->installUrlSchemeHandler(QByteArray::fromStdString(std::string(kScheme)), files_);

        const auto index = qt(index_url());
        app_ = view([this, index](const QUrl &url, bool main_frame) {
            if (!main_frame)
                return false;
            // Before its app the view shows only the empty page its process started with.
            if (!started_)
                return url == QUrl(QStringLiteral("about:blank"));
            const bool before = options_.navigated->exchange(true);
            return !before && url.toString(QUrl::FullyEncoded).startsWith(index);
        });
        const auto own_pages = [](const QUrl &url, bool) {
            const auto scheme = url.scheme();
            return scheme == QLatin1String("about") || scheme == QLatin1String("data");
        };
        footer_ = view(own_pages);
        popup_ = view(own_pages);

        auto *app_page = static_cast<Page *>(app_->page());
        app_page->scripts().insert(
            script_of("bridge", QString::fromLatin1(kBridgeScript), QWebEngineScript::MainWorld));
        app_page->scripts().insert(
            script_of("fetch", QString::fromLatin1(kFetchScript), QWebEngineScript::MainWorld));
        app_page->scripts().insert(
            script_of("stay", QString::fromLatin1(kStayScript), QWebEngineScript::ApplicationWorld));
        channel(app_page, source, [this, app_page](const QString &text) {
            // Only the app's own pages may speak to the host.
            const auto url = app_page->url();
            if (url.scheme() == qt(kScheme) && url.host() == QLatin1String("localhost") && on_out_)
                on_out_(out::Message{text_of(text)});
        });
        connect(app_page, &QWebEnginePage::loadFinished, this, [this, app_page] {
            if (!started_ || app_page->url().scheme() != qt(kScheme) || !std::exchange(first_load_, false))
                return;
            // The popup's page waits for the app's, so that the two do not share the start.
            popup_asked_ = true;
            popup_->setHtml(qt(popup_page(spec_.colours)), QUrl(QStringLiteral("about:blank")));
            if (loaded_)
                loaded_();
        });

        auto *footer_web = static_cast<Page *>(footer_->page());
        footer_web->scripts().insert(
            script_of("ipc", QString::fromLatin1(kIpcScript), QWebEngineScript::MainWorld));
        channel(footer_web, source, [this](const QString &text) {
            if (!on_out_)
                return;
            if (text == QLatin1String("main"))
                on_out_(out::Button{true});
            else if (text == QLatin1String("secondary"))
                on_out_(out::Button{false});
            else if (text == QLatin1String("more"))
                Handle(link_).post(command::Menu{});
        });

        auto *popup_web = static_cast<Page *>(popup_->page());
        popup_web->setBackgroundColor(Qt::transparent);
        connect(popup_web, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (!ok || !popup_asked_ || popup_page_ready_)
                return;
            popup_page_ready_ = true;
            if (auto waiting = std::exchange(waiting_popup_, std::nullopt))
                show_popup(*waiting);
        });
        popup_web->scripts().insert(
            script_of("ipc", QString::fromLatin1(kIpcScript), QWebEngineScript::MainWorld));
        channel(popup_web, source, [this](const QString &text) {
            const auto answer = popup_answer(text_of(text));
            if (!answer || !on_out_)
                return;
            Handle(link_).post(command::Script{});
            on_out_(out::Popup{*answer});
        });
        popup_->hide();
        if (warm)
            for (auto *v : {app_, footer_, popup_})
                v->setUrl(QUrl(QStringLiteral("about:blank")));
        lay_out();
        return true;
    }

    // Gives the prepared window its app and shows it; `loaded` is called once its first page has
    // loaded, `gone` once it has closed.
    Handle start(Spec spec, OnOut on_out, OnClosed on_closed, std::function<void()> loaded,
                 std::function<void()> gone) {
        spec_ = std::move(spec);
        on_out_ = std::move(on_out);
        on_closed_ = std::move(on_closed);
        loaded_ = std::move(loaded);
        gone_ = std::move(gone);
        frame_->setWindowTitle(qt(spec_.title));
        profile_->setHttpAcceptLanguage(qt(spec_.language));
        options_.script = spec_.script;
        files_->serve_app(spec_.package, options_);
        const QColor background(spec_.background[0], spec_.background[1], spec_.background[2]);
        app_->page()->setBackgroundColor(background);
        footer_->page()->setBackgroundColor(background);
        started_ = true;
        app_->setUrl(QUrl(qt(index_url())));
        footer_->setHtml(qt(footer_page(spec_.colours)), QUrl(QStringLiteral("about:blank")));
        {
            std::lock_guard lock(link_->mutex);
            link_->target = this;
            link_->handle = [this](Command c) { handle(std::move(c)); };
        }
        qApp->installEventFilter(this);
        lay_out();
        frame_->show();
        heap_at_start_ = heap_in_use();
        memory_look_ = new QTimer(this);
        connect(memory_look_, &QTimer::timeout, this, &Controller::look_at_memory);
        memory_look_->start(kMemoryLookMs);
        return Handle(link_);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        const auto type = event->type();
        if (!app_ || !watched->isWidgetType())
            return false;
        const QWidget *in = nullptr;
        for (auto *w = static_cast<QWidget *>(watched); w && !in; w = w->parentWidget())
            if (w == app_ || w == footer_ || w == popup_)
                in = w;
        if (!in)
            return false;
        // The window's pages keep their size: no zoom by the wheel or the keys.
        if (zooms(event))
            return true;
        if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress) && in == app_)
            on_out_(out::Input{});
        return false;
    }

private:
    QWebEngineView *view(Accept accept) {
        auto *v = new QWebEngineView(frame_);
        v->setPage(new Page(profile_, std::move(accept), v));
        v->setContextMenuPolicy(Qt::NoContextMenu);
        return v;
    }

    void channel(QWebEnginePage *page, const QString &source, std::function<void(const QString &)> take) {
        auto *web_channel = new QWebChannel(page);
        web_channel->registerObject(QStringLiteral("host"), new Relay(std::move(take), web_channel));
        page->setWebChannel(web_channel, QWebEngineScript::ApplicationWorld);
        page->scripts().insert(script_of("relay",
                                         source + QLatin1Char('\n') + QString::fromLatin1(kRelayScript),
                                         QWebEngineScript::ApplicationWorld));
    }

    void lay_out() {
        if (closed_)
            return;
        const auto l = window::lay_out(frame_->width(), frame_->height());
        const auto place = [](QWidget *w, const Rect &r) {
            w->setGeometry(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                           static_cast<int>(r.height));
        };
        place(app_, l.app);
        place(footer_, l.footer);
        place(popup_, l.popup);
        popup_->raise();
    }

    void handle(Command command) {
        if (closed_)
            return;
        std::visit(
            [this](auto &c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, command::Script>) {
                    if (!c.text.empty()) {
                        app_->page()->runJavaScript(qt(c.text));
                    } else {
                        popup_->hide();
                        app_->setFocus();
                    }
                } else if constexpr (std::is_same_v<T, command::Buttons>) {
                    footer_->page()->runJavaScript(qt(script_for(c.main, c.secondary)));
                } else if constexpr (std::is_same_v<T, command::Reload>) {
                    popup_->hide();
                    waiting_popup_.reset();
                    footer_->page()->runJavaScript(qt(script_for(std::nullopt, std::nullopt)));
                    options_.navigated->store(false);
                    app_->setUrl(QUrl(qt(index_url())));
                } else if constexpr (std::is_same_v<T, command::Menu>) {
                    if (const auto id = pop_menu())
                        on_out_(out::Menu{*id});
                } else if constexpr (std::is_same_v<T, command::Popup>) {
                    if (popup_page_ready_)
                        show_popup(c.popup);
                    else
                        waiting_popup_ = std::move(c.popup);
                } else {
                    closing();
                }
            },
            command);
    }

    void show_popup(const Popup &p) {
        popup_->page()->runJavaScript(qt(popup_script(p)));
        popup_->show();
        popup_->raise();
        popup_->setFocus();
    }

    std::optional<std::uint32_t> pop_menu() {
        QMenu menu(frame_);
        fill(menu, spec_.menu);
        frame_->activateWindow();
        QPointer<Controller> alive(this);
        const auto *chosen = menu.exec(QCursor::pos());
        if (!alive || closed_ || !chosen)
            return std::nullopt;
        const auto id = chosen->data().value<std::uint32_t>();
        return id > 0 ? std::optional<std::uint32_t>(id) : std::nullopt;
    }

    // A window whose engine grew the client past its bound is closed, which lets its storage go.
    void look_at_memory() {
        const std::size_t now = heap_in_use();
        if (closed_)
            return;
        if (now <= heap_at_start_ + kWindowMemory) {
            // Past half its bound a page that stores as fast as it can crosses the rest between two
            // looks: it is looked at more often.
            memory_look_->setInterval(now > heap_at_start_ + kWindowMemory / 2 ? kMemoryLookNearMs
                                                                               : kMemoryLookMs);
            return;
        }
        if (on_out_)
            on_out_(out::Overgrown{(now - heap_at_start_) >> 20});
        closing();
    }

    void closing() {
        if (closed_)
            return;
        closed_ = true;
        {
            std::lock_guard lock(link_->mutex);
            link_->target = nullptr;
            link_->handle = nullptr;
        }
        frame_->hide();
        if (auto closed = std::exchange(on_closed_, nullptr))
            closed();
        if (auto gone = std::exchange(gone_, nullptr))
            gone();
        deleteLater();
    }

    Spec spec_;
    OnOut on_out_;
    OnClosed on_closed_;
    std::shared_ptr<Link> link_;
    Options options_;
    Frame *frame_ = nullptr;
    QWebEngineProfile *profile_ = nullptr;
    QWebEngineView *app_ = nullptr;
    QWebEngineView *footer_ = nullptr;
    QWebEngineView *popup_ = nullptr;
    Files *files_ = nullptr;
    std::function<void()> loaded_, gone_;
    bool started_ = false;
    bool first_load_ = true;
    bool popup_asked_ = false;
    bool popup_page_ready_ = false;
    std::optional<Popup> waiting_popup_;
    bool closed_ = false;
    std::size_t heap_at_start_ = 0;
    QTimer *memory_look_ = nullptr;
};

// The next window, prepared while the engine is idle so that opening an app only gives it its files;
// dropped a while after the last app closed.
Controller *spare = nullptr;
bool preparing = false;
int open_windows = 0;
constexpr int kSpareAfterLoadMs = 300;
constexpr int kSpareKeptMs = 120'000;

void drop_spare() {
    delete std::exchange(spare, nullptr);
}

QTimer &spare_expiry() {
    static QTimer *timer = [] {
        auto *t = new QTimer(qApp);
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, [] {
            if (open_windows == 0)
                drop_spare();
        });
        // While the application's loop still runs: at its destruction the views can no longer go.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, drop_spare);
        return t;
    }();
    return *timer;
}

void prepare_spare() {
    if (spare || preparing)
        return;
    preparing = true;
    QTimer::singleShot(kSpareAfterLoadMs, qApp, [] {
        preparing = false;
        if (spare)
            return;
        auto *next = new Controller;
        if (next->prepare(true))
            spare = next;
        else
            delete next;
    });
}

} // namespace

} // namespace wemb_apps_sandbox::window

// The program loads this library when its first app opens: the web engine's libraries and its start
// cost nothing until then. The scheme is registered here, before the first of the engine's objects.
extern "C" __attribute__((visibility("default"))) void
wemb_apps_engine_open(wemb_apps_sandbox::window::Opening *opening) {
    using namespace wemb_apps_sandbox;
    using namespace wemb_apps_sandbox::window;
    static const bool registered = [] {
        // Linked into the program, the engine makes the OpenGL context it shares with its views as the
        // application starts; loaded later it must be asked to, or its first view fails without one.
        QtWebEngineQuick::initialize();
        QWebEngineUrlScheme scheme(QByteArray::fromStdString(std::string(kScheme)));
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Local: no page of another scheme may load the app's files; local access: the app's own pages may.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                        QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
    auto *controller = std::exchange(spare, nullptr);
    if (!controller) {
        controller = new Controller;
        if (!controller->prepare(false)) {
            delete controller;
            return;
        }
    }
    spare_expiry().stop();
    ++open_windows;
    opening->handle = controller->start(std::move(opening->spec), std::move(opening->on_out),
                                        std::move(opening->on_closed), prepare_spare, [] {
                                            if (--open_windows == 0)
                                                spare_expiry().start(kSpareKeptMs);
                                        });
}

#include "window.moc"
