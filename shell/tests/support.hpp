// Fixtures of the shell's tests: a session without an account client, stores that never open a core
// (fed with change batches by the test) or that run the real chat core over the demo server, and a
// window whose root shows a shell.
#pragma once

#include "model/session.hpp"
#include "model/settings.hpp"
#include "model/store.hpp"
#include "shell/assembly/assembly.hpp"
#include "shell/calls/state.hpp"
#include "shell/shell.hpp"
#include "text/i18n.hpp"
#include "ui/testing/harness.hpp"

#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wemb_runtime {
class Runtime;
}
namespace wemb_session {
class Accounts;
}
namespace wemb_demo::state {
struct State;
}

namespace wemb::shell {

// The account the view tests' own stores are signed in as, the peer and the chat of their direct
// chat, and the demo world's study group. One place, so that no two units of a batch define them.
inline constexpr std::int64_t kMe = 7;
inline constexpr std::int64_t kPeer = 9;
inline constexpr std::int64_t kChat = 100;
inline constexpr std::int64_t kGroup = 206;

} // namespace wemb::shell

namespace wemb::shell::testing {

using Json = nlohmann::json;

// Makes `accounts` a client of the loopback account service on `port` (the session tests' stub behind
// a test server) and signs it in with the stub's password; the failure's status and text otherwise.
std::optional<std::string> sign_in_loopback(std::optional<wemb_session::Accounts> &accounts,
                                            wemb_runtime::Runtime &rt, std::uint16_t port);

// The texts are English while it lives (Russian, the program's own, again after).
struct English {
    English() { i18n::NOW = i18n::Lang::English; }
    ~English() { i18n::NOW = i18n::Lang::Russian; }
};

// Runs the event loop until the test holds, or fails after a generous hang guard; time in which the
// process was stopped (a turn of the loop that took seconds) does not count against the guard.
bool until(const std::function<bool()> &ok, std::chrono::milliseconds limit = std::chrono::seconds(60));
// Delivers the queued calls.
void settle();
// Runs f on the demo world of the store's core, under the demo server's lock; false when it did not
// run within the hang guard.
bool with_world(store::Store &store, std::function<void(wemb_demo::state::State &)> f);
// Whether the item `id` is there and visible.
bool shown(ui::testing::Harness &h, const QString &id);
// Whether the item `id` is there and takes input (a form's button that may be pressed).
bool enabled(ui::testing::Harness &h, const QString &id);
// A right click at the middle of the item `id` (false when it is not shown).
bool right_click(ui::testing::Harness &h, const QString &id);
// The texts of the window's notifications, oldest first.
QStringList toasts(ui::testing::Harness &h);
// Scrolls the flickable `scroller` so that its item `id` stands in view (for a click at its middle).
bool reveal(ui::testing::Harness &h, const QString &scroller, const QString &id);
// Opens the open group chat's menu from its header button and chooses the entry `entry`.
bool choose_group_entry(ui::testing::Harness &h, const QString &entry);
// Types `words` into the chat list's search and gives the oldest found message shown, 0 for none.
std::int64_t search_oldest(ui::testing::Harness &h, const QString &words);

// A section of a community named "s<id>", in `category` when given.
store::Section section(std::int64_t id, store::SectionKind kind,
                       std::optional<std::int64_t> category = std::nullopt);

// A batch as the core writes it: chat rows (a "draft" in `extra` goes beside the conversation), a
// connected session with features.
Json chat_row(std::int64_t id, std::string name, std::int64_t unread = 0, Json extra = Json::object());
Json connected(std::int64_t me, Json features);

// The test window's views let go of `shell` before it goes, so that no binding reads a shell being
// destroyed: the dialogs close, the root drops the shell, and the items queued for deletion go at once
// (a test runs no event loop that would delete them). Nothing for a shell without a window.
void let_go(Shell &shell);

struct Offline {
    QTemporaryDir dir;
    std::shared_ptr<store::VirtualClock> clock = std::make_shared<store::VirtualClock>();
    std::unique_ptr<session::Session> session;
    std::shared_ptr<store::Store> store;
    std::unique_ptr<Shell> shell;

