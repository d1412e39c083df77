#pragma once

// The session's tests: the real account-service client over the loopback HTTPS service, the real
// credential store over a private keyring, and stores that open the real chat core on a real database.

#include "base/hex.hpp"
#include "chat-core/runtime.hpp"
#include "demo/server.hpp"
#include "http/tests/server.hpp"
#include "http/tls.hpp"
#include "model/session.hpp"
#include "model/session_store.hpp"
#include "model/tests/session_support.hpp"
#include "session/tests/account_service.hpp"
#include "session/tests/keyring.hpp"
#include "store/media_cache.hpp"
#include "store/tests/support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/detached.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

namespace wemb::model_testing {

namespace fs = std::filesystem;
using wemb_http::testing::Reply;
using wemb_http::testing::Seen;
using wemb_session::Accounts;
using wemb_session::Json;

// What the session says when the account service does not answer.
inline const std::string kNoReply = "Нет ответа от сервера. Проверьте соединение и повторите попытку.";

// The account service with the registration, reset and deletion steps besides sign-in.
struct SessionService {
    wemb_session::testing::AccountService accounts;
    std::mutex mutex;
    // The state token that registration and reset answer with; none: a reply without one.
    std::optional<Json> state = Json("st-1");
    std::chrono::milliseconds letter_delay{0};
    std::optional<Reply> deletion; // the answer to "/profile/delete"; none: success
    std::optional<Reply> logout;   // the answer to "/auth/logout"; none: success
    bool offline = false;          // every request fails with a broken-off reply

    Reply handle(const Seen &s) {
        {
            std::lock_guard lock(mutex);
            if (offline)
                return Reply{200, "{}", {}, Reply::Mode::BreakOff};
            auto body = Json::parse(s.body.empty() ? "{}" : s.body, nullptr, false);
            if (s.target == "/auth/register" || s.target == "/auth/reset") {
                Json reply = Json::object();
                if (state)
                    reply["state"] = *state;
                return Reply{200, reply.dump(), letter_delay};
            }
            if (s.target == "/auth/logout" && logout)
                return *logout;
            if (s.target == "/profile/delete" && deletion && s.authorization == "Bearer " + accounts.access)
                return *deletion;
            if (s.target == "/auth/register/confirm" || s.target == "/auth/reset/confirm") {
                if (body.value("code", "") != "123456")
                    return Reply{400, R"({"message":"Неверный код."})"};
            }
        }
        if (s.target == "/auth/register/confirm" || s.target == "/auth/reset/confirm") {
            std::lock_guard lock(accounts.mutex);
            return accounts.issue(true);
        }
        if (s.target == "/profile/delete") {
            std::lock_guard lock(accounts.mutex);
            if (s.authorization != "Bearer " + accounts.access)
                return Reply{401, R"({"message":"unauthorised"})"};
            return Reply{200, "{}"};
        }
        return accounts.handle(s);
    }
};

// How the session's stores open their cores here: an account's core is a demo core over the account's
// real database file, with its key, and is handed back for the wipe as a live account's would be. Demo
// stores open as in the program.
struct Openings {
    // The account sources opened, in order (UI thread only).
    std::vector<bridge::AccountSource> accounts;

