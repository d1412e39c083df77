// The shell's mini-app windows: opening an app from its card (one opening per card at a time), the
// offline preparation, the app window with its bridge dispatch, and the window menu's actions.
#pragma once

#include "shell/apps/live.hpp"
#include "shell/apps/plan.hpp"
#include "shell/shell.hpp"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace wemb::shell {

class AppWindow;

class Apps : public QObject {
    Q_OBJECT

public:
    explicit Apps(Shell &shell);
    ~Apps() override;
    static Apps &of(Shell &shell);

    // Opens a window of `app`; `message` is the card's message (none for an app that another app
    // opened), `chat` the chat it belongs to. A second opening with the same key while the first one is
    // being prepared is ignored.
    void open_instance(std::optional<std::int64_t> message, const std::string &app,
                       std::optional<std::string> start, std::optional<std::int64_t> chat);
    // `live`: the instance's live record; none for the offline back-end.
    void show_app(app_window::Prepared prepared, std::optional<std::int64_t> chat,
                  std::optional<std::int64_t> message, std::shared_ptr<app_window::Live> live = nullptr);

    // The sandbox window: opened with its spec and callbacks, it takes commands through the sender the
    // opener gives back (none when it could not open). Tests put a window of their own here.
    using Sender = std::function<bool(app_window::sandbox::Command)>;
    std::function<std::optional<Sender>(app_window::sandbox::Spec, app_window::sandbox::OnOut,
                                        app_window::sandbox::OnClosed)>
        open_window;
    // Asks for a live app's consent; by default the consent dialog in the main window.
    app_window::Ask ask;

    apps::demo::DemoApps &demo() { return *demo_; }
    const std::set<std::int64_t> &opening() const { return opening_; }
    std::vector<AppWindow *> windows() const;
    Shell &shell() const { return *shell_; }

    // An error notice, or a plain one, in the main window.
    void fail(const QString &text) const;
    void toast(const QString &text) const;

private:
    QPointer<Shell> shell_;
    std::shared_ptr<apps::demo::DemoApps> demo_;
    std::set<std::int64_t> opening_;
};

// What a page may ask for faster than a person can follow (toasts, clipboard writes): the first goes at
// once, later ones at most once per gap, and of those asked for meanwhile only the newest.
class Paced {
public:
    explicit Paced(std::chrono::milliseconds gap) : gap_(gap) {}
    void ask(std::function<void()> effect, store::Clock &clock, QObject *context);
    // Carries out the one waiting now.
    void flush();

private:
    std::chrono::milliseconds gap_;
    std::optional<store::Instant> last_;
    std::function<void()> waiting_;
    bool timed_ = false;
};

// One open app window: what the page asks is handled one request at a time, in order. What the page has
// sent and the window not yet handled is bounded; a request beyond the bound is refused at once.
class AppWindow : public QObject {
    Q_OBJECT

public:
    struct Setup {
        app_window::Prepared prepared;
        std::optional<std::int64_t> chat;
        std::optional<std::int64_t> message;
        std::string own_name;
        apps::bridge::Host host;
        std::shared_ptr<app_window::Live> live;
    };
    AppWindow(Apps &apps, Setup setup);

    // Takes the window's commands; a live window starts following its context.
    void attach(Apps::Sender sender);
    // What the window reports; the close ends the dispatch once the request in hand is done.
    void take(app_window::sandbox::Out out);
    void closed();

    const apps::bridge::Host &host() const { return host_; }
    const app_window::Known &known() const { return known_; }
    app_window::Follow *follow() const { return follow_; }
    const std::string &app() const { return prepared_.app; }
    bool busy() const { return busy_; }

private:
    void pump();
    void next();
    void handle(app_window::sandbox::Out out);
    void request(std::string text);
    void dispatch(std::optional<apps::bridge::Request> request);
    void deliver(const app_window::Json &message);
    void toast(std::string text);
    void event(const char *name, app_window::Json data);
    void act(const apps::bridge::Action &action);
    void storage(const apps::bridge::outcome::Storage &s);
    void live_storage(apps::bridge::outcome::Storage s);
    void answer_storage(std::uint64_t id, std::expected<app_window::Json, app_window::Refusal> result,
                        std::optional<apps::bridge::Action> changed);
    void people(const apps::bridge::outcome::People &p);
    void page(
        std::optional<std::string> cursor,
        std::function<void(std::expected<std::pair<std::vector<app_window::Json>, std::optional<std::string>>,
                                         app_window::Refusal>)>
            done);
    void names(std::uint64_t id, std::vector<std::string> ids, int pages);
    void refuse(const std::string &text);
    void card(const apps::bridge::outcome::Card &c);
    void send_card();
    void share(const apps::bridge::outcome::Share &s);
    void open_app(const apps::bridge::outcome::OpenApp &o);
    void match(const apps::bridge::outcome::Match &m);
    void popup_answer(std::optional<std::uint64_t> index);
    void chosen(std::uint32_t id);
    void restart();
    void report(const char *reason);
    void erase();
    void erased(bool done);

    QPointer<Apps> apps_;
    app_window::Prepared prepared_;
    std::optional<std::int64_t> chat_;
    std::optional<std::int64_t> message_;
    std::string own_name_;
    apps::bridge::Host host_;
    std::shared_ptr<app_window::Live> live_;
    QPointer<app_window::Follow> follow_;
    app_window::Known known_;
    Apps::Sender send_;
    std::deque<app_window::sandbox::Out> queue_;
    std::size_t held_bytes_ = 0; // of the page's texts in `queue_`
    bool busy_ = false;
    bool pumping_ = false;
    bool yielded_ = false; // a later turn goes on with the queue
    bool closed_ = false;
    bool picking_ = false;
    std::optional<store::Instant> last_card_;
    // The newest card the page set since the last one went to the store, and the requests it answers.
    struct WaitingCard {
        apps::bridge::Card card;
        std::vector<std::uint64_t> ids;
    };
    std::optional<WaitingCard> waiting_card_;
    bool card_timed_ = false;
    bool card_sent_ = false;
    Paced toasts_{std::chrono::seconds(1)};
    Paced copies_{std::chrono::milliseconds(250)};
    Paced copied_{std::chrono::seconds(1)};
};

} // namespace wemb::shell
