/*
 * Runs the account client against an HTTPS test server on loopback and checks sign-in, token
 * refresh, sign-out, restore and chat tickets. The fixture joins a token store, an HTTP client and
 * a scripted service; tests finish a coroutine with wait(), or launch it with start() when two
 * operations must overlap. Overlaps are forced rather than timed: a gate holds a reply at the
 * server, the test polls until the other side reaches a known point, then opens the gate. Token
 * pairs are numbered as issued, so a2 and r2 mean the second pair. The last two tests need no
 * server.
 */
#include "http/tls.hpp"
#include "session/accounts.hpp"
#include "session/tests/account_service.hpp"

#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include <future>

namespace wemb_session::testing {
namespace {

using namespace std::chrono_literals;
using http::Method;
using wemb_runtime::testing::wait_until;

// Member order matters: the runtime is declared first and so destroyed last, and the service is
// declared before the server whose handler calls into it.
class AccountsTest : public ::testing::Test {
protected:
    AccountsTest() {
        pki();
        auto c = http::ClientHttp::create(wemb_http::tls::build_config(), nullptr, nullptr);
        http = std::make_shared<http::ClientHttp>(std::move(*c));
        // The handler reaches `service` through the captured this, so a test changes the replies
        // by setting fields of `service` while the server keeps running.
        server = std::make_unique<TestServer>([this](const Seen &s) { return service.handle(s); });
        base = "https://127.0.0.1:" + std::to_string(server->port());
        accounts.emplace(make(Device{"Linux", "0.1.0", "test box"}));
    }
    // Releases the clients before the server they talk to. Left to member order, the server would
    // go before the HTTP client, because it is declared after it.
    ~AccountsTest() override {
        accounts.reset();
        http.reset();
        server.reset();
    }

    // Clients made here share the fixture's HTTP client and token store, so a second one can pick
    // up the refresh token that the first one saved.
    Accounts make(Device device, bool local = false) {
        // The address outlives the server, so an account can be made after the service went away.
        return Accounts(base, http, store, device, local);
    }

    template <class T> T wait(asio::awaitable<T> task) { return run(rt->executor(), std::move(task)); }
    // Launches the task without waiting, so the test thread stays free to open gates and poll. The
    // future's get() gives the result, or rethrows what the coroutine threw.
    template <class T> std::future<T> start(asio::awaitable<T> task) {
        return asio::co_spawn(rt->executor(), std::move(task), asio::use_future);
    }

    // The defaults are credentials the service accepts. Tests pass "bad" as the password to be
    // refused, and "slow" as the email of a sign-in that is to wait at the gate.
    Json login(const char *email = "ann", const char *password = "pw") {
        return Accounts::fields({{"email", email}, {"password", password}});
    }
    // On a fresh fixture this leaves access token a1 and refresh token r1, which the later
    // expectations count from.
    void sign_in() { ASSERT_TRUE(wait(accounts->sign_in("/auth/password", login()))); }

    std::unique_ptr<wemb_runtime::Runtime> rt = wemb_runtime::Runtime::create("test", 2);
    AccountService service;
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::shared_ptr<http::ClientHttp> http;
    std::unique_ptr<TestServer> server;
    std::string base;
    std::optional<Accounts> accounts;
};

// Pins how a raw reply turns into a JSON object or into an error whose text can be shown as it is.
// The handler falls through to a valid object for paths it does not name, which is what "/ok"
// gets.
TEST_F(AccountsTest, RepliesBecomeObjectsOrReadyTexts) {
    TestServer raw([](const Seen &s) {
        if (s.target == "/empty")
            return Reply{204, ""};
        if (s.target == "/array")
            return Reply{200, "[1]"};
        if (s.target == "/blank-message")
            return Reply{400, "{\"message\":\"\"}"};
        if (s.target == "/no-message")
            return Reply{403, "{\"message\":5}"};
        if (s.target == "/text")
            return Reply{500, "oops"};
        return Reply{201, "{\"b\":1,\"a\":2}"};
    });
    Accounts a("https://127.0.0.1:" + std::to_string(raw.port()), http, store, {}, false);
    // The HTTP status survives in the error except for "/array": a 200 whose body is not an object
    // becomes 502. A string message is used even when blank, while the number 5 is no message and
    // gives way to the client's own text. The empty 204 counts as a failure too, since it carries
    // no object.
    struct Case {
        const char *path;
        std::uint16_t status;
        const char *message;
    } cases[] = {
        {"/empty", 204, "Сервер временно недоступен."},
        {"/array", 502, "Некорректный ответ сервера."},
        {"/blank-message", 400, ""},
        {"/no-message", 403, "Не удалось выполнить запрос."},
        {"/text", 500, "Сервер временно недоступен."},
    };
    for (const auto &c : cases) {
        auto r = wait(a.request(Method::Get, c.path, std::nullopt, std::nullopt));
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error(), ApiError::make(c.status, c.message)) << c.path;
    }
    auto ok = wait(a.request(Method::Post, "/ok", Json::object(), std::nullopt));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->dump(), "{\"b\":1,\"a\":2}"); // member order kept

