#pragma once

// The account signed in on this computer, as the user interface sees it: restoring the saved session,
// sign-in, registration and reset, opening the account's local data, sign-out, deletion and wiping.

#include "model/session_async.hpp"
#include "model/session_store.hpp"
#include "net/demo.hpp"
#include "runtime/background.hpp"
#include "session/account.hpp"
#include "session/accounts.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace wemb::apps::live {
class LiveApps;
}

namespace wemb::session {

enum class LetterKind { SignUp = 0, Reset = 1 };

// The e-mail code sent last, for the registration or reset under way.
struct Letter {
    std::string state;
    std::chrono::steady_clock::time_point sent;
    QString email;
    LetterKind kind = LetterKind::SignUp;
};

namespace phase {
struct Restoring {};
struct Failed {
    QString text;
};
struct SignedOut {};
struct Ready {
    std::shared_ptr<store::Store> store;
};
} // namespace phase
using Phase = std::variant<phase::Restoring, phase::Failed, phase::SignedOut, phase::Ready>;

class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(PhaseKind phase READ phase_kind NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error_text NOTIFY changed)
    Q_PROPERTY(bool demo READ demo NOTIFY changed)

public:
    enum class PhaseKind { Restoring, Failed, SignedOut, Ready };
    Q_ENUM(PhaseKind)

    template <class T> using Outcome = std::expected<T, wemb_session::ApiError>;
    template <class T> using Task = boost::asio::awaitable<Outcome<T>>;

    struct Setup {
        wemb::account::Server server;
        // None: no request ever starts (a demo launch).
        std::optional<wemb_session::Accounts> accounts;
        std::shared_ptr<wemb::apps::live::LiveApps> apps;
        // The process's demo scratch folder.
        std::filesystem::path scratch;
        // What each store of this session is made with (its clock, how it opens its core, ...).
        store::StoreContext stores;
        // Shown from the start: why there is no account-service client.
        std::optional<QString> error{};
        // Called when the demo of a demo launch ends and the live client comes back, which then needs
        // what the launch did not start for it.
        std::function<void()> live_back{};
        // Makes the demo server of a demo store.
        wemb_net::demo::Maker demo{};
    };

    // Starts restoring the saved session at once.
    explicit Session(Setup setup, QObject *parent = nullptr);
    ~Session() override;

    // Read by the app root, the sign-in screens and the shell.
    const Phase &phase() const { return phase_; }
    PhaseKind phase_kind() const { return static_cast<PhaseKind>(phase_.index()); }
    QString failure() const;
    // The store of the Ready phase.
    store::Store *store() const;
    bool busy() const { return busy_; }
    const std::optional<QString> &error() const { return error_; }
    QString error_text() const { return error_.value_or(QString()); }
    const std::optional<Letter> &letter() const { return letter_; }
    bool demo() const { return demo_; }
    const std::shared_ptr<wemb::apps::live::LiveApps> &apps() const { return apps_; }
    const std::optional<wemb_session::Accounts> &accounts() const { return accounts_; }
    const std::optional<std::string> &account() const { return account_; }
    const wemb::account::Server &server() const { return server_; }
    std::uint64_t generation() const { return generation_; }
    int revision() const { return revision_; }

    Q_INVOKABLE void restore();
    Q_INVOKABLE void sign_in(const QString &email, const QString &password);
    Q_INVOKABLE void sign_up(const QString &name, const QString &email, const QString &password);
    Q_INVOKABLE void confirm_sign_up(const QString &code);
    Q_INVOKABLE void reset(const QString &email);
    Q_INVOKABLE void confirm_reset(const QString &code, const QString &password);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void sign_out();
    // False when no account is signed in.
    Q_INVOKABLE bool delete_account();
    // A session over the demo world: no account-service client, the scratch folder, a demo store.
    Q_INVOKABLE void enter_demo();

    // The generic request: work runs on the background runtime with a copy of the client; done runs on
    // this entity with its outcome, only while no newer request or cancel came in between.
    template <class T>
    void request(std::function<Task<T>(wemb_session::Accounts)> work,
                 std::function<void(Session &, Outcome<T>)> done);

    // Opens the account's local data: busy until the phase is Ready, or Failed.
    void enter(wemb_session::User user);

Q_SIGNALS:
    void changed();

private:
    void notify();
    void signed_in(Outcome<wemb_session::User> outcome);
    void letter_sent(LetterKind kind, QString email, Outcome<std::string> outcome);
    void restored(Outcome<std::optional<wemb_session::User>> outcome);
    void wipe_done(std::shared_ptr<store::Store> store, std::string account, Outcome<void> outcome);
    void wipe_here(std::shared_ptr<store::Store> store, std::string account);
    void wiped(const std::string &account);
    // Reads or makes the account's key off this thread, then enters Ready (or Failed).
    void open(wemb_session::User user);
    void ready(const wemb_session::User &user, std::filesystem::path folder, wemb_store::Key key);
    void fail(const std::string &detail);

    wemb::account::Server server_;
    std::function<void()> live_back_;
    std::optional<wemb_session::Accounts> accounts_;
    std::shared_ptr<wemb::apps::live::LiveApps> apps_;
    std::optional<std::string> account_;
    std::filesystem::path scratch_;
    Phase phase_ = phase::Restoring{};
    std::optional<QString> error_;
    std::optional<Letter> letter_;
    std::uint64_t generation_ = 0;
    bool demo_ = false;
    bool busy_ = false;

    store::StoreContext stores_;
    wemb_net::demo::Maker demo_server_;
    // The live client while a demo session runs; it comes back when the demo ends.
    std::optional<wemb_session::Accounts> live_accounts_;
    // Wipes still running, by account: an enter of such an account waits for them.
    std::map<std::string, int> wipes_;
    // A sign-in waiting for a wipe of its account, with the generation it belongs to.
    struct Waiting {
        wemb_session::User user;
        std::uint64_t generation;
    };
    std::optional<Waiting> waiting_;
    int revision_ = 0;
};

template <class T>
void Session::request(std::function<Task<T>(wemb_session::Accounts)> work,
                      std::function<void(Session &, Outcome<T>)> done) {
    if (!accounts_)
        return;
    const std::uint64_t g = ++generation_;
    busy_ = true;
    error_.reset();
    notify();
    auto task = work(*accounts_);
    auto handle = wemb_runtime::background(std::move(task));
    when_done(std::move(handle), [self = QPointer<Session>(this), g, done = std::move(done)](auto outcome) {
        if (!self || self->generation_ != g)
            return;
        self->busy_ = false;
        if (!outcome)
            self->error_ = QString::fromStdString(outcome.error().what);
        else
            done(*self, std::move(*outcome));
        self->notify();
    });
}

} // namespace wemb::session
