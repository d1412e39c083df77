#include "http/client.hpp"
#include "http/tests/server.hpp"
#include "http/tls.hpp"

#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <atomic>
#include <future>
#include <span>
#include <thread>

namespace wemb_http::testing {
namespace {

using namespace std::chrono_literals;

// Rewrites the service's URLs to another port and records what is reported.
class RecordingRoute : public RouteHooks {
public:
    asio::awaitable<std::string> moved(std::string url) override {
        std::lock_guard lock(mutex);
        if (!from.empty() && url.rfind(from, 0) == 0)
            url = to + url.substr(from.size());
        co_return url;
    }
    void report(std::string url) override {
        std::lock_guard lock(mutex);
        reported.push_back(std::move(url));
    }
    std::vector<std::string> reports() {
        std::lock_guard lock(mutex);
        return reported;
    }
    std::mutex mutex;
    std::string from, to;
    std::vector<std::string> reported;
};

std::uint16_t closed_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port(); // closed again when a goes
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        pki();
        route = std::make_shared<RecordingRoute>();
        auto c = ClientHttp::create(tls::build_config(), nullptr, route);
        ASSERT_TRUE(c) << c.error();
        client.emplace(std::move(*c));
    }
    void TearDown() override { client.reset(); }

    std::expected<HttpResponse, SendFailed> send(HttpRequest r) {
        return run(rt->executor(), client->send(std::move(r)));
    }

    std::unique_ptr<wemb_runtime::Runtime> rt = wemb_runtime::Runtime::create("test", 1);
    std::shared_ptr<RecordingRoute> route;
    std::optional<ClientHttp> client;
};

TEST_F(HttpTest, SendsHeadersAndBodyAndKeepsTheConnection) {
    TestServer server([](const Seen &s) { return Reply{200, "{\"path\":\"" + s.target + "\"}"}; });
    auto get = send({server.url("/me?x=1"), std::nullopt, "tok", Method::Get});
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, "{\"path\":\"/me?x=1\"}");
    auto post = send({server.url("/auth/refresh"), "{\"a\":1}", std::nullopt, Method::Post});
    ASSERT_TRUE(post);

    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].content_type, "application/json"); // also without a body
    EXPECT_EQ(seen[0].authorization, "Bearer tok");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].authorization, "");
    EXPECT_EQ(seen[1].body, "{\"a\":1}");
    EXPECT_EQ(server.connections(), 1u);
    EXPECT_EQ(client->idle_connections(), 1u);
}

TEST_F(HttpTest, RedirectsAndErrorStatusesAreReplies) {
    TestServer server([](const Seen &s) {
        if (s.target == "/moved")
            return Reply{302, "{\"to\":1}", {}, Reply::Mode::Normal, {}, {{"Location", "/other"}}};
        return Reply{500, "oops"};
    });
    auto moved = send({server.url("/moved"), std::nullopt, std::nullopt, Method::Get});
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->body, "{\"to\":1}");
    EXPECT_EQ(server.count("/other"), 0u);

    auto failed = send({server.url("/x"), std::nullopt, std::nullopt, Method::Get});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_TRUE(route->reports().empty());
}

TEST_F(HttpTest, RefusedConnectionReportsTheUrlAsGiven) {
    auto port = closed_port();
    route->from = "https://api.test:1";
    route->to = "https://127.0.0.1:" + std::to_string(port);
    auto r = send({"https://api.test:1/me", std::nullopt, std::nullopt, Method::Get});
    EXPECT_FALSE(r);
    EXPECT_EQ(route->reports(), std::vector<std::string>{"https://api.test:1/me"});
}

TEST_F(HttpTest, UntrustedCertificateFailsAsAConnectFailure) {
    TestServer rogue([](const Seen &) { return Reply{200, "{}"}; }, TestServer::Kind::RogueHttps);
    auto r = send({rogue.url("/me"), std::nullopt, std::nullopt, Method::Get});
    EXPECT_FALSE(r);
    EXPECT_TRUE(rogue.seen().empty());
    EXPECT_EQ(route->reports().size(), 1u);
}