    // Relies on nothing listening on port 1 of loopback. Status 0 marks a failure in which no HTTP
    // reply arrived, as opposed to an error the server sent.
    Accounts gone("https://127.0.0.1:1", http, store, {}, false);
    auto none = wait(gone.request(Method::Get, "/me", std::nullopt, std::nullopt));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(),
              ApiError::make(0, "Нет ответа от сервера. Проверьте соединение и повторите попытку."));
}

TEST_F(AccountsTest, SignInStoresTokensAndSendsTheDevice) {
    auto user = wait(accounts->sign_in("/auth/password", login()));
    ASSERT_TRUE(user) << user.error().message;
    EXPECT_EQ(*user, (User{"u1", "Анна"}));
    EXPECT_EQ(accounts->access(), "a1");
    EXPECT_EQ(store->stored(), "r1");
    // The generation goes up with a sign-in attempt; other tests use it to see that a newer
    // attempt has begun.
    EXPECT_EQ(accounts->generation(), 1u);
    // Compared as text, not as parsed JSON, so the order of the members is checked as well: the
    // device comes after the caller's fields.
    EXPECT_EQ(
        server->seen()[0].body,
        R"({"email":"ann","password":"pw","device":{"platform":"Linux","app_version":"0.1.0","name":"test box"}})");

    auto wrong = wait(accounts->sign_in("/auth/password", login("ann", "bad")));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), ApiError::make(401, "Не удалось войти. Проверьте данные."));
}

TEST_F(AccountsTest, SignInBodyKeepsOrderAndSkipsAnEmptyDevice) {
    // A repeated key keeps its first position but takes its last value: "device" stays in front
    // and ends up as "y". The client's device then replaces that value in place, while an empty
    // Device leaves the caller's "y" alone.
    Json given = Accounts::fields({{"device", "x"}, {"email", "e"}, {"device", "y"}});
    EXPECT_EQ(given.dump(), R"({"device":"y","email":"e"})");
    EXPECT_EQ(accounts->sign_in_body(given).dump(),
              R"({"device":{"platform":"Linux","app_version":"0.1.0","name":"test box"},"email":"e"})");
    EXPECT_EQ(make(Device{}).sign_in_body(given).dump(), given.dump());
}

// Both requests go out with a1 and are refused, then join one refresh. The counts follow from
// that: two refused calls plus two repeats make 4 for "/data", against a single call to
// "/auth/refresh".
TEST_F(AccountsTest, TwoConcurrent401sShareOneRefresh) {
    sign_in();
    service.expire();
    // The gate must be in place before the requests start, or the first refresh could finish
    // before the second request joins it.
    service.refresh_gate = std::make_shared<Gate>();
    auto first = start(accounts->authenticated(Method::Get, "/data", std::nullopt));
    auto second = start(accounts->authenticated(Method::Get, "/data", std::nullopt));
    // The refresh is held at the server until both requests wait for it.
    ASSERT_TRUE(wait_until([&] { return accounts->refresh_waiters() == 2; }));
    service.refresh_gate->open();
    auto a = first.get(), b = second.get();
    ASSERT_TRUE(a) << a.error().message;
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_EQ(server->count("/auth/refresh"), 1u);
    EXPECT_EQ(server->count("/data"), 4u);
    EXPECT_EQ(accounts->access(), "a2");
    EXPECT_EQ(store->stored(), "r2");
    // Calls that did not carry the expired a1 must carry a2, so no repeat goes out with a missing
    // or stale token.
    for (const auto &s : server->seen()) {
        if (s.target == "/data" && s.authorization != "Bearer a1") {
            EXPECT_EQ(s.authorization, "Bearer a2");
        }
    }
}

