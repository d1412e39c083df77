/*
 * Takes an account from a saved session or a sign-in form to an open store, or starts the demo
 * instead. Network steps go through request(), which runs them in the background and hands the
 * outcome back here; a user obtained that way passes through enter() and open(), where prepare()
 * gets the folder and key, and ready() builds the store. Each started request, open, cancel or
 * demo entry raises generation_, and a callback holding an older number returns without effect.
 * State is changed first and shown by a notify() afterwards.
 */
#include "model/session.hpp"

#include "base/files.hpp"
#include "base/hex.hpp"
#include "base/log.hpp"
#include "model/session_i18n.hpp"
#include "store/media_cache.hpp"
#include "store/store.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <system_error>

namespace wemb::session {

using model_text::qstr;
using wemb_session::Accounts;
using wemb_session::ApiError;
using wemb_session::Json;
using wemb_session::User;

namespace {

// A stored database key: 64 hexadecimal digits in either case, two per byte in byte order.
std::optional<wemb_store::Key> parse_key(const std::string &text) {
    // Checked before decoding, so that the bytes fit the fixed array they are copied into.
    if (text.size() != 2 * wemb_store::Key::size)
        return std::nullopt;
    auto bytes = wemb_base::hex::decode(text);
    if (!bytes)
        return std::nullopt;
    std::array<std::uint8_t, wemb_store::Key::size> raw{};
    std::copy(bytes->begin(), bytes->end(), raw.begin());
    wemb_store::Key key(raw);
    // Both plain copies of the key are wiped once the Key is built; the caller wipes the text it
    // passed.
    wemb_store::wipe(raw.data(), raw.size());
    wemb_store::wipe(bytes->data(), bytes->size());
    return key;
}

// The registration's and the reset's first step: the state token of the mailed code.
Session::Task<std::string> letter_state(Accounts accounts, std::string path, Json body) {
    // The parameters are taken by value because the coroutine starts later, when the caller's own
    // variables may be gone.
    auto asking = accounts.request(wemb_http::Method::Post, std::move(path), std::move(body), std::nullopt);
    auto reply = co_await std::move(asking);
    if (!reply)
        co_return std::unexpected(reply.error());
    auto state = wemb_session::text(*reply, "state");
    if (!state)
        co_return std::unexpected(ApiError::make(502, "Некорректный ответ сервера."));
    co_return std::move(*state);
}

std::string utf8(const QString &s) {
    return s.toStdString();
}

} // namespace

Session::Session(Setup setup, QObject *parent)
    : QObject(parent), server_(std::move(setup.server)), live_back_(std::move(setup.live_back)),
      accounts_(std::move(setup.accounts)), apps_(std::move(setup.apps)), scratch_(std::move(setup.scratch)),
      error_(std::move(setup.error)), stores_(std::move(setup.stores)), demo_server_(std::move(setup.demo)) {
    // Without a client the request returns at once: the phase stays Restoring and the error given
    // in the setup is kept. With one, the request clears that error.
    restore();
}

Session::~Session() = default;

QString Session::failure() const {
    if (const auto *failed = std::get_if<phase::Failed>(&phase_))
        return failed->text;
    return QString();
}

store::Store *Session::store() const {
    // The pointer is borrowed from the Ready phase; it is null in the other phases, and a caller
    // must not count on it after the phase changes.
    if (const auto *ready = std::get_if<phase::Ready>(&phase_))
        return ready->store.get();
    return nullptr;
}

void Session::notify() {
    // Raised before the signal, so that slots reading revision already see the new number.
    ++revision_;
    Q_EMIT changed();
}

void Session::restore() {
    // Set ahead of the request, whose own notify() then shows it.
    phase_ = phase::Restoring{};
    request<std::optional<User>>([](Accounts accounts) { return accounts.restore(); },
                                 [](Session &self, auto outcome) { self.restored(std::move(outcome)); });
}

void Session::restored(Outcome<std::optional<User>> outcome) {
    // Three results: an error fails the phase, a user goes on to the local data, and an empty
    // value means that no session was saved. The notify() comes from request() after this returns.
    if (!outcome)
        phase_ = phase::Failed{qstr(i18n::tr(outcome.error().message))};
    else if (*outcome)
        enter(std::move(**outcome));
    else
        phase_ = phase::SignedOut{};
}

void Session::sign_in(const QString &email, const QString &password) {
    // The fields are built here and captured by value, as the work outlives the referenced
    // arguments.
    Json fields = Accounts::fields({{"email", utf8(email)}, {"password", utf8(password)}});
    request<User>([fields](Accounts accounts) { return accounts.sign_in("/auth/password", fields); },
                  [](Session &self, auto outcome) { self.signed_in(std::move(outcome)); });
}

void Session::sign_up(const QString &name, const QString &email, const QString &password) {
    Json body =
        Accounts::fields({{"name", utf8(name)}, {"email", utf8(email)}, {"password", utf8(password)}});
    // Registration takes two requests: this one yields the state token kept in letter_, and
    // confirm_sign_up sends that token back with the mailed code.
    request<std::string>([body](Accounts accounts) { return letter_state(accounts, "/auth/register", body); },
                         [email](Session &self, auto outcome) {
                             self.letter_sent(LetterKind::SignUp, email, std::move(outcome));
                         });
}

void Session::reset(const QString &email) {
    Json body = Accounts::fields({{"email", utf8(email)}});
    request<std::string>([body](Accounts accounts) { return letter_state(accounts, "/auth/reset", body); },
                         [email](Session &self, auto outcome) {
                             self.letter_sent(LetterKind::Reset, email, std::move(outcome));
                         });
}

void Session::confirm_sign_up(const QString &code) {
    // Without a letter there is no state token to confirm, so nothing is sent.
    if (!letter_)
        return;
    Json fields = Accounts::fields({{"state", letter_->state}, {"code", utf8(code)}});
    request<User>([fields](Accounts accounts) { return accounts.sign_in("/auth/register/confirm", fields); },
                  [](Session &self, auto outcome) { self.signed_in(std::move(outcome)); });
}

void Session::confirm_reset(const QString &code, const QString &password) {
    if (!letter_)
        return;
    Json fields =
        Accounts::fields({{"state", letter_->state}, {"code", utf8(code)}, {"password", utf8(password)}});
    request<User>([fields](Accounts accounts) { return accounts.sign_in("/auth/reset/confirm", fields); },
                  [](Session &self, auto outcome) { self.signed_in(std::move(outcome)); });
}

void Session::signed_in(Outcome<User> outcome) {
    // A refusal leaves letter_ in place, so a mistyped code can be entered again without a new
    // letter.
    if (!outcome) {
        error_ = qstr(i18n::tr(outcome.error().message));
        return;
    }
    enter(std::move(*outcome));
}

void Session::letter_sent(LetterKind kind, QString email, Outcome<std::string> outcome) {
    // On failure an earlier letter, if there is one, stays usable; on success the new one replaces
    // it.
    if (!outcome) {
        error_ = qstr(i18n::tr(outcome.error().message));
        return;
    }
    letter_ = Letter{std::move(*outcome), stores_.clock->now(), std::move(email), kind};
}

void Session::cancel() {
    // Work already running is not stopped; its callback finds a different generation and drops the
    // outcome. That callback will not clear busy_ either, so it is cleared here.
    ++generation_;
    busy_ = false;
    error_.reset();
    letter_.reset();
    notify();
}

void Session::enter(User user) {
    letter_.reset();
    if (!accounts_)
        return;
    // A wipe of this account still deletes its files and key: opening them now would lose the new ones.
    if (wipes_.contains(user.id)) {
        // The request that led here has already cleared busy_, so it is set again for the wait.
        // The generation is stored to tell later whether this sign-in is still the current one.
        busy_ = true;
        waiting_ = Waiting{std::move(user), generation_};
        return;
    }
    open(std::move(user));
}

namespace {

// What an entry needs from this computer: the data folder and the account's key.
struct Prepared {
    std::filesystem::path folder;
    wemb_store::Key key;
};

// The data folder, and the key the keyring holds for the account; a key that is missing or of the wrong
// form is replaced by a new one, and what the old key wrote goes, but only once the new key is stored.
// Blocking (the keyring over D-Bus, files): on the background runtime.
std::expected<Prepared, std::string> prepare(const wemb::account::Server &server,
                                             const std::string &account) {
    auto folder = server.folder();
    if (!folder)
        return std::unexpected(folder.error());
    if (auto made = wemb_base::files::make_private_folder(*folder); !made)
        return std::unexpected(made.error().message());

    const auto entry = server.secret("database-" + account);
    auto stored = entry.get();
    // A keyring that cannot be read is not taken for a missing key: going on would replace the key
    // and delete a database that is still readable with the old one.
    if (!stored)
        return std::unexpected(stored.error());
    std::optional<wemb_store::Key> key;
    if (*stored) {
        key = parse_key(**stored);
        wemb_store::wipe((*stored)->data(), (*stored)->size());
    }
    // Reached both when nothing is stored and when the stored text does not parse.
    if (!key) {
        auto made_key = wemb_store::Key::generate();
        if (!made_key)
            return std::unexpected(made_key.error().message());
        std::string digits = wemb_base::hex::encode(std::span<const std::uint8_t>(made_key->bytes()));
        auto written = entry.set(digits);
        // Wiped before the result is looked at, so the digits are cleared on failure too.
        wemb_store::wipe(digits.data(), digits.size());
        if (!written)
            return std::unexpected(written.error());
        // With an error code remove_all does not throw for a file system error, and ec is not
        // examined: a leftover cache does not stop the entry.
        std::error_code ec;
        std::filesystem::remove_all(wemb::cache::folder(*folder, account), ec);
        auto destroyed = wemb_store::Store::destroy(wemb_store::database_path(*folder, account));
        if (!destroyed)
            return std::unexpected(destroyed.error().message());
        key = std::move(*made_key);
    }
    return Prepared{std::move(*folder), std::move(*key)};
}

// The by-value parameters live in the coroutine's frame, where the references given to prepare()
// stay valid. The body runs when the background runtime resumes it, not at the call, which keeps
// the blocking work off the caller's thread.
boost::asio::awaitable<std::expected<Prepared, std::string>> preparing(wemb::account::Server server,
                                                                       std::string account) {
    co_return prepare(server, account);
}

} // namespace

void Session::open(User user) {
    // The keyring and the files are touched off this thread; the phase changes when they are done,
    // unless a newer request, a cancel or the demo came in between.
    const std::uint64_t g = ++generation_;
    busy_ = true;
    // Copies user.id before the user is moved into the callback below.
    auto work = preparing(server_, user.id);
    when_done(wemb_runtime::background(std::move(work)),
              [self = QPointer<Session>(this), g, user = std::move(user)](auto outcome) {
                  if (!self || self->generation_ != g)
                      return;
                  self->busy_ = false;
                  // Two layers can fail: the outer outcome is the background task itself, the
                  // inner one is what prepare() returned. Both end in the Failed phase.
                  if (!outcome)
                      self->fail(outcome.error().what);
                  else if (!*outcome)
                      self->fail(outcome->error());
                  else
                      self->ready(user, std::move((*outcome)->folder), std::move((*outcome)->key));
                  self->notify();
              });
}

void Session::ready(const User &user, std::filesystem::path folder, wemb_store::Key key) {
    if (!accounts_)
        return;
    // Set here and not at sign-in, so account() names an account only after its folder and key
    // were obtained.
    account_ = user.id;
    const std::uint8_t custom_server = server_.server_name ? 1 : 0;
    bridge::AccountSource source{std::move(folder), user.id, *accounts_, std::move(key), custom_server};
    phase_ = phase::Ready{
        std::make_shared<store::Store>(std::move(source), QString::fromStdString(user.full_name), stores_)};
}

void Session::fail(const std::string &detail) {
    // The detail goes to the log alone; the user sees a fixed, translated text. The caller clears
    // busy_ and notifies.
    wemb_base::logger("wemb::session")->error("{}", detail);
    phase_ = phase::Failed{qstr(i18n::tr("Не удалось открыть данные на этом компьютере."))};
}

void Session::enter_demo() {
    if (std::holds_alternative<phase::Ready>(phase_))
        return;
    // Drops the outcome of a restore, sign-in or open still under way, which could otherwise
    // replace the demo's phase.
    ++generation_;
    busy_ = false;
    error_.reset();
    letter_.reset();
    // The check keeps an empty client from overwriting one already put aside.
    if (accounts_)
        live_accounts_ = std::move(accounts_);
    // A moved-from optional still holds a value, so it has to be reset; request(), enter() and
    // ready() take the empty state as the sign to do nothing.
    accounts_.reset();
    demo_ = true;
    bridge::DemoSource source;
    source.folder = scratch_;
    source.make = demo_server_;
    phase_ =
        phase::Ready{std::make_shared<store::Store>(std::move(source), qstr(i18n::tr("Демьян")), stores_)};
    notify();
}

} // namespace wemb::session