TEST_F(HttpTest, BodyBreakingOffFailsAlthoughTheStatusArrived) {
    // The server closes the TCP connection without a TLS close_notify in the middle of the body.
    TestServer server([](const Seen &) {
        return Reply{200, "{\"a\":\"bcdefgh\"}", {}, Reply::Mode::BreakOff};
    });
    EXPECT_FALSE(send({server.url("/me"), std::nullopt, std::nullopt, Method::Get}));
    EXPECT_TRUE(route->reports().empty());
}

TEST_F(HttpTest, KeptConnectionTheServerClosedIsRetriedOnceOnAFreshOne) {
    // The first reply keeps the connection alive, then the server drops it without a close_notify.
    TestServer server([](const Seen &s) {
        return Reply{200,
                     "{\"n\":\"" + s.target + "\"}",
                     {},
                     s.target == "/first" ? Reply::Mode::Close : Reply::Mode::Normal};
    });
    auto first = send({server.url("/first"), std::nullopt, std::nullopt, Method::Get});
    ASSERT_TRUE(first);
    EXPECT_EQ(client->idle_connections(), 1u);
    auto second = send({server.url("/second"), std::nullopt, std::nullopt, Method::Get});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, "{\"n\":\"/second\"}");
    EXPECT_EQ(server.connections(), 2u);
    EXPECT_EQ(server.count("/second"), 1u);
    EXPECT_EQ(client->idle_connections(), 1u);
    EXPECT_TRUE(route->reports().empty());
}

TEST_F(HttpTest, AKeptConnectionTheServerClosedIsNotUsedForAPost) {
    TestServer server([](const Seen &s) {
        return Reply{200, "{}", {}, s.target == "/first" ? Reply::Mode::Close : Reply::Mode::Normal};
    });
    ASSERT_TRUE(send({server.url("/first"), std::nullopt, std::nullopt, Method::Get}));
    ASSERT_EQ(client->idle_connections(), 1u);
    ASSERT_TRUE(wemb_runtime::testing::wait_until([&] { return server.closed() != 0; }));
    ASSERT_EQ(server.closed(), 1u);
    auto refresh = send({server.url("/auth/refresh"), "{}", std::nullopt, Method::Post});
    ASSERT_TRUE(refresh);
    EXPECT_EQ(server.count("/auth/refresh"), 1u);
    EXPECT_EQ(server.connections(), 2u);
}

TEST_F(HttpTest, OnlyARepeatableRequestIsSentAgainAfterTheServerTookIt) {
    // The server reads the request on a kept connection and closes it without a reply: it may have
    // acted on it. A GET, PUT or DELETE goes once more on a new connection; a POST (a token refresh,
    // say) fails rather than being sent twice.
    struct Case {
        Method method;
        std::size_t sent;
    };
    for (const auto &c :
         {Case{Method::Post, 1}, Case{Method::Get, 2}, Case{Method::Put, 2}, Case{Method::Delete, 2}}) {
        TestServer server([](const Seen &s) {
            return Reply{200, "{}", {}, s.target == "/first" ? Reply::Mode::Normal : Reply::Mode::Vanish};
        });
        ASSERT_TRUE(send({server.url("/first"), std::nullopt, std::nullopt, Method::Get}));
        ASSERT_EQ(client->idle_connections(), 1u);
        auto r = send({server.url("/taken"), "{}", std::nullopt, c.method});
        EXPECT_FALSE(r);
        EXPECT_EQ(server.count("/taken"), c.sent) << static_cast<int>(c.method);
        EXPECT_TRUE(route->reports().empty());
    }
}

TEST_F(HttpTest, BearerWithControlCharacterIsNeverSent) {
    TestServer server([](const Seen &) { return Reply{200, "{}"}; });
    EXPECT_FALSE(send({server.url("/me"), std::nullopt, "a\r\nX-Evil: 1", Method::Get}));
    EXPECT_TRUE(send({server.url("/me"), std::nullopt, "a\tb", Method::Get}));
    EXPECT_EQ(server.seen().size(), 1u);
}

