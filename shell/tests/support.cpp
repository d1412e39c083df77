/*
 * Puts a shell together for tests, either over a store that shows only what it is fed or over the
 * real chat core with the demo server, and with or without a QML window around it. The tests drive
 * it from their own thread, so the Qt event loop turns only when a helper such as until or settle
 * runs it. Setting up goes from session to store to shell, then assemble, then the window's shell
 * property. Taking down goes the other way, and let_go first removes the view that reads the
 * shell.
 */
#include "shell/tests/support.hpp"

#include "chat-core/core.hpp"
#include "chat-core/runtime.hpp"
#include "demo/server.hpp"
#include "http/client.hpp"
#include "http/tests/server.hpp"
#include "http/tls.hpp"
#include "runtime/background.hpp"
#include "runtime/runtime.hpp"
#include "runtime/tests/wait.hpp"
#include "session/accounts.hpp"
#include "session/tests/account_service.hpp"
#include "shell/engine.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"
#include "ui/toasts.hpp"

#include <QCoreApplication>
#include <QPointF>
#include <QQuickItem>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace wemb::shell::testing {

namespace {
// The core's workers are joined once the tests have run, as the program joins them before its exit.
struct CoreJoined : ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest &) override { wemb_core::runtime::shutdown(); }
};
// The initializer runs before main, so a test program that links this code gets the listener with
// no change to its main.
[[maybe_unused]] const bool core_joined = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CoreJoined);
    return true;
}();
} // namespace

// Gives nullopt on success and otherwise the reason as text, for example "401 bad password". After
// a refused sign-in accounts still holds the new object; only a failed HTTP client leaves it
// untouched.
std::optional<std::string> sign_in_loopback(std::optional<wemb_session::Accounts> &accounts,
                                            wemb_runtime::Runtime &rt, std::uint16_t port) {
    auto made = wemb_http::ClientHttp::create(wemb_http::tls::build_config(), nullptr, nullptr);
    if (!made)
        return std::string("no HTTP client");
    accounts.emplace("https://127.0.0.1:" + std::to_string(port),
                     std::make_shared<wemb_http::ClientHttp>(std::move(*made)),
                     std::make_shared<wemb_session::testing::MemoryStore>(), wemb_session::Device{}, false);
    auto signing = accounts->sign_in("/auth/password",
                                     wemb_session::Accounts::fields({{"email", "ann"}, {"password", "pw"}}));
    auto signed_in = wemb_http::testing::run(rt.executor(), std::move(signing));
    if (!signed_in)
        return std::to_string(signed_in.error().status) + " " + signed_in.error().message;
    return std::nullopt;
}

using namespace std::chrono_literals;

// Events are handled before each check, because answers and layout changes reach this thread as
// events. The condition is called many times, so one that acts, like the click in press, is tried
// again until it succeeds. When the limit passes the result is false and nothing is asserted.
bool until(const std::function<bool()> &ok, std::chrono::milliseconds limit) {
    return wemb_runtime::testing::hold_within(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return ok();
        },
        limit, [] { QThread::msleep(5); }, 25ms);
}

// f runs on the background runtime and not on the test's thread, so the call waits for it to
// finish. It needs a store whose core is open on the demo server.
bool with_world(store::Store &store, std::function<void(wemb_demo::state::State &)> f) {
    auto server = wemb_demo::DemoServer::of(store.core->real()->demo_server());
    auto handle = wemb_runtime::background(server->with_state([f = std::move(f)](wemb_demo::state::State &s) {
        f(s);
        return 0;
    }));
    return until([&] { return handle.try_join().has_value(); });
}

bool shown(ui::testing::Harness &h, const QString &id) {
    auto *item = h.find(id);
    return item && item->isVisible();
}

bool enabled(ui::testing::Harness &h, const QString &id) {
    auto *item = h.find(id);
    return item && item->isEnabled();
}

// True means that the click was sent, not that the item took it: it goes to the window at the
// item's middle, and whatever lies on top there gets it.
bool right_click(ui::testing::Harness &h, const QString &id) {
    QQuickItem *item = h.find(id);
    if (item == nullptr || !item->isVisible())
        return false;
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&h.window(), Qt::RightButton, {}, at.toPoint());
    return true;
}