// A request is repeated once after a refresh and no more. If the new token is refused as well, the
// caller gets the server's own 401 and text, which keeps a stubborn endpoint from causing an
// endless loop of refreshes.
TEST_F(AccountsTest, ASecond401IsReturnedWithoutAnotherRefresh) {
    sign_in();
    service.expire();
    auto r = wait(accounts->authenticated(Method::Get, "/always-401", std::nullopt));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ApiError::make(401, "no"));
    EXPECT_EQ(server->count("/auth/refresh"), 1u);
    EXPECT_EQ(server->count("/always-401"), 2u);
    EXPECT_EQ(accounts->access(), "a2"); // the refresh itself worked
}

// A refresh refused by the server ends the session: the token in memory and the stored entry both
// go. The next refresh() then fails with a different text, which tells "no account" apart from
// "session expired".
TEST_F(AccountsTest, RefusedRefreshEmptiesTheTokensAndTheEntry) {
    sign_in();
    service.expire();
    service.refuse_refresh = true;
    auto r = wait(accounts->authenticated(Method::Get, "/data", std::nullopt));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ApiError::make(401, "Сессия истекла"));
    EXPECT_EQ(accounts->access(), std::nullopt);
    EXPECT_EQ(store->stored(), std::nullopt);
    auto again = wait(accounts->refresh());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), ApiError::make(401, "Войдите в аккаунт."));
}

// A reply that belongs to an account already forgotten must not reach the caller as a success, so
// it is turned into 409.
TEST_F(AccountsTest, ForgetDuringARequestTurnsItsSuccessInto409) {
    sign_in();
    service.data_gate = std::make_shared<Gate>();
    auto pending = start(accounts->authenticated(Method::Get, "/data", std::nullopt));
    // Waits until the server has the request, so that forget() falls between sending and reply.
    // Forgetting earlier would test a request made without a session.
    ASSERT_TRUE(wait_until([&] { return server->count("/data") == 1; }));
    ASSERT_TRUE(wait(accounts->forget()));
    service.data_gate->open();
    auto r = pending.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ApiError::make(409, "Сессия изменилась."));
    EXPECT_EQ(store->stored(), std::nullopt);
}

TEST_F(AccountsTest, ALaterSignInWinsOverOneStillWaiting) {
    service.sign_in_gate = std::make_shared<Gate>();
    auto slow = start(accounts->sign_in("/auth/password", login("slow")));
    // The slow sign-in must have reached the server before the fast one starts; otherwise the
    // order of the two attempts, and with it the winner, would be left to chance.
    ASSERT_TRUE(wait_until([&] { return server->count("/auth/password") == 1; }));
    // Completes while the gate is still shut, so the gate holds back the slow sign-in and not this
    // one.
    auto fast = wait(accounts->sign_in("/auth/password", login()));
    ASSERT_TRUE(fast);
    service.sign_in_gate->open();
    auto r = slow.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ApiError::make(409, "Вход отменён."));
    // The slow sign-in's pair (issued first) is dropped; the later sign-in's pair is kept.
    EXPECT_EQ(accounts->access(), "a2");
    EXPECT_EQ(store->stored(), "r2");
}

// Covers the gap between getting a token and having it written. The first sign-in must check again
// after the write and take its own token out if it was overtaken.
TEST_F(AccountsTest, TokenOvertakenWhileBeingStoredDoesNotStayStored) {
    // While the refresh token is written, a newer sign-in starts (and fails).
    std::future<std::expected<User, ApiError>> newer;
    store->on_set = [&] {
        // The bad password means this attempt gets no token of its own, so anything left in the
        // store at the end could only come from the first sign-in.
        newer = start(accounts->sign_in("/auth/password", login("ann", "bad")));
        // Holds the write until the newer attempt has raised the generation from 1 to 2. Without
        // this the first sign-in might finish before it is overtaken.
        EXPECT_TRUE(wait_until([&] { return accounts->generation() >= 2; }));
    };
    auto first = wait(accounts->sign_in("/auth/password", login()));
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), ApiError::make(409, "Вход отменён."));
    EXPECT_FALSE(newer.get());
    EXPECT_EQ(accounts->access(), std::nullopt);
    EXPECT_EQ(store->stored(), std::nullopt);
}

