#pragma once

// The signed-in account's own data on the account service (account record, friends, devices) and the
// operations that change it, over the live service or the demo people data.

#include "model/demo_people.hpp"
#include "model/people_records.hpp"
#include "session/accounts.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace wemb::session {
class Session;
}

namespace wemb::people {

// The demo data behind its lock. A holder that failed while holding it leaves it unusable.
struct DemoData {
    std::mutex mutex;
    bool poisoned = false;
    Demo demo;
};

// Where the requests go: a choice of two shared handles, fixed when the entity is made.
class Backend {
public:
    struct Live {
        wemb_session::Accounts accounts;
    };
    struct Demo {
        std::shared_ptr<DemoData> data;
    };

    static Backend live(wemb_session::Accounts accounts) { return Backend(Live{std::move(accounts)}); }
    static Backend demo(std::shared_ptr<DemoData> data) { return Backend(Demo{std::move(data)}); }
    // Fresh demo data.
    static Backend demo() { return demo(std::make_shared<DemoData>()); }
    // The back-end a session's shell uses: the demo data in a demo session, the session's client when
    // it has one, otherwise none.
    static std::optional<Backend> for_session(const session::Session &session);

    using Outcome = std::expected<Json, wemb_session::ApiError>;

    // One request: GET of path without a body, POST with it. done runs later on the UI thread with the
    // reply, unless guard is gone by then.
    void call(std::string path, std::optional<Json> body, QPointer<QObject> guard,
              std::function<void(Outcome)> done) const;

    const std::variant<Live, Demo> &value() const { return value_; }

private:
    explicit Backend(std::variant<Live, Demo> value) : value_(std::move(value)) {}
    std::variant<Live, Demo> value_;
};

// The outcome of a user-name check.
struct Check {
    enum class Kind { Unchanged, Available, Taken, Invalid };
    Kind kind = Kind::Invalid;
    QString message; // empty for Unchanged
    bool operator==(const Check &) const = default;
};

// The handle of one running operation. Its outcome (the result or a failure text for the user) is
// delivered on the UI thread; dropping the handle drops the outcome, and the entity is then not updated.
template <class T> class Pending {
public:
    using Outcome = std::expected<T, QString>;

    Pending() : state_(std::make_unique<State>()) {}
    Pending(Pending &&) noexcept = default;
    Pending &operator=(Pending &&) noexcept = default;

    // fn runs once with the outcome: at once when it is there already, else when it arrives.
    void then(std::function<void(Outcome)> fn) {
        if (state_->outcome) {
            auto outcome = std::move(*state_->outcome);
            state_->outcome.reset();
            fn(std::move(outcome));
            return;
        }
        state_->next = std::move(fn);
    }
    bool ready() const { return state_->outcome.has_value(); }
    // The outcome once it is there (and no then() took it).
    const std::optional<Outcome> &outcome() const { return state_->outcome; }

    // The resolving side, for the entity.
    class Resolver {
    public:
        explicit Resolver(QPointer<QObject> guard) : guard_(std::move(guard)) {}
        bool alive() const { return !guard_.isNull(); }
        QPointer<QObject> guard() const { return guard_; }
        void resolve(Outcome outcome) const {
            if (auto *state = static_cast<State *>(guard_.data()))
                state->resolve(std::move(outcome));
        }

    private:
        QPointer<QObject> guard_;
    };
    Resolver resolver() const { return Resolver(QPointer<QObject>(state_.get())); }

private:
    struct State : QObject {
        std::optional<Outcome> outcome;
        std::function<void(Outcome)> next;
        void resolve(Outcome o) {
            if (next) {
                auto fn = std::move(next);
                next = nullptr;
                fn(std::move(o));
            } else {
                outcome = std::move(o);
            }
        }
    };
    std::unique_ptr<State> state_;
};

class People : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QString error READ error_text NOTIFY changed)

public:
    // Made by the shell for a session; the shell starts load() at once.
    explicit People(Backend backend, QObject *parent = nullptr);

    const Backend &backend() const { return backend_; }
    const std::optional<Friendship> &friends() const { return friends_; }
    const std::optional<AccountInfo> &account() const { return account_; }
    const std::optional<QString> &error() const { return error_; }
    QString error_text() const { return error_.value_or(QString()); }
    int revision() const { return revision_; }

    // GET "/account", then GET "/friends"; both replies or the first failure land on the entity.
    Q_INVOKABLE void load();

    Pending<void> rename(const QString &name);
    Pending<QString> change_email(const QString &email, const QString &password);
    Pending<void> confirm_email(const QString &state, const QString &code);
    Pending<void> change_password(const QString &current, const QString &next);
    Pending<QString> export_data();
    Pending<QList<Device>> devices();
    Pending<QList<Device>> end_sessions(std::optional<QString> session_id);
    Pending<void> set_photo(std::optional<QByteArray> picture);
    Pending<void> change(Json body);
    Pending<void> add_friend(const QString &text);
    Pending<void> accept(const QString &id);
    Pending<void> remove(const QString &id);
    // Sets the user name (an empty one removes it).
    Pending<void> set_username(const QString &name);
    Pending<Check> check_username(const QString &name);

    // The user name's form in the check's query: letters, digits and "_" as they are, every other byte
    // of its UTF-8 as %XX.
    static std::string encode_name(const QString &name);

Q_SIGNALS:
    void changed();

private:
    template <class T, class Read> Pending<T> ask(std::string path, std::optional<Json> body, Read read);
    // The readings of replies that change the entity; none when the entity is gone.
    static std::optional<std::expected<void, QString>> took_account(People *self, const Json &reply);
    static std::optional<std::expected<void, QString>> took_friends(People *self, const Json &reply);
    void notify();

    Backend backend_;
    std::optional<Friendship> friends_;
    std::optional<AccountInfo> account_;
    std::optional<QString> error_;
    int revision_ = 0;
};

} // namespace wemb::people