    bridge::Opener opener() {
        return [this](const bridge::Source &source, bridge::Done<bridge::Opened> done) {
            const auto *account = std::get_if<bridge::AccountSource>(&source);
            if (!account) {
                bridge::default_opener()(source, std::move(done));
                return;
            }
            accounts.push_back(*account);
            auto wake = std::make_shared<bridge::Wake>();
            auto frames = std::make_shared<bridge::Frames>();
            auto signal = std::make_shared<bridge::Signal>(wake, frames);
            auto config = bridge::config(account->data_folder, account->account, account->key, account->flag);
            wemb_demo::DemoOptions options;
            options.reply_delay = std::chrono::hours(1);
            auto body = [](wemb_core::chat::ChatConfig config, std::shared_ptr<wemb_demo::DemoServer> server,
                           std::shared_ptr<bridge::Signal> signal, std::shared_ptr<bridge::Wake> wake,
                           std::shared_ptr<bridge::Frames> frames, bridge::AccountSource account,
                           bridge::Done<bridge::Opened> done) -> boost::asio::awaitable<void> {
                auto opened = co_await wemb_core::chat::ChatCore::open_with_demo(std::move(config), server,
                                                                                 signal, nullptr, nullptr);
                if (!opened) {
                    done(std::unexpected(QString::fromStdString(opened.error().message)));
                    co_return;
                }
                auto core = bridge::adopt(*opened);
                bridge::Closing closing{core, account.data_folder, account.key, account.flag};
                done(bridge::Bridge{core, store::demo_media(core), std::move(wake), std::move(frames),
                                    std::move(closing)});
            };
            auto opening =
                body(std::move(config), std::make_shared<wemb_demo::DemoServer>(options), std::move(signal),
                     std::move(wake), std::move(frames), *account, std::move(done));
            boost::asio::co_spawn(wemb_core::runtime::runtime().executor(), std::move(opening),
                                  boost::asio::detached);
        };
    }
};

// One keyring for the whole test program: a bus once closed stays closed to this process's GLib.
inline wemb_session::testing::Keyring *keyring() {
    struct Environment : ::testing::Environment {
        void TearDown() override {
            delete ring;
            ring = nullptr;
        }
        wemb_session::testing::Keyring *ring = nullptr;
    };
    static Environment *environment = [] {
        auto *made = new Environment;
        ::testing::AddGlobalTestEnvironment(made);
        return made;
    }();
    if (!environment->ring && wemb_session::testing::Keyring::missing().empty())
        environment->ring = new wemb_session::testing::Keyring();
    return environment->ring;
}

// The session's store lets go of its core, which is shut down, so that nothing of it runs on. `wait`
// runs the program's own event loop until its condition holds (a window's test has its own application
// object, which spin_until's would shadow).
inline void close_cores(session::Session *session,
                        const std::function<bool(const std::function<bool()> &)> &wait) {
    if (!session || !session->store())
        return;
    // A core still opening would go on on the core's runtime after the test, into the process's exit.
    wait([session] {
        auto *store = session->store();
        return !store || store->core || store->stopped;
    });
    auto closing = session::release_account(*session->store());
    std::optional<wemb_core::chat::ChatCore> real;
    if (closing && closing->core)
        real = closing->core->real();
    closing.reset();
    if (!real)
        return;
    auto shutting = wemb_core::chat::ChatCore::shutdown(std::move(*real));
    real.reset();
    auto done = std::make_shared<bool>(false);
    session::when_done(wemb_runtime::background(std::move(shutting)), [done](auto) { *done = true; });
    wait([done] { return *done; });
}

// Points the data folder and the keyring at the test's own.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = wemb_session::testing::Keyring::missing(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(keyring()->ready()) << "the keyring daemon did not come up";
        app();
        wemb_http::testing::pki();
        ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
        auto made = wemb_http::ClientHttp::create(wemb_http::tls::build_config(), nullptr, nullptr);
        ASSERT_TRUE(made);
        http = std::make_shared<NotingHttp>(std::make_shared<wemb_http::ClientHttp>(std::move(*made)));
        service_server = std::make_unique<wemb_http::testing::TestServer>(
            [this](const Seen &s) { return service.handle(s); });
        base = "https://127.0.0.1:" + std::to_string(service_server->port());
        // Entries of earlier tests in this keyring.
        for (const char *entry : {"refresh", "database-u1"})
            (void)server.secret(entry).clear();
    }

    void TearDown() override {
        close_cores();
        session.reset();
        settle();
    }

    void close_cores() {
        model_testing::close_cores(session.get(),
                                   [](const std::function<bool()> &ready) { return spin_until(ready); });
    }

    Accounts client() {
        return Accounts(base, http, std::make_shared<wemb::account::Secret>(server.secret("refresh")),
                        wemb_session::Device{"linux", "0.1.0", "test box"}, false);
    }

    // A session as start-up makes one; it starts restoring at once.
    session::Session &start() { return start_with(client()); }
    session::Session &start_with(std::optional<Accounts> accounts, std::function<void()> live_back = {}) {
        session.reset();
        store::StoreContext context;
        context.opener = openings.opener();
        context.watch_network = false;
        session = std::make_unique<session::Session>(
            session::Session::Setup{server, std::move(accounts), nullptr, home.path() / "scratch", context,
                                    std::nullopt, std::move(live_back), wemb_demo::DemoServer::maker()});
        return *session;
    }

    // Waits until the n-th exchange with path has ended and its outcome reached the UI thread.
    bool answered(const std::string &path, std::size_t n = 1) {
        return settle([http = http, path, n] { return http->answered(path) >= n; });
    }

    // Runs the UI thread until the session no longer waits for a request.
    bool idle() {
        return spin_until([this] { return !session->busy(); });
    }
    bool phase_is(session::Session::PhaseKind kind) {
        return spin_until([this, kind] { return !session->busy() && session->phase_kind() == kind; });
    }
    // Signs in with the password and waits until the account's core is open.
    void sign_in() {
        session->sign_in("ann@example.com", "pw");
        ASSERT_TRUE(phase_is(session::Session::PhaseKind::Ready)) << session->error_text().toStdString();
        ASSERT_TRUE(core_open());
    }
    // Waits until the session's store has opened its core.
    bool core_open() {
        auto *store = session->store();
        return store && spin_until([store] { return store->link.state != store::Link::State::Opening; }) &&
               store->link.state == store::Link::State::Open;
    }
    // The session's store, as the app root holds it.
    std::shared_ptr<store::Store> held_store() const {
        const auto *ready = std::get_if<session::phase::Ready>(&session->phase());
        return ready ? ready->store : nullptr;
    }
    // The key the session's store was opened with.
    std::string opened_key() const {
        const auto &key = std::get<bridge::AccountSource>(session->store()->source).key;
        return wemb_base::hex::encode(std::span<const std::uint8_t>(key.bytes()));
    }

    fs::path folder() const { return home.path() / "data" / "Wemb"; }
    fs::path database() const { return wemb_store::database_path(folder(), "u1"); }
    fs::path media() const { return wemb::cache::folder(folder(), "u1"); }
    std::optional<std::string> stored_key() {
        auto got = server.secret("database-u1").get();
        EXPECT_TRUE(got) << got.error();
        return got ? *got : std::nullopt;
    }
    // Files of an earlier key that a new key must delete first.
    void leave_old_files() {
        fs::create_directories(media() / "photos");
        std::ofstream(media() / "photos" / "old") << "x";
        fs::create_directories(database().parent_path());
        std::ofstream(database()) << "not a database";
        std::ofstream(fs::path(database()).concat("-wal")) << "old";
    }

    wemb_store::testing::TempDir home;
    wemb::account::Server server{"https://api.test", std::nullopt};
    SessionService service;
    std::shared_ptr<NotingHttp> http;
    std::unique_ptr<wemb_http::testing::TestServer> service_server;
    std::string base;
    Openings openings;
    std::unique_ptr<session::Session> session;
};

} // namespace wemb::model_testing