TEST_F(HttpTest, TotalTimeOutFailsAndIsReported) {
    // The reply would come after a minute; only the total limit can end the request before the hang
    // guard does.
    TestServer server([](const Seen &) { return Reply{200, "{}", std::chrono::minutes(1)}; });
    Builder b;
    b.tls = *tls::build_config();
    b.route = route;
    b.total_timeout = 200ms;
    auto quick = ClientHttp::create(b);
    ASSERT_TRUE(quick);
    auto start = std::chrono::steady_clock::now();
    auto r = run(rt->executor(), quick->send({server.url("/slow"), std::nullopt, std::nullopt, Method::Get}));
    EXPECT_FALSE(r);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(route->reports(), std::vector<std::string>{server.url("/slow")});
}

HttpRequest get(std::string url) {
    return {std::move(url), std::nullopt, std::nullopt, Method::Get};
}

// A sink that keeps what it is given and may refuse once it holds more than `limit` bytes.
struct Collect {
    std::string body;
    std::size_t pieces = 0;
    std::size_t limit = std::string::npos;
    BodySink sink() {
        return [this](std::string_view piece) -> std::expected<void, std::string> {
            ++pieces;
            body += piece;
            if (body.size() > limit)
                return std::unexpected(std::string("enough"));
            return {};
        };
    }
};

TEST_F(HttpTest, StreamHandsOverTheBodyPieceByPieceAndOnlyFor2xx) {
    const std::string big(300 * 1024, 'z');
    TestServer server([&](const Seen &s) {
        if (s.target == "/missing")
            return Reply{404, "not for the sink"};
        if (s.target == "/moved")
            return Reply{302, "", {}, Reply::Mode::Normal, {}, {{"Location", "/big"}}};
        return Reply{200, big};
    });
    Collect all;
    auto got = run(rt->executor(), client->stream(get(server.url("/big")), all.sink()));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, 200);
    EXPECT_EQ(all.body, big);
    EXPECT_GT(all.pieces, 1u);

    for (auto [target, status] : {std::pair{"/missing", 404}, std::pair{"/moved", 302}}) {
        Collect none;
        auto r = run(rt->executor(), client->stream(get(server.url(target)), none.sink()));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, status);
        EXPECT_EQ(none.pieces, 0u) << target;
    }
    EXPECT_EQ(server.count("/big"), 1u); // the redirect was not followed

    Collect capped;
    capped.limit = 1000;
    auto refused = run(rt->executor(), client->stream(get(server.url("/big")), capped.sink()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "enough");

    auto seen = server.seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].content_type, ""); // a GET without a body carries no type
    EXPECT_EQ(client->idle_connections(), 0u);
}

TEST_F(HttpTest, StreamReadTimeOutCountsFromTheLastRead) {
    TestServer server([](const Seen &s) {
        return Reply{200, "0123456789abcdef", {}, Reply::Mode::Stall, s.target == "/long" ? 3000ms : 300ms};
    });
    Builder b;
    b.tls = *tls::build_config();
    b.total_timeout = std::nullopt;
    b.read_timeout = 1500ms;
    auto patient = ClientHttp::create(b);
    ASSERT_TRUE(patient);
    Collect brief;
    auto ok = run(rt->executor(), patient->stream(get(server.url("/short")), brief.sink()));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(brief.body, "0123456789abcdef");
    Collect stalled;
    auto r = run(rt->executor(), patient->stream(get(server.url("/long")), stalled.sink()));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("timeout"), std::string::npos) << r.error();
}

TEST_F(HttpTest, StreamConnectFailureIsTheTransportsText) {
    Collect none;
    auto r =
        run(rt->executor(),
            client->stream(get("https://127.0.0.1:" + std::to_string(closed_port()) + "/x"), none.sink()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("cannot connect: ", 0), 0u) << r.error();
    auto bad = run(rt->executor(), client->stream(get("ftp://127.0.0.1/x"), none.sink()));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "not an http or https URL");
}