// The refresh was sent for the first session, and its refusal arrives when the second is already
// in place. The caller still gets the 401, but the tokens of the newer session stay.
TEST_F(AccountsTest, RefusedRefreshAfterANewSignInDeletesNothing) {
    sign_in();
    service.expire();
    service.refuse_refresh = true;
    service.refresh_gate = std::make_shared<Gate>();
    auto refreshing = start(accounts->refresh());
    ASSERT_TRUE(wait_until([&] { return server->count("/auth/refresh") == 1; }));
    ASSERT_TRUE(wait(accounts->sign_in("/auth/password", login())));
    service.refresh_gate->open();
    auto r = refreshing.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status, 401);
    EXPECT_EQ(accounts->access(), "a2");
    EXPECT_EQ(store->stored(), "r2");
}

// The steps build on each other through the shared store, so their order matters: empty, refused,
// valid, unreachable, failing.
TEST_F(AccountsTest, RestoreCases) {
    // No entry: no request, no user.
    auto none = wait(accounts->restore());
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
    EXPECT_TRUE(server->seen().empty());

    // A refused token: no user, and the entry is gone.
    store->value = "stale";
    auto refused = wait(accounts->restore());
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, std::nullopt);
    EXPECT_EQ(store->stored(), std::nullopt);

    // A valid token: the user, with fresh tokens kept.
    sign_in();
    // A client with no tokens in memory, like one after a restart. It has just the stored r1 to go
    // on and trades it for the second pair.
    Accounts later = make(Device{});
    auto user = wait(later.restore());
    ASSERT_TRUE(user && *user);
    EXPECT_EQ(**user, (User{"u1", "Анна"}));
    EXPECT_EQ(later.access(), "a2");
    EXPECT_EQ(store->stored(), "r2");

    // No network: the error, and the entry stays for a later attempt.
    server.reset();
    Accounts offline = make(Device{});
    auto failed = wait(offline.restore());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 0);
    EXPECT_EQ(store->stored(), "r2");

    // A store that cannot be read is an error with the store's text, not the same as having no
    // entry, which would look like a signed-out user.
    store->fail = true;
    auto broken = wait(offline.restore());
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), ApiError::make(0, "store down"));
}

// A logout sent during a refresh would carry r1, which the refresh is about to replace. Hence
// sign_out() joins the running refresh first and then sends r2.
TEST_F(AccountsTest, SignOutWaitsForARefreshAndSendsTheNewestToken) {
    sign_in();
    service.refresh_gate = std::make_shared<Gate>();
    auto refreshing = start(accounts->refresh());
    ASSERT_TRUE(wait_until([&] { return server->count("/auth/refresh") == 1; }));
    auto signing_out = start(accounts->sign_out());
    // Two waiters are the refresh itself and the sign-out, which proves that the sign-out is held
    // up before the logout count is checked to be 0.
    ASSERT_TRUE(wait_until([&] { return accounts->refresh_waiters() == 2; })) << "the sign-out waits for it";
    EXPECT_EQ(server->count("/auth/logout"), 0u);
    service.refresh_gate->open();
    ASSERT_TRUE(signing_out.get());
    ASSERT_TRUE(refreshing.get());
    auto seen = server->seen();
    EXPECT_EQ(seen.back().target, "/auth/logout");
    EXPECT_EQ(seen.back().body, R"({"refresh_token":"r2"})");
    EXPECT_EQ(accounts->access(), std::nullopt);
    EXPECT_EQ(store->stored(), std::nullopt);
}

