// Sign-out, account deletion, and wiping the account's data from this computer.

#include "model/session.hpp"

#include "base/log.hpp"
#include "chat-core/runtime.hpp"
#include "media/sealed.hpp"
#include "model/session_i18n.hpp"
#include "store/media_cache.hpp"
#include "store/store.hpp"
#include "ui-tools/colors.hpp"

#include <system_error>
#include <utility>

namespace wemb::session {

using model_text::qstr;
using wemb_session::Accounts;
using wemb_session::Json;

namespace {

Session::Task<void> delete_and_forget(Accounts accounts) {
    Json body = Json::object();
    body["confirm"] = "DELETE_MOBILE_ACCOUNT";
    auto deleting = accounts.post("/profile/delete", std::move(body));
    auto deleted = co_await std::move(deleting);
    if (!deleted)
        co_return std::unexpected(deleted.error());
    auto forgetting = accounts.forget();
    co_return co_await std::move(forgetting);
}

} // namespace

std::optional<bridge::Closing> release_account(store::Store &store) {
    // Whatever the old core still sends is for another generation now.
    ++store.generation;
    store.playing.reset();
    store.voice_loading.reset();
    store.loops.clear();
    store.loops_pending.clear();
    store.loops_failed.clear();
    store.drop_photos();
    store.core.reset();
    store.media.reset();
    wemb::sealed::forget();
    wemb::colors::forget();
    if (auto wake = std::exchange(store.wake, nullptr))
        wake->close();
    auto closing = std::exchange(store.closing, std::nullopt);
    store.notify();
    return closing;
}

void Session::sign_out() {
    const auto *ready = std::get_if<phase::Ready>(&phase_);
    if (!ready)
        return;
    auto store = ready->store;
    if (!account_) {
        // A demo session: nothing of it is on the service or kept here. The live client comes back.
        phase_ = phase::SignedOut{};
        if (demo_) {
            demo_ = false;
            accounts_ = std::move(live_accounts_);
            live_accounts_.reset();
            if (auto back = std::exchange(live_back_, nullptr))
                back();
        }
        notify();
        return;
    }
    request<void>([](Accounts accounts) { return accounts.sign_out(); },
                  [store, account = *account_](Session &self, Outcome<void> outcome) {
                      self.wipe_done(store, account, std::move(outcome));
                  });
}

bool Session::delete_account() {
    const auto *ready = std::get_if<phase::Ready>(&phase_);
    if (!ready || !account_)
        return false;
    request<void>([](Accounts accounts) { return delete_and_forget(accounts); },
                  [store = ready->store, account = *account_](Session &self, Outcome<void> outcome) {
                      self.wipe_done(store, account, std::move(outcome));
                  });
    return true;
}

void Session::wipe_done(std::shared_ptr<store::Store> store, std::string account, Outcome<void> outcome) {
    if (!outcome) {
        error_ = qstr(i18n::tr(outcome.error().message));
        return;
    }
    wipe_here(std::move(store), std::move(account));
}

void Session::wipe_here(std::shared_ptr<store::Store> store, std::string account) {
    account_.reset();
    phase_ = phase::SignedOut{};
    std::optional<bridge::Closing> closing;
    if (store)
        closing = release_account(*store);
    store.reset();

    ++wipes_[account];
    // The wipe runs to its end without the session, off this thread (the core's shutdown, the files, the
    // keyring over D-Bus); the session only learns that it is over.
    auto wiping = [](std::optional<bridge::Closing> closing, wemb::account::Server server,
                     std::string account) -> boost::asio::awaitable<bool> {
        bool removed = false;
        if (closing)
            removed = co_await wemb::bridge::destroy(std::move(*closing), account);
        if (!removed)
            wemb_base::logger("wemb::session")->error("the account's data stayed on this computer");
        if (auto cleared = server.secret("database-" + account).clear(); !cleared)
            wemb_base::logger("wemb::session")->error("{}", cleared.error());
        co_return removed;
    }(std::move(closing), server_, account);
    when_done(wemb_runtime::background(std::move(wiping)), [account, self = QPointer<Session>(this)](auto) {
        if (self)
            self->wiped(account);
    });
}

void Session::wiped(const std::string &account) {
    if (auto it = wipes_.find(account); it != wipes_.end() && --it->second == 0)
        wipes_.erase(it);
    if (!waiting_ || waiting_->user.id != account || wipes_.contains(account))
        return;
    Waiting waiting = std::move(*waiting_);
    waiting_.reset();
    if (waiting.generation != generation_)
        return;
    busy_ = false;
    open(std::move(waiting.user));
    notify();
}

} // namespace wemb::session

namespace wemb::bridge {

namespace {

// The account's files, on a blocking thread: true when the database and the outbox are gone.
bool remove_files(const std::filesystem::path &folder, const std::string &account) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(wemb::cache::folder(folder, account), ec);

    const fs::path database = wemb_store::database_path(folder, account);
    std::optional<wemb_core::chat::ChatError> error;
    if (auto destroyed = wemb_store::Store::destroy(database); !destroyed) {
        error = wemb_core::chat::ChatError::from(destroyed.error());
    } else {
        const fs::path outbox = database.parent_path() / "outbox";
        auto status = fs::symlink_status(outbox, ec);
        if (!ec && fs::exists(status)) {
            fs::remove_all(outbox, ec);
            if (ec)
                error = wemb_core::chat::ChatError(ec.message());
        }
    }
    if (error)
        wemb_base::logger("wemb::bridge")->error("{}", error->message);
    // Only an empty account folder goes; one that still holds files stays.
    fs::remove(database.parent_path(), ec);
    return !error;
}

} // namespace

boost::asio::awaitable<bool> destroy(Closing closing, std::string account) {
    // The real core is taken out and every handle of it let go here: one left would hold the database
    // open through the shutdown.
    std::optional<wemb_core::chat::ChatCore> real = closing.core ? closing.core->real() : std::nullopt;
    if (closing.core)
        closing.core->stop();
    closing.core.reset();
    bool closed = false;
    if (real) {
        auto shutting = wemb_core::chat::ChatCore::shutdown(std::move(*real));
        real.reset();
        auto shut = co_await wemb_core::runtime::spawn(std::move(shutting));
        closed = shut.value_or(false);
    }

    auto removing = [folder = closing.data_folder, account] { return remove_files(folder, account); };
    auto pool = wemb_core::runtime::pool();
    auto removed = co_await pool->run(std::move(removing));
    const bool gone = removed.value_or(false);
    co_return closed &&gone;
}

} // namespace wemb::bridge