store::Section section(std::int64_t id, store::SectionKind kind, std::optional<std::int64_t> category) {
    store::Section s;
    s.id = id;
    s.kind = kind;
    s.name = QStringLiteral("s%1").arg(id);
    s.category = category;
    return s;
}

QStringList toasts(ui::testing::Harness &h) {
    QStringList out;
    if (auto *root = ui::RootItem::of(&h.window()))
        for (int i = 0; i < root->toasts()->count(); ++i)
            out << root->toasts()->text(i);
    return out;
}

// The item must already exist: a row that the list has not made yet can't be found, and the answer
// is then false.
bool reveal(ui::testing::Harness &h, const QString &scroller, const QString &id) {
    // Places are read once the content is laid out: a column still growing gives a height and a place
    // that are not yet its own. The place is taken again until the item's middle is in view.
    for (int attempt = 0; attempt < 5; ++attempt) {
        h.settle_layout();
        QQuickItem *flick = h.find(scroller);
        QQuickItem *item = h.find(id);
        auto *content = flick != nullptr ? flick->property("contentItem").value<QQuickItem *>() : nullptr;
        if (content == nullptr || item == nullptr)
            return false;
        // A list's content starts at its origin, which moves off 0 as it lays rows out around a jump.
        const double y = item->mapToItem(content, QPointF(0, 0)).y();
        const double origin = flick->property("originY").toDouble();
        const double least = origin - flick->property("topMargin").toDouble();
        // The outer max is for content shorter than the view: 100 high in a view of 200 gives
        // -100, which is raised to least. std::clamp needs a lower bound that is not above the
        // upper one.
        const double most = std::max(least, origin + flick->property("contentHeight").toDouble() +
                                                flick->property("bottomMargin").toDouble() - flick->height());
        // Aims the item's middle at the view's middle. With no margins, content of 1000 and a view
        // of 200, an item 40 high at 500 gives 500 - 80 = 420. One at 960 gives 880 and is held at
        // 800.
        flick->setProperty("contentY", std::clamp(y - (flick->height() - item->height()) / 2, least, most));
        settle();
        h.settle_layout();
        // The move may have let the list drop the row it had made: it is looked up again.
        item = h.find(id);
        flick = h.find(scroller);
        if (item == nullptr || flick == nullptr)
            continue;
        const double middle = item->mapToItem(flick, QPointF(0, item->height() / 2)).y();
        if (middle >= 0 && middle <= flick->height())
            return true;
    }
    return false;
}

bool choose_group_entry(ui::testing::Harness &h, const QString &entry) {
    if (!h.click(QStringLiteral("group-menu")))
        return false;
    if (!until([&] { return shown(h, entry); }))
        return false;
    return h.click(entry);
}

// Gives the smallest id found, since the set is sorted, or 0 when the search field is missing or
// nothing was found.
std::int64_t search_oldest(ui::testing::Harness &h, const QString &words) {
    QQuickItem *field = h.find("search-input");
    if (field == nullptr)
        return 0;
    field->forceActiveFocus();
    h.type(words);
    // The search runs as the words are typed: the results of a shorter query may show first and give
    // way to the whole query's, so the results count once they have stayed the same for a while.
    std::set<std::int64_t> last;
    int same = 0;
    until([&] {
        std::set<std::int64_t> now;
        for (auto *row : h.find_all("found-"))
            if (const std::int64_t id = row->objectName().mid(6).toLongLong(); id > 0 && row->isVisible())
                now.insert(id);
        // Counts polls that repeat the set before them: {5}, {5, 9}, {5, 9} give 0, 0, 1. An empty
        // set never counts, so a search without results lasts until's whole limit.
        same = !now.empty() && now == last ? same + 1 : 0;
        last = std::move(now);
        return same >= 10;
    });
    return last.empty() ? 0 : *last.begin();
}

QObject *top_dialog(ui::testing::Harness &h) {
    auto *root = ui::RootItem::of(&h.window());
    return root != nullptr ? root->dialogs()->top() : nullptr;
}