    // A store whose core never opens, or opens as `opener` opens it (a core the test scripts);
    // `context` is completed with the clock.
    explicit Offline(ShellContext context = {}, bridge::Opener opener = {});
    ~Offline();
    // Applies one change batch to the store.
    void feed(const Json &batch);
};

struct Demo {
    QTemporaryDir dir;
    std::unique_ptr<session::Session> session;
    std::shared_ptr<store::Store> store;

    // `stores` as the store is made with (the network watcher is off in every case); `server` makes
    // the server the core connects to, the demo's own when empty.
    explicit Demo(store::StoreContext stores = {}, wemb_net::demo::Maker server = {});
    ~Demo();
    // Waits until the core is open and the chat list arrived.
    // Within a hang guard, which a scene of records of many megabytes may widen.
    bool ready(std::chrono::milliseconds limit = std::chrono::seconds(60));
};

// A window root that shows `shell` once set; the shell is made with this window.
struct Window {
    ui::testing::Harness harness;

    // The theme is installed in the light or the dark variant first.
    explicit Window(QSize size = {1280, 800}, bool light = false);
    QQuickWindow *window() { return &harness.window(); }
    // Shows the shell's view in the root.
    void show(Shell &shell);
};

// The real chat core over the demo server with its shell shown in a window: the test's own demo, or one
// that several windows share in turn (one per theme). `shell` stays empty when the demo did not come up;
// the window's dialogs and views go before the shell does.
struct DemoWindow {
    explicit DemoWindow(bool light = false, ShellContext context = {}, QSize size = {1280, 800});
    explicit DemoWindow(Demo &shared, bool light = false, ShellContext context = {},
                        QSize size = {1280, 800});
    ~DemoWindow();

private:
    std::unique_ptr<Demo> own_;

public:
    Demo &demo;
    Window window;
    std::unique_ptr<Shell> shell;
    ui::testing::Harness &h = window.harness;

    store::Store &store() { return *demo.store; }
    // Open dialogs of the window's stack.
    int dialogs();

private:
    void open(ShellContext context);
};

// A demo window that starts in Russian and whose language the test then switches as the settings do,
// while it runs.
struct SwitchingWindow {
    SwitchingWindow();
    // Sets the language setting; every open view follows.
    void speak(i18n::Lang language);

    settings::Global global;
    DemoWindow shown;
};

// The window's topmost dialog, none without one.
QObject *top_dialog(ui::testing::Harness &h);
// Clicks the item `id`, waiting for one that stays: a list's rows are drawn afresh as the store changes.
bool press(ui::testing::Harness &h, const QString &id);
// Opens the demo's study group, waiting for its header's menu.
bool open_group(DemoWindow &shown);

// A shared demo's window in one of the two looks the view tests take: light with Russian texts, or
// dark with English ones (the language is set before the window is made).
struct LookWindow {
    LookWindow(Demo &demo, bool light)
        : language(light ? std::nullopt : std::make_optional<English>()), shown(demo, light) {}
    std::optional<English> language;
    DemoWindow shown;
};

// A shell over a store whose core never opens (`Offline`), made with a window of its own: the test
// feeds and sets up the shell, then shows it. The shell goes before the window does.
struct OfflineWindow {
    explicit OfflineWindow(bool light = false, ShellContext context = {}, QSize size = {1280, 800},
                           bridge::Opener opener = {});

    Window window;
    Offline offline;
    Shell &shell;
    ui::testing::Harness &h = window.harness;

    store::Store &store() { return *offline.store; }
    void feed(const Json &batch) { offline.feed(batch); }
    // Shows the shell's view in the window.
    void show() { window.show(shell); }
};

// The session every shell of a test is made with: no account client, so no people entity.
std::unique_ptr<session::Session> quiet_session(const std::filesystem::path &scratch);

// A voice room state without a back-end whose room has got as far as `phase` (joining, in the room with
// its keys, or left), entered from `origin`.
voice::VoiceState voice_room(wemb::calls::room::RoomPhase phase, std::int64_t channel, QString title,
                             Place origin, bool may_speak = true, bool may_video = true);

} // namespace wemb::shell::testing