// A body read piece by piece from memory, counting its reads; `fail_at` makes the read at that offset fail.
BodySource counted(std::shared_ptr<const std::string> bytes, std::shared_ptr<std::size_t> reads,
                   std::uint64_t fail_at = ~std::uint64_t{0}) {
    BodySource body;
    body.length = bytes->size();
    body.read =
        [=](std::uint64_t offset,
            std::span<std::uint8_t> buffer) -> asio::awaitable<std::expected<std::size_t, std::string>> {
        ++*reads;
        if (offset >= fail_at)
            co_return std::unexpected(std::string("the disk said no"));
        const std::size_t n = std::min<std::size_t>(buffer.size(), bytes->size() - offset);
        std::copy_n(bytes->data() + offset, n, reinterpret_cast<char *>(buffer.data()));
        co_return n;
    };
    return body;
}

// Keeps the status, the declared length and the pieces of a reply.
struct Taken {
    std::uint16_t status = 0;
    std::optional<std::uint64_t> length;
    std::string body;
    std::size_t pieces = 0;
    ReplySink sink() {
        ReplySink s;
        s.head = [this](std::uint16_t st,
                        std::optional<std::uint64_t> n) -> std::expected<void, std::string> {
            status = st;
            length = n;
            return {};
        };
        s.chunk = [this](std::span<const std::uint8_t> b) -> std::expected<void, std::string> {
            ++pieces;
            body.append(reinterpret_cast<const char *>(b.data()), b.size());
            return {};
        };
        return s;
    }
};

TEST_F(HttpTest, ExchangeStreamsBothWaysWithExactlyTheCallersHeaders) {
    const auto up = std::make_shared<const std::string>(300 * 1024, 'u');
    const std::string down(200 * 1024, 'd');
    TestServer server([&](const Seen &s) {
        if (s.target == "/moved")
            return Reply{302, "", {}, Reply::Mode::Normal, {}, {{"Location", "/put"}}};
        return Reply{200, down};
    });
    auto reads = std::make_shared<std::size_t>(0);
    StreamRequest put{server.url("/put"), Method::Put, {{"X-Signed", "v=1"}}, counted(up, reads)};
    Taken taken;
    auto got = run(rt->executor(), client->exchange(put, taken.sink()));
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(*got, 200);
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(taken.length, down.size());
    EXPECT_EQ(taken.body, down);
    EXPECT_GT(taken.pieces, 1u);
    EXPECT_GT(*reads, 1u); // never read whole
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "PUT");
    EXPECT_EQ(seen[0].body, *up);
    EXPECT_EQ(seen[0].content_type, ""); // nothing of the transport's own
    EXPECT_EQ(seen[0].authorization, "");

    // A redirect is an answer like any other: handed over, never followed.
    Taken moved;
    auto r = run(rt->executor(), client->exchange({server.url("/moved"), Method::Get, {}, {}}, moved.sink()));
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, 302);
    EXPECT_EQ(server.count("/put"), 1u);

    // A source that fails ends the exchange with its text.
    Taken failed;
    auto broken = run(rt->executor(),
                      client->exchange({server.url("/put"), Method::Put, {}, counted(up, reads, 64 * 1024)},
                                       failed.sink()));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().text, "the disk said no");
    EXPECT_EQ(failed.status, 0);
}