bool press(ui::testing::Harness &h, const QString &id) {
    return until([&] { return h.click(id); });
}

bool open_group(DemoWindow &window) {
    if (!window.shell || !until([&] { return window.store().lists.find_chat(kGroup) != nullptr; }))
        return false;
    window.shell->open_chat(kGroup);
    return until([&] { return shown(window.h, "group-menu"); });
}

// Ten rounds, because handling one event may post the next. It doesn't wait for anything that
// arrives later, such as a server's answer; until is for that.
void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    // A list applies inserts and removes at the window's next layout, a few milliseconds on.
    ui::testing::settle_windows();
}

// The draft belongs beside the conversation in the row, so it is taken out of extra before the
// rest is merged in. Merging comes last, so extra can add keys, like kind, or replace the three
// defaults.
Json chat_row(std::int64_t id, std::string name, std::int64_t unread, Json extra) {
    Json row = Json::object();
    if (extra.contains("draft")) {
        row["draft"] = extra["draft"];
        extra.erase("draft");
    }
    Json c = {{"id", std::to_string(id)}, {"name", std::move(name)}, {"unread", unread}};
    c.update(extra);
    row["conversation"] = c;
    return row;
}

Json connected(std::int64_t me, Json features) {
    return Json{{"connection",
                 {{"state", "connected"},
                  {"session",
                   {{"user_id", std::to_string(me)},
                    {"features", std::move(features)},
                    {"media_hosts", Json::array()}}}}}};
}

std::unique_ptr<session::Session> quiet_session(const std::filesystem::path &scratch) {
    store::StoreContext stores;
    stores.watch_network = false;
    return std::make_unique<session::Session>(session::Session::Setup{
        wemb::account::Server{"http://127.0.0.1:9", std::nullopt}, std::nullopt, nullptr, scratch, stores});
}

Offline::Offline(ShellContext context, bridge::Opener opener) {
    session = quiet_session(dir.path().toStdString());
    store::StoreContext stores;
    stores.clock = clock;
    stores.watch_network = false;
    // A core that never opens: the store shows what the test feeds it.
    stores.opener = opener ? std::move(opener) : [](const bridge::Source &, bridge::Done<bridge::Opened>) {};
    store = std::make_shared<store::Store>(bridge::DemoSource{dir.path().toStdString(), 1, std::nullopt},
                                           QStringLiteral("Демьян"), stores);
    context.clock = clock;
    shell = std::make_unique<Shell>(*session, store, std::nullopt, QStringList{}, std::move(context));
    assemble(*shell);
}

// Takes the shell out of its window while it is still alive, because the QML view reads it until
// the view is destroyed. A shell without a window root has nothing to undo.
void let_go(Shell &shell) {
    auto *root = ui::RootItem::of(shell.window());
    if (root == nullptr)
        return;
    root->dialogs()->close(root->dialogs()->count());
    settle();
    // processEvents does not carry out a pending deleteLater here, so those deletions are sent for
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An empty shell turns the root's Loader off, which destroys the view. A window that already
    // shows another shell keeps it.
    if (root->property("shell").value<QObject *>() == &shell)
        root->setProperty("shell", QVariant());
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Offline::~Offline() {
    if (shell)
        let_go(*shell);
    shell.reset();
    store.reset();
    session.reset();
    QCoreApplication::processEvents();
}

void Offline::feed(const Json &batch) {
    store->apply_batch(batch, store->generation);
}

Demo::Demo(store::StoreContext stores, wemb_net::demo::Maker server) {
    session = quiet_session(dir.path().toStdString() + "/scratch");
    wemb_demo::DemoOptions options;
    options.answer_delay = 100ms;
    options.read_delay = 30ms;
    // An hour is far longer than a test waits, so no delayed reply comes in and changes the lists
    // halfway.
    options.reply_delay = 1h;
    stores.watch_network = false;
    store = std::make_shared<store::Store>(
        bridge::DemoSource{dir.path().toStdString(), 1, options,
                           server ? std::move(server) : wemb_demo::DemoServer::maker()},
        QStringLiteral("Демьян"), stores);
}

Demo::~Demo() {
    if (store && store->core)
        store->core->stop();
    store.reset();
    session.reset();
    QCoreApplication::processEvents();
}

bool Demo::ready(std::chrono::milliseconds limit) {
    return until([&] { return store->ready && !store->lists.chats.empty(); }, limit);
}

Window::Window(QSize size, bool light) {
    theme::init(light, 1.0);
    shell::install(harness.engine());
    // The root starts with no shell and an idle Loader, because the window has to exist first: a
    // Shell is given it through its context. The view is made once show sets the property.
    const QByteArray root = R"(
import QtQuick
import Wemb.Ui
import Wemb.Shell
import Wemb.Shell.Layout
WindowRoot {
    id: root
    property Shell shell: null
    Loader {
        anchors.fill: parent
        active: root.shell !== null
        sourceComponent: ShellView { shell: root.shell }
    }
}
)";
    harness.load(root, {}, size);
}

