// The whole way from a password sign-in to a ready chat: the account client signs in at a real HTTPS
// account service, hands the connection its chat ticket, and the connection opens a TLS WebSocket to a
// real chat server on loopback, identifies with that ticket and reaches `ready`.

#include "http/tls.hpp"
#include "net/client.hpp"
#include "net/connector.hpp"
#include "net/tests/client_end.hpp"
#include "net/tests/peers/chat_server.hpp"
#include "proto/codec.hpp"
#include "runtime/runtime.hpp"
#include "runtime/timeout.hpp"
#include "session/accounts.hpp"
#include "session/tests/account_service.hpp"
#include "session/ticket_source.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <functional>
#include <mutex>

namespace wemb_session::testing {
namespace {

using namespace std::chrono_literals;
using wemb_net::client::State;
using WS = wemb_net::testing::ChatServer::WS;

// Holds both servers and records the tickets the chat server receives. A test changes the account
// service's behaviour through `service` and reads the recorded tickets with tickets().
class TicketToReady : public ::testing::Test {
protected:
    TicketToReady() {
        pki();
        auto c = http::ClientHttp::create(wemb_http::tls::build_config(), nullptr, nullptr);
        http = std::make_shared<http::ClientHttp>(std::move(*c));
        account_service = std::make_unique<TestServer>([this](const Seen &s) { return service.handle(s); });
        chat = std::make_unique<wemb_net::testing::ChatServer>(wemb_net::testing::ChatServer::Options{
            {pki().server_cert_pem, pki().server_key_pem},
            "brask.chat.v1+proto",
            false,
            [this](WS &ws) -> asio::awaitable<void> {
                // The first frame has to be an identify; anything else ends the handler with
                // nothing recorded and no ready sent.
                auto identify = co_await wemb_net::testing::read_frame(ws);
                if (!identify || !identify->has_identify())
                    co_return;
                {
                    // The inner block ends the lock before the next co_await, so the mutex is not
                    // held while the coroutine is suspended.
                    std::lock_guard lock(mutex);
                    identified.push_back(identify->identify().ticket());
                }
                wemb_proto::v1::ServerFrame ready;
                // The user id and the feature are arbitrary marks that the first test looks for in
                // the client's session.
                ready.mutable_ready()->set_user_id(42);
                ready.mutable_ready()->add_features("sticker_sets");
                co_await wemb_net::testing::send_frame(ws, ready);
                // Keeps reading until the client goes away. Returning after ready would end the
                // session the test is about to inspect.
                for (;;) {
                    if (!co_await wemb_net::testing::read_frame(ws))
                        co_return;
                }
            }});
        // Set after the chat server is up, because its port is not known before.
        service.chat_url = "wss://localhost:" + std::to_string(chat->port()) + "/chat";
        // Proxy settings of the machine running the tests could divert the loopback connection.
        for (const char *v : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
    }
    // The chat handler uses `mutex` and `identified`, which are declared after `chat` and would be
    // destroyed before it. Resetting the server here stops it while they still exist.
    ~TicketToReady() override {
        chat.reset();
        account_service.reset();
    }

    // Signs in, starts a connection fed by the account client's tickets, and gives the status once it
    // is connected or has stopped.
    wemb_net::client::Status connect(std::function<void()> after_sign_in = {}) {
        // The coroutine uses its captures through this closure object, so it has to be a named
        // local that lives until the result is in.
        auto body = [&]() -> asio::awaitable<wemb_net::client::Status> {
            Accounts accounts(account_service->url(""), http, std::make_shared<MemoryStore>(),
                              Device{"Linux", "0.1.0", "box"}, false);
            auto fields = Accounts::fields({{"email", "ann"}, {"password", "pw"}});
            auto signed_in = co_await accounts.sign_in("/auth/password", std::move(fields));
            // An EXPECT, because the ASSERT macros contain a plain return, which a coroutine does
            // not allow.
            EXPECT_TRUE(signed_in) << (signed_in ? "" : signed_in.error().message);
            // The hook runs between sign-in and the first ticket request, so a test can spoil the
            // session at exactly that point.
            if (after_sign_in)
                after_sign_in();
            auto ex = co_await asio::this_coro::executor;
            auto client = wemb_net::client::ChatClient::spawn(
                ex, wemb_net::client::Config{}, std::make_shared<wemb_net::proxy::ProxiedConnector>(),
                std::make_shared<AccountTickets>(accounts));
            client.start();
            auto reader = client.status;
            // At most 200 rounds of up to 50 ms, about 10 s, which stays below the 20 s limit
            // further down. A client that never settles thus yields its last status instead of a
            // hang.
            for (int i = 0; i < 200; ++i) {
                // Stopped is also the state before start() is taken up; a stop for good carries its text.
                auto s = reader.get();
                if (s.state == State::Connected || (s.state == State::Stopped && !s.message.empty()))
                    break;
                co_await wemb_runtime::with_timeout(reader.changed(), 50ms);
            }
            // Taken before the client is let go, so the result is the state it reached and not the
            // one that shutting down leaves.
            auto seen = reader.get();
            co_await wemb_net::testing::let_go(std::move(client));
            co_return seen;
        };
        auto done = asio::co_spawn(rt->make_strand(), body(), asio::use_future);
        // A timeout is reported here, but get() still blocks until the coroutine ends; leaving
        // earlier would destroy locals that it uses by reference.
        EXPECT_EQ(done.wait_for(20s), std::future_status::ready) << "the chain hung";
        return done.get();
    }

    // Returns a copy made under the lock, since the chat handler may append from another thread.
    std::vector<std::string> tickets() {
        std::lock_guard lock(mutex);
        return identified;
    }

    // First made, last gone: the HTTP pool keeps connections on it.
    std::unique_ptr<wemb_runtime::Runtime> rt = wemb_runtime::Runtime::create("core", 2);
    AccountService service;
    std::shared_ptr<http::ClientHttp> http;
    std::unique_ptr<TestServer> account_service;
    std::unique_ptr<wemb_net::testing::ChatServer> chat;
    std::mutex mutex;
    std::vector<std::string> identified;
};

// One request to "/chat/session" and one ticket received show that the connection came up at the
// first attempt.
TEST_F(TicketToReady, SignInTicketIdentifyReady) {
    auto status = connect();
    ASSERT_EQ(status.state, State::Connected) << status.message;
    ASSERT_TRUE(status.session);
    EXPECT_EQ(status.session->user_id, 42);
    EXPECT_TRUE(status.session->supports("sticker_sets"));
    EXPECT_EQ(tickets(), std::vector<std::string>{"t1"});
    EXPECT_EQ(account_service->count("/chat/session"), 1u);
}

// The expired token is refused when the ticket is requested, and the account client refreshes it
// there. The chat side notices nothing: it still sees a single identify with t1.
TEST_F(TicketToReady, AnExpiredAccessTokenIsRefreshedOnTheWayToTheChat) {
    auto status = connect([&] { service.expire(); });
    ASSERT_EQ(status.state, State::Connected) << status.message;
    EXPECT_EQ(account_service->count("/auth/refresh"), 1u);
    EXPECT_EQ(tickets(), std::vector<std::string>{"t1"});
}

// Expiry forces a refresh and its refusal ends the session, so no ticket can be had. The
// connection must stop for good with the service's text instead of trying again, and must not
// contact the chat server at all.
TEST_F(TicketToReady, ARefusedSessionStopsTheChatWithTheServiceText) {
    auto status = connect([&] {
        service.expire();
        std::lock_guard lock(service.mutex);
        service.refuse_refresh = true;
    });
    EXPECT_EQ(status.state, State::Stopped);
    EXPECT_EQ(status.message, "Сессия истекла");
    EXPECT_TRUE(chat->requests().empty()) << "no chat link without a ticket";
}

} // namespace
} // namespace wemb_session::testing
