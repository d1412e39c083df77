/*
 * Sends account requests to the live service or the demo data and turns the replies into results
 * or updates of the entity. Most operations go through ask(), which ties the request to the
 * returned Pending, lets a reader interpret the reply, and then resolves the handle. Readers that
 * change the entity store the new record and call notify() before the caller's continuation runs.
 * load() bypasses ask() and is guarded by the entity itself, so no handle has to be kept for it.
 */
#include "model/people.hpp"

#include "base/base64.hpp"
#include "base/overloaded.hpp"
#include "base/percent.hpp"
#include "model/session.hpp"
#include "model/session_async.hpp"
#include "model/session_i18n.hpp"
#include "runtime/background.hpp"

namespace wemb::people {

using model_text::qstr;
using wemb_session::ApiError;

namespace {

ApiError failed_call() {
    return ApiError::make(0, std::string(i18n::tr("Не удалось выполнить запрос.")));
}

// One synchronous answer of the demo data under its lock.
Backend::Outcome answer_locked(DemoData &data, const std::string &path, const std::optional<Json> &body) {
    // The lock comes before the look at poisoned, since both the flag and the data are shared by
    // every holder of the same DemoData.
    std::lock_guard lock(data.mutex);
    if (data.poisoned)
        return std::unexpected(failed_call());
    try {
        return data.demo.answer(path, body);
    } catch (...) {
        // An exception may leave the demo data half changed, so this and every later call on it
        // answers with the general failure.
        data.poisoned = true;
        return std::unexpected(failed_call());
    }
}

Json body_of(std::initializer_list<std::pair<const char *, Json>> members) {
    Json body = Json::object();
    // Members are assigned one by one, so a repeated key would keep its last value.
    for (const auto &[key, value] : members)
        body[key] = value;
    return body;
}

std::string utf8(const QString &s) {
    return s.toStdString();
}

} // namespace

// The demo check comes first, so a demo session never reaches the accounts. Each call for a demo
// session makes new data; only copies of one Backend share their changes.
std::optional<Backend> Backend::for_session(const session::Session &session) {
    if (session.demo())
        return Backend::demo();
    if (const auto &accounts = session.accounts())
        return Backend::live(*accounts);
    return std::nullopt;
}

void Backend::call(std::string path, std::optional<Json> body, QPointer<QObject> guard,
                   std::function<void(Outcome)> done) const {
    std::visit(wemb_base::Overloaded{
                   [&](const Live &live) {
                       // The method has to be chosen before body is moved into the request. An
                       // empty JSON object still counts as a body and makes a POST.
                       auto method = body ? wemb_http::Method::Post : wemb_http::Method::Get;
                       auto request = live.accounts.authenticated(method, std::move(path), std::move(body));
                       auto handle = wemb_runtime::background(std::move(request));
                       session::when_done(std::move(handle), [guard, done = std::move(done)](auto outcome) {
                           // Checked when the reply arrives, not when the request is sent: the
                           // receiver may have gone in between.
                           if (guard.isNull())
                               return;
                           // Two layers of failure: here the background work gave no outcome at
                           // all; otherwise the inner value, itself a reply or an ApiError, is
                           // passed on as it is.
                           if (!outcome)
                               done(std::unexpected(failed_call()));
                           else
                               done(std::move(*outcome));
                       });
                   },
                   [&](const Demo &demo) {
                       // The answer comes at the next turn, as a live one would, so that dropping the
                       // operation's handle first leaves the data as it was.
                       session::post_to_ui([guard, data = demo.data, path = std::move(path),
                                            body = std::move(body), done = std::move(done)] {
                           // The check precedes answer_locked(), which is where the demo data
                           // would change, so a dropped operation has no effect on it.
                           if (guard.isNull())
                               return;
                           done(answer_locked(*data, path, body));
                       });
                   },
               },
               value_);
}

People::People(Backend backend, QObject *parent) : QObject(parent), backend_(std::move(backend)) {}

// The revision is raised before the signal, so a slot that reads it sees the new number.
void People::notify() {
    ++revision_;
    Q_EMIT changed();
}

// GCC 12 warns falsely that the unset payload of an empty optional, expected or variant is read once
// it is moved inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <class T, class Read> Pending<T> People::ask(std::string path, std::optional<Json> body, Read read) {
    // The guard is the Pending's heap-held state, not the entity. Moving the handle to the caller
    // leaves that object where it is, so the guard stays valid until the handle is destroyed or
    // overwritten.
    Pending<T> pending;
    auto resolver = pending.resolver();
    QPointer<People> self(this);
    backend_.call(std::move(path), std::move(body), resolver.guard(),
                  [resolver, self, read = std::move(read)](Backend::Outcome outcome) {
                      // Without a handle the reply is not even read, which is what keeps the
                      // entity unchanged.
                      if (!resolver.alive())
                          return;
                      if (!outcome) {
                          resolver.resolve(std::unexpected(qstr(i18n::tr(outcome.error().message))));
                          return;
                      }
                      // None: the reply was for an entity that is gone.
                      std::optional<typename Pending<T>::Outcome> result = read(self.data(), *outcome);
                      // read() may emit changed(), and a slot may drop the handle; resolve()
                      // therefore looks at the guard again. By now the entity holds the new data,
                      // so the continuation can use it.
                      if (result)
                          resolver.resolve(std::move(*result));
                  });
    return pending;
}
#pragma GCC diagnostic pop