void Window::show(Shell &shell) {
    harness.root()->setProperty("shell", QVariant::fromValue(&shell));
    settle();
}

DemoWindow::DemoWindow(bool light, ShellContext context, QSize size)
    : own_(std::make_unique<Demo>()), demo(*own_), window(size, light) {
    open(std::move(context));
}

DemoWindow::DemoWindow(Demo &shared, bool light, ShellContext context, QSize size)
    : demo(shared), window(size, light) {
    open(std::move(context));
}

void DemoWindow::open(ShellContext context) {
    // On failure the shell stays null, which is what callers check before using it.
    if (!demo.ready())
        return;
    context.window = window.window();
    shell =
        std::make_unique<Shell>(*demo.session, demo.store, std::nullopt, QStringList{}, std::move(context));
    assemble(*shell);
    window.show(*shell);
}

DemoWindow::~DemoWindow() {
    if (shell)
        let_go(*shell);
    shell.reset();
    settle();
}

voice::VoiceState voice_room(wemb::calls::room::RoomPhase phase, std::int64_t channel, QString title,
                             Place origin, bool may_speak, bool may_video) {
    namespace in = wemb::calls::session::input;
    using wemb::calls::room::RoomPhase;
    auto room = wemb::calls::room::Room::entering(channel, may_speak).first;
    // A room starts in Joining. Any other phase goes through the three steps to a connected call,
    // and Left then hangs up, so the state is reached through inputs and not set by hand.
    if (phase != RoomPhase::Joining) {
        room.step(in::Started{"c1"});
        room.step(in::Joined{"7:me"});
        room.step(in::Connected{});
    }
    if (phase == RoomPhase::Left)
        room.step(in::Hangup{});
    return voice::VoiceState(origin, std::move(room), std::move(title), nullptr, may_speak, may_video);
}

namespace {
ShellContext in_window(ShellContext context, QQuickWindow *window) {
    context.window = window;
    return context;
}
} // namespace

// The window comes before offline because the shell's context needs it, and destruction in reverse
// order lets ~Offline detach the shell while the window still exists. The view appears only after
// show.
OfflineWindow::OfflineWindow(bool light, ShellContext context, QSize size, bridge::Opener opener)
    : window(size, light), offline(in_window(std::move(context), window.window()), std::move(opener)),
      shell(*offline.shell) {}

namespace {
settings::Settings in_russian() {
    settings::Settings s;
    s.language = i18n::Lang::Russian;
    return s;
}
// Only the address is stored, so the settings have to outlive the shell; SwitchingWindow has
// global before shown for this.
ShellContext with_settings(settings::Global &global) {
    ShellContext context;
    context.settings = &global;
    return context;
}
} // namespace

SwitchingWindow::SwitchingWindow() : global(in_russian()), shown(false, with_settings(global)) {}

void SwitchingWindow::speak(i18n::Lang language) {
    global.change([language](settings::Settings &s) { s.language = language; });
    settle();
}

int DemoWindow::dialogs() {
    auto *root = ui::RootItem::of(window.window());
    return root ? root->dialogs()->count() : 0;
}

} // namespace wemb::shell::testing