TEST_F(HttpTest, ExchangeRefusesAHeaderThatCannotBeSentBeforeSending) {
    TestServer server([](const Seen &) { return Reply{200, "{}"}; });
    const Headers bad[] = {
        {{"X-Evil", "a\r\nX-Injected: 1"}},
        {{"Bad Name", "v"}},
        {{"", "v"}},
        {{"X-Del", std::string("a\x7f", 2)}},
    };
    for (const auto &headers : bad) {
        Taken none;
        auto r =
            run(rt->executor(), client->exchange({server.url("/x"), Method::Get, headers, {}}, none.sink()));
        ASSERT_FALSE(r) << headers[0].first;
        EXPECT_EQ(r.error().text.rfind("the header ", 0), 0u) << r.error().text;
    }
    EXPECT_EQ(server.connections(), 0u);
    Taken tab;
    EXPECT_TRUE(run(rt->executor(),
                    client->exchange({server.url("/x"), Method::Get, {{"X-Tab", "a\tb"}}, {}}, tab.sink())));
    EXPECT_EQ(server.seen().size(), 1u);
}

// A long-lived stream's small pieces go on as they arrive, not once a whole 64 KiB piece has come: the
// server sends 40 bytes, then the other 40 two seconds later.
TEST_F(HttpTest, BothStreamsHandOnWhatHasArrived) {
    using Clock = std::chrono::steady_clock;
    TestServer server([](const Seen &) {
        return Reply{200, std::string(80, 'h'), {}, Reply::Mode::Stall, 2000ms};
    });
    std::vector<std::pair<Clock::time_point, std::size_t>> pieces;
    auto streamed =
        run(rt->executor(), client->stream(get(server.url("/s")),
                                           [&](std::string_view p) -> std::expected<void, std::string> {
                                               pieces.emplace_back(Clock::now(), p.size());
                                               return {};
                                           }));
    ASSERT_TRUE(streamed) << streamed.error();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].second, 40u);
    EXPECT_GE(pieces[1].first - pieces[0].first, 1500ms);

    std::optional<Clock::time_point> head, first;
    ReplySink sink;
    sink.head = [&](std::uint16_t, std::optional<std::uint64_t>) -> std::expected<void, std::string> {
        head = Clock::now();
        return {};
    };
    sink.chunk = [&](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        if (!first) {
            first = Clock::now();
            EXPECT_EQ(bytes.size(), 40u);
        }
        return {};
    };
    auto exchanged = run(rt->executor(), client->exchange({server.url("/x"), Method::Get, {}, {}}, sink));
    ASSERT_TRUE(exchanged) << exchanged.error().text;
    ASSERT_TRUE(head && first);
    EXPECT_LE(*first - *head, 100ms);
}

// A taker that is behind holds the reading up: while its `ready` waits, no more of a 4 MiB body is read.
TEST_F(HttpTest, ATakerBehindHoldsTheReadingUp) {
    const std::string big(4 * 1024 * 1024, 'b');
    TestServer server([&](const Seen &) { return Reply{200, big}; });
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> held{true};
    ReplySink sink;
    sink.head = [](std::uint16_t, std::optional<std::uint64_t>) -> std::expected<void, std::string> {
        return {};
    };
    sink.chunk = [&](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        taken += bytes.size();
        return {};
    };
    sink.ready = [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        while (held) {
            timer.expires_after(5ms);
            co_await timer.async_wait(asio::use_awaitable);
        }
    };
    auto done = asio::co_spawn(
        rt->executor(), client->exchange({server.url("/big"), Method::Get, {}, {}}, sink), asio::use_future);
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(taken.load(), 0u);
    EXPECT_LT(taken.load(), big.size() / 4) << "read on while the taker was behind";
    held = false;
    ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
    auto got = done.get();
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(taken.load(), big.size());
}

// A client made at its first request: never before, once for all, and a failed make fails every request.
TEST(MadeOnFirstUse, MakesTheClientAtTheFirstRequestOnly) {
    pki();
    TestServer server([](const Seen &) { return Reply{200, "{}"}; });
    auto rt = wemb_runtime::Runtime::create("test", 1);
    for (const bool works : {true, false}) {
        std::atomic<int> made = 0;
        auto http = made_on_first_use([&]() -> std::expected<ClientHttp, std::string> {
            ++made;
            if (!works)
                return std::unexpected(std::string("no trust store"));
            return ClientHttp::create(tls::build_config(), nullptr, nullptr);
        });
        EXPECT_EQ(made, 0);
        for (int i = 0; i < 2; ++i) {
            auto reply =
                run(rt->executor(), http->send({server.url("/me"), std::nullopt, std::nullopt, Method::Get}));
            EXPECT_EQ(reply.has_value(), works);
        }
        EXPECT_EQ(made, 1);
    }
    EXPECT_EQ(server.seen().size(), 2u);
}