// A sign-out the server has not heard of must not drop the tokens, so that it can be tried again
// later.
TEST_F(AccountsTest, SignOutWithoutNetworkKeepsTheAccount) {
    sign_in();
    server.reset();
    auto r = wait(accounts->sign_out());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              ApiError::make(0, "Нет ответа от сервера. Проверьте соединение и повторите попытку."));
    EXPECT_EQ(accounts->access(), "a1");
    EXPECT_EQ(store->stored(), "r1");
}

TEST_F(AccountsTest, ChatTicketChecksTheReply) {
    sign_in();
    auto ok = wait(accounts->ticket());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->url.buffer(), "wss://chat.test/ws");
    EXPECT_EQ(ok->ticket, "t1");
    EXPECT_EQ(server->seen().back().body, "{}");

    struct Case {
        const char *url;
        bool local;
        bool has_ticket;
        bool accepted;
    } cases[] = {
        {"ws://chat.test/ws", false, true, false},   {"ws://chat.test/ws", true, true, false},
        {"ws://127.0.0.1:9/ws", true, true, true},   {"ws://[::1]:9/ws", true, true, true},
        {"ws://localhost/ws", false, true, false},   {"wss://user:pw@chat.test/ws", false, true, false},
        {"wss://chat.test/ws", false, false, false}, {"https://chat.test/ws", false, true, false},
    };
    for (const auto &c : cases) {
        // A client of its own per case, because the local flag is fixed when it is made.
        Accounts a = make(Device{}, c.local);
        ASSERT_TRUE(wait(a.sign_in("/auth/password", login())));
        service.chat_url = c.url;
        service.ticket = c.has_ticket ? std::optional<std::string>("t1") : std::nullopt;
        auto t = wait(a.chat_ticket());
        EXPECT_EQ(t.has_value(), c.accepted) << c.url;
        if (!t) {
            EXPECT_EQ(t.error(), ApiError::make(502, "Некорректный ответ сервера.")) << c.url;
        }
    }

    // A failed ticket request keeps the status and text.
    service.ticket = "t1";
    // The ticket request gets a 401, and the refresh it sets off is refused. The error of that
    // refresh comes through unchanged instead of becoming the 502 for a malformed reply.
    service.expire();
    service.refuse_refresh = true;
    auto failed = wait(accounts->ticket());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 401);
    EXPECT_EQ(failed.error().message, "Сессия истекла");
}

TEST(ApiBase, Normalises) {
    // `http` says whether plain http is allowed. The host is lowercased, port 443 is dropped for
    // https and trailing slashes go, so "/v1//" ends as "/v1". A query, a fragment or a user name
    // gives no address at all, and so does a bare "?" with nothing after it.
    struct Case {
        const char *address;
        bool http;
        std::optional<std::string> want;
    } cases[] = {
        {"https://API.Example.com/", false, "https://api.example.com"},
        {"https://api.example.com", false, "https://api.example.com"},
        {"https://api.example.com/v1//", false, "https://api.example.com/v1"},
        {"https://api.example.com:443/v1", false, "https://api.example.com/v1"},
        {"https://api.example.com:8443", false, "https://api.example.com:8443"},
        {"http://127.0.0.1:8080/", true, "http://127.0.0.1:8080"},
        {"http://api.example.com", false, std::nullopt},
        {"https://api.example.com/?", false, std::nullopt},
        {"https://api.example.com/?a=1", false, std::nullopt},
        {"https://api.example.com/#x", false, std::nullopt},
        {"https://user@api.example.com", false, std::nullopt},
        {"https://user:pw@api.example.com", false, std::nullopt},
        {"ftp://api.example.com", false, std::nullopt},
        {"not a url", false, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(api_base(c.address, c.http), c.want) << c.address;
}

// An empty string is a value and comes back as one; a number, a null and a missing key all give no
// value.
TEST(JsonText, ReadsOnlyStrings) {
    Json j = Json::parse(R"({"a":"","b":1,"c":null})");
    EXPECT_EQ(text(j, "a"), "");
    EXPECT_EQ(text(j, "b"), std::nullopt);
    EXPECT_EQ(text(j, "c"), std::nullopt);
    EXPECT_EQ(text(j, "d"), std::nullopt);
}

} // namespace
} // namespace wemb_session::testing