// The earlier error is cleared without a signal; observers hear of it with the notify() at the
// end. Records from an earlier load stay in place until both replies have come.
void People::load() {
    error_.reset();
    QPointer<People> self(this);
    QPointer<QObject> guard(this);
    backend_.call("/account", std::nullopt, guard, [self](Backend::Outcome first) {
        if (!self)
            return;
        // The second request is sent even when the first failed, so the error is settled in one
        // place.
        self->backend_.call(
            "/friends", std::nullopt, QPointer<QObject>(self.data()), [self, first](Backend::Outcome second) {
                if (!self)
                    return;
                // Both records are replaced together or neither is. If both calls failed, the
                // error of the first is shown.
                if (first && second) {
                    self->account_ = AccountInfo::read(*first);
                    self->friends_ = Friendship::read(*second);
                } else {
                    self->error_ = qstr(i18n::tr(!first ? first.error().message : second.error().message));
                }
                self->notify();
            });
    });
}

using Done = std::optional<std::expected<void, QString>>;

// A reply without a readable account record keeps the old one, yet the operation still succeeds
// and observers are notified.
Done People::took_account(People *self, const Json &reply) {
    if (!self)
        return std::nullopt;
    if (auto info = AccountInfo::read(reply))
        self->account_ = std::move(*info);
    self->notify();
    return std::expected<void, QString>();
}

// The reply replaces the whole friendship record rather than being merged into it, so a list
// missing from the reply becomes empty.
Done People::took_friends(People *self, const Json &reply) {
    if (!self)
        return std::nullopt;
    self->friends_ = Friendship::read(reply);
    self->notify();
    return std::expected<void, QString>();
}

Pending<void> People::rename(const QString &name) {
    return ask<void>("/account/name", body_of({{"name", utf8(name)}}), &People::took_account);
}

// Leaves the entity untouched. The returned text is the state that confirm_email() sends back with
// the code; the account record is updated by that second call.
Pending<QString> People::change_email(const QString &email, const QString &password) {
    return ask<QString>("/account/email", body_of({{"email", utf8(email)}, {"password", utf8(password)}}),
                        [](People *, const Json &reply) -> std::optional<std::expected<QString, QString>> {
                            auto state = wemb_session::text(reply, "state");
                            // Without a state the change could not be confirmed, so a missing or
                            // empty one is reported as a failure.
                            if (!state || state->empty())
                                return std::unexpected(qstr(i18n::tr("Некорректный ответ сервера.")));
                            return qstr(*state);
                        });
}

Pending<void> People::confirm_email(const QString &state, const QString &code) {
    return ask<void>("/account/email/confirm", body_of({{"state", utf8(state)}, {"code", utf8(code)}}),
                     &People::took_account);
}