TEST(ProxyAddress, ReadsSchemeAndDefaultPorts) {
    struct Case {
        const char *text;
        std::optional<Proxy> want;
    } cases[] = {
        {"proxy.test:3128", Proxy{"http", "proxy.test", 3128}},
        {"http://proxy.test", Proxy{"http", "proxy.test", 80}},
        {"socks5://10.0.0.1", Proxy{"socks5", "10.0.0.1", 1080}},
        {"SOCKS5H://h:9", Proxy{"socks5h", "h", 9}},
        {"http://", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_proxy(c.text), c.want) << c.text;
}

TEST(Prober, AnswersForTheReplyWithinTheLimit) {
    pki();
    TestServer server([](const Seen &s) {
        if (s.target == "/ping")
            return Reply{204, ""};
        if (s.target == "/moved")
            return Reply{301, "{}"};
        return Reply{200, "{\"slow\":\"body\"}", {}, Reply::Mode::Stall, 2000ms};
    });
    auto rt = wemb_runtime::Runtime::create("test", 1);
    auto prober = probe(tls::build_config(), nullptr);
    ASSERT_TRUE(prober);
    auto ask = [&](std::string url, auto limit) { return run(rt->executor(), (*prober)(url, limit)); };
    EXPECT_TRUE(ask(server.url("/ping"), 2s));
    EXPECT_TRUE(ask(server.url("/ping"), 2s));
    EXPECT_FALSE(ask(server.url("/moved"), 2s));
    EXPECT_FALSE(ask(server.url("/stall"), 300ms));
    EXPECT_FALSE(ask("https://127.0.0.1:" + std::to_string(closed_port()) + "/ping", 2s));
    EXPECT_FALSE(ask("not a url", 2s));
    // Never a kept connection. The stalled probe may give up before the server has taken its
    // connection, which it still does after.
    EXPECT_TRUE(wemb_runtime::testing::wait_until([&] { return server.connections() == 4u; }))
        << server.connections();
    auto seen = server.seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].cache_control, "no-store");
    EXPECT_EQ(seen[0].content_type, ""); // nothing a GET does not need
}

// The plain and the streamed exchange build their requests alike and differ only where each must.
TEST_F(HttpTest, EachExchangeSendsTheHeadersItNeeds) {
    TestServer server([](const Seen &) { return Reply{200, "{}"}; });
    enum class Way { Send, Stream };
    struct Case {
        Way way;
        HttpRequest request;
        std::string content_type, authorization;
    };
    const auto url = server.url("/headers");
    const std::vector<Case> cases = {
        {Way::Send, {url, std::nullopt, "tok", Method::Get}, "application/json", "Bearer tok"},
        {Way::Send, {url, "png", std::nullopt, Method::Put, "image/png"}, "image/png", ""},
        {Way::Stream, {url, std::nullopt, "tok", Method::Get}, "", "Bearer tok"},
        {Way::Stream, {url, "{}", std::nullopt, Method::Post}, "application/json", ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        if (c.way == Way::Send) {
            ASSERT_TRUE(send(c.request));
        } else {
            Collect body;
            ASSERT_TRUE(run(rt->executor(), client->stream(c.request, body.sink())));
        }
        auto seen = server.seen();
        ASSERT_EQ(seen.size(), i + 1);
        EXPECT_EQ(seen[i].content_type, c.content_type);
        EXPECT_EQ(seen[i].authorization, c.authorization);
        EXPECT_EQ(seen[i].cache_control, "");
        EXPECT_EQ(seen[i].body, c.request.body.value_or(""));
    }
}

} // namespace
} // namespace wemb_http::testing