// Any successful reply counts as success; its content is ignored and nothing in the entity
// changes.
Pending<void> People::change_password(const QString &current, const QString &next) {
    return ask<void>("/account/password",
                     body_of({{"current_password", utf8(current)}, {"new_password", utf8(next)}}),
                     [](People *, const Json &) -> Done { return std::expected<void, QString>(); });
}

Pending<QString> People::export_data() {
    return ask<QString>("/profile/export", std::nullopt,
                        [](People *, const Json &reply) -> std::optional<std::expected<QString, QString>> {
                            // A reply without "data", or one that is not an object, gives the text
                            // "null" instead of a failure.
                            auto it = reply.find("data");
                            const Json data = it == reply.end() ? Json(nullptr) : *it;
                            // Indented by two spaces. The replace handler puts a substitute
                            // character for invalid UTF-8, where the default would throw.
                            return qstr(data.dump(2, ' ', false, Json::error_handler_t::replace));
                        });
}

namespace {
std::optional<std::expected<QList<Device>, QString>> read_devices(People *, const Json &reply) {
    return people::devices(reply);
}
} // namespace

Pending<QList<Device>> People::devices() {
    return ask<QList<Device>>("/account/sessions", std::nullopt, &read_devices);
}

// With an id, that one session is named in the request; without one, the body is {"others": true}.
// The reply is read as a device list, as in devices(), and is handed to the caller without being
// stored here.
Pending<QList<Device>> People::end_sessions(std::optional<QString> session_id) {
    Json body = session_id ? body_of({{"session_id", utf8(*session_id)}}) : body_of({{"others", true}});
    return ask<QList<Device>>("/account/sessions/revoke", std::move(body), &read_devices);
}

// No picture sends an explicit JSON null in "image". The view is built with the array's size, so
// zero bytes inside the picture do not cut it short.
Pending<void> People::set_photo(std::optional<QByteArray> picture) {
    Json image = nullptr;
    if (picture)
        image = wemb_base::base64::encode(std::string_view(picture->constData(), picture->size()));
    return ask<void>("/profile/avatar", body_of({{"image", std::move(image)}}),
                     [](People *, const Json &) -> Done { return std::expected<void, QString>(); });
}

// All friend actions share this path and differ in the "action" member. Each successful reply is
// taken as the complete new friendship record.
Pending<void> People::change(Json body) {
    return ask<void>("/friends", std::move(body), &People::took_friends);
}

Pending<void> People::add_friend(const QString &text) {
    return change(body_of({{"action", "add"}, {"code", utf8(handle(text))}}));
}

Pending<void> People::accept(const QString &id) {
    return change(body_of({{"action", "accept"}, {"id", utf8(id)}}));
}

Pending<void> People::remove(const QString &id) {
    return change(body_of({{"action", "remove"}, {"id", utf8(id)}}));
}

// The name goes through handle() first, so "@Anna" is sent as "anna", the same form
// check_username() asks about.
Pending<void> People::set_username(const QString &name) {
    return change(body_of({{"action", "username"}, {"username", utf8(handle(name))}}));
}

std::string People::encode_name(const QString &name) {
    std::string out;
    // The predicate answers true for bytes to be escaped, so "a-b" becomes "a%2Db". Testing
    // explicit ASCII ranges keeps the result independent of the locale.
    wemb_base::percent::append_encoded(out, name.toStdString(), [](unsigned char c) {
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    });
    return out;
}

Pending<Check> People::check_username(const QString &name) {
    return ask<Check>("/username/check?name=" + encode_name(handle(name)), std::nullopt,
                      [](People *, const Json &reply) -> std::optional<std::expected<Check, QString>> {
                          Check check;
                          check.message = qstr(wemb_session::text(reply, "message").value_or(std::string()));
                          auto status = wemb_session::text(reply, "status");
                          // A missing or unknown status falls through to Invalid and keeps the
                          // message. Unchanged replaces the whole value to drop the message, which
                          // matters because Check compares both members.
                          if (status == "available")
                              check.kind = Check::Kind::Available;
                          else if (status == "taken")
                              check.kind = Check::Kind::Taken;
                          else if (status == "unchanged")
                              check = Check{Check::Kind::Unchanged, QString()};
                          else
                              check.kind = Check::Kind::Invalid;
                          return check;
                      });
}

} // namespace wemb::people
