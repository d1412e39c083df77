// The WebSocket link against a real TLS WebSocket server on loopback, with a test CA that the
// system trust store is pointed at, and through a real CONNECT proxy.

#include "client_end.hpp"
#include "http/tests/certs.hpp"
#include "net/address.hpp"
#include "net/client.hpp"
#include "net/connector.hpp"
#include "net/ws.hpp"
#include "peers/chat_server.hpp"
#include "peers/connect_proxy.hpp"
#include "proto/codec.hpp"
#include "runtime/runtime.hpp"
#include "runtime/tests/support.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/websocket/error.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

namespace wemb_net::ws {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;
using testing::ChatServer;
using testing::ConnectProxy;
using transport::Incoming;
using transport::Link;
using wemb_http::testing::KeyPair;
using WS = ChatServer::WS;

// Made once per test program; SSL_CERT_FILE names only `ca`, before the TLS configuration exists.
struct Pki {
    KeyPair ca = wemb_http::testing::make_ca("wemb test CA");
    KeyPair stranger = wemb_http::testing::make_ca("unknown CA");
    KeyPair server = wemb_http::testing::make_server_cert(ca, {"localhost", "chat.test"}, {"127.0.0.1"});
    KeyPair other_name = wemb_http::testing::make_server_cert(ca, {"other.test"}, {});
    KeyPair untrusted = wemb_http::testing::make_server_cert(stranger, {"localhost"}, {"127.0.0.1"});
    KeyPair expired = wemb_http::testing::make_server_cert(ca, {"localhost"}, {"127.0.0.1"}, -7200, -3600);
    KeyPair early = wemb_http::testing::make_server_cert(ca, {"localhost"}, {"127.0.0.1"}, 3600, 7200);
    Pki() { setenv("SSL_CERT_FILE", wemb_http::testing::write_temp("ca.pem", ca.cert_pem).c_str(), 1); }
};
const Pki &pki() {
    static Pki p;
    return p;
}

class Link_ : public ::testing::Test {
protected:
    void SetUp() override {
        pki();
        for (const char *v : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
    }
};

template <class T> T run(std::function<asio::awaitable<T>()> body, std::chrono::seconds limit = 15s) {
    wemb_runtime::Runtime rt("core", 2);
    auto done = asio::co_spawn(rt.make_strand(), body(), asio::use_future);
    EXPECT_EQ(done.wait_for(limit), std::future_status::ready) << "the test body hung";
    return done.get();
}

std::string url_of(const ChatServer &s, std::string host = "localhost", std::string path = "/chat") {
    return "wss://" + host + ":" + std::to_string(s.port()) + path;
}

// Opens a link to `url` and gives the items the server's handler causes until the queue ends.
std::vector<Incoming> items_from(const std::string &url) {
    return run<std::vector<Incoming>>([&]() -> asio::awaitable<std::vector<Incoming>> {
        auto link = co_await open(*chat_url(url, false));
        std::vector<Incoming> items;
        EXPECT_TRUE(link) << link.error().text;
        if (!link)
            co_return items;
        for (;;) {
            auto item = co_await wemb_runtime::with_timeout(link->incoming.recv(), 5s);
            if (!item || !*item)
                break;
            items.push_back(std::move(**item));
        }
        co_return items;
    });
}

std::string open_error(const std::string &url, Limits limits = {}) {
    return run<std::string>([&]() -> asio::awaitable<std::string> {
        auto link = co_await open(*chat_url(url, false), limits);
        co_return link ? std::string("opened") : link.error().text;
    });
}

Incoming::Closed closed_of(const Incoming &i) {
    auto *c = std::get_if<Incoming::Closed>(&i.value);
    return c ? *c : Incoming::Closed{"(a frame)", 0};
}

TEST_F(Link_, UpgradeSendsExactlyTheHandshakeHeaders) {
    ChatServer server({pki().server, "brask.chat.v1+proto", false,
                       [](WS &ws) -> asio::awaitable<void> { co_await ws.close(1000); }});
    items_from(url_of(server, "localhost", "/chat?v=1"));
    auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/chat?v=1");
    std::map<std::string, std::string> fields;
    for (auto &[k, v] : reqs[0].fields)
        fields[k] = v;
    ASSERT_EQ(fields.size(), reqs[0].fields.size()) << "a header was sent twice";
    EXPECT_EQ(fields["Host"], "localhost:" + std::to_string(server.port()));
    EXPECT_EQ(fields["Upgrade"], "websocket");
    EXPECT_EQ(fields["Connection"], "Upgrade");
    EXPECT_EQ(fields["Sec-WebSocket-Version"], "13");
    EXPECT_EQ(fields["Sec-WebSocket-Protocol"], "brask.chat.v1+proto");
    EXPECT_EQ(fields["Sec-WebSocket-Key"].size(), 24u);
    EXPECT_EQ(fields.size(), 6u) << "only the handshake's headers may be sent";
}

TEST(Upgrade, PortAndHostRules) {
    struct Case {
        const char *url;
        std::uint16_t port;
        const char *authority;
        const char *target;
    };
    const Case cases[] = {
        {"wss://chat.example", 443, "chat.example", "/"},
        {"wss://chat.example:443/s", 443, "chat.example", "/s"},
        {"wss://Chat.Example:8443/s?a=b", 8443, "chat.example:8443", "/s?a=b"},
        {"ws://localhost/s", 80, "localhost", "/s"},
        {"ws://localhost:80/s", 80, "localhost", "/s"},
        {"ws://localhost:8080", 8080, "localhost:8080", "/"},
        {"wss://[::1]:9000/x", 9000, "[::1]:9000", "/x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        auto up = upgrade_of(*address::parse(c.url));
        ASSERT_TRUE(up) << up.error().text;
        EXPECT_EQ(up->port, c.port);
        EXPECT_EQ(up->authority, c.authority);
        EXPECT_EQ(up->target, c.target);
    }
    EXPECT_EQ(upgrade_of(*address::parse("wss://[::1]/")).value().host, "[::1]");
    EXPECT_EQ(upgrade_of(*address::parse("mailto:a@b")).error().text, "the chat's address has no host");
    EXPECT_EQ(upgrade_of(*address::parse("foo://h/")).error().text, "the chat's address has no port");
    EXPECT_FALSE(upgrade_of(*address::parse("foo://h:1/")));
}

TEST_F(Link_, SubprotocolMustBeExactlyTheChats) {
    for (std::optional<std::string> answer :
         {std::optional<std::string>("Brask.chat.v1+proto"),
          std::optional<std::string>("brask.chat.v2+proto"), std::optional<std::string>()}) {
        SCOPED_TRACE(answer.value_or("(none)"));
        ChatServer server({pki().server, answer, false, {}});
        EXPECT_EQ(open_error(url_of(server)), "the server did not choose brask.chat.v1+proto");
    }
}

TEST_F(Link_, ReaderTurnsMessagesIntoItems) {
    ChatServer server({pki().server, "brask.chat.v1+proto", false, [](WS &ws) -> asio::awaitable<void> {
                           const std::string one = "one", none, two("\x00\xff", 2), hello = "hello";
                           co_await ws.write(one);
                           co_await ws.write(none);
                           co_await ws.ping();
                           co_await ws.write(two);
                           co_await ws.write(hello, false);
                           co_await ws.read();
                       }});
    auto items = items_from(url_of(server));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(std::get<Incoming::Frame>(items[0].value).bytes, "one");
    EXPECT_EQ(std::get<Incoming::Frame>(items[1].value).bytes, "");
    EXPECT_EQ(std::get<Incoming::Frame>(items[2].value).bytes, std::string("\x00\xff", 2));
    auto c = closed_of(items[3]);
    EXPECT_EQ(c.reason, "a text frame");
    EXPECT_EQ(c.code, std::optional<std::uint16_t>(1003));
}

TEST_F(Link_, CloseCodesAndReasons) {
    struct Case {
        std::uint16_t sent_code; // 0: a close frame without a code
        std::string sent_reason;
        std::optional<std::uint16_t> code;
        std::string reason;
    };
    const Case cases[] = {
        {4001, "go away", 4001, "go away"},
        {1000, "", 1000, ""},
        {0, "", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        ChatServer server({pki().server, "brask.chat.v1+proto", false,
                           [code = c.sent_code, why = c.sent_reason](WS &ws) -> asio::awaitable<void> {
                               co_await ws.close(code, why);
                           }});
        auto items = items_from(url_of(server));
        ASSERT_EQ(items.size(), 1u);
        auto got = closed_of(items[0]);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.reason, c.reason);
    }
}

TEST_F(Link_, MessagesOverSixteenMebibytesEndTheLink) {
    ChatServer server({pki().server, "brask.chat.v1+proto", false, [](WS &ws) -> asio::awaitable<void> {
                           const std::string fits(kMaxMessage, 'a'), over(kMaxMessage + 1, 'b');
                           co_await ws.write(fits);
                           co_await ws.write(over);
                           co_await ws.read();
                       }});
    auto items = items_from(url_of(server));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(std::get<Incoming::Frame>(items[0].value).bytes.size(), kMaxMessage);
    auto c = closed_of(items[1]);
    EXPECT_EQ(c.code, std::nullopt);
    // The WebSocket layer's text for a message over the limit, not that of the TLS teardown after it.
    EXPECT_EQ(c.reason, beast::error_code(websocket::error::message_too_big).message());
}

TEST_F(Link_, WriterSendsEachFrameAsOneMessageThenClosesWithoutCode) {
    auto got = std::make_shared<std::vector<std::string>>();
    auto close_code = std::make_shared<std::atomic<int>>(-1);
    ChatServer server({pki().server, "brask.chat.v1+proto", false, [=](WS &ws) -> asio::awaitable<void> {
                           for (;;) {
                               auto read = co_await ws.read();
                               if (read.ec) {
                                   *close_code = read.closed ? int(ws.close_code()) : -2;
                                   co_return;
                               }
                               EXPECT_TRUE(read.binary);
                               got->push_back(std::move(read.data));
                           }
                       }});
    run<bool>([&]() -> asio::awaitable<bool> {
        auto link = co_await open(*chat_url(url_of(server), false));
        EXPECT_TRUE(link);
        if (!link)
            co_return false;
        for (std::string f : {"first", "", "third"})
            link->sender.send(f);
        link->sender = wemb_runtime::unbounded<transport::Bytes>().first; // the link's own sender is gone
        auto end = co_await wemb_runtime::with_timeout(link->incoming.recv(), 5s);
        EXPECT_TRUE(end && *end); // the server's answer to the close
        co_return true;
    });
    EXPECT_TRUE(wemb_runtime::testing::wait_until([&] { return server.ended() != 0; }));
    EXPECT_EQ(*got, (std::vector<std::string>{"first", "", "third"}));
    EXPECT_EQ(close_code->load(), 0) << "a close frame without a status code";
}

TEST_F(Link_, ReleasingTheLinkStopsItsTasks) {
    ChatServer server({pki().server, "brask.chat.v1+proto", false,
                       [](WS &ws) -> asio::awaitable<void> { co_await ws.read(); }});
    run<bool>([&]() -> asio::awaitable<bool> {
        auto link = co_await open(*chat_url(url_of(server), false));
        EXPECT_TRUE(link);
        co_return true;
    });
    EXPECT_TRUE(wemb_runtime::testing::wait_until([&] { return server.ended() != 0; }));
    EXPECT_EQ(server.ended(), 1);
}

TEST_F(Link_, SilentServerTimesOut) {
    ChatServer server({pki().server, "brask.chat.v1+proto", true, {}});
    // The message names the limit that ended the attempt.
    EXPECT_EQ(open_error(url_of(server), Limits{2s, 5s, 5s}), "the chat did not open in time");
    EXPECT_TRUE(wemb_runtime::testing::wait_until([&] { return server.requests().size() == 1u; }));
}

TEST_F(Link_, ProxyThatNeverAnswersTimesOut) {
    ChatServer server({pki().server, "brask.chat.v1+proto", false, {}});
    ConnectProxy proxy({"", false, false});
    setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    EXPECT_EQ(open_error(url_of(server, "chat.test"), Limits{5s, 5s, 300ms}),
              "the proxy did not answer in time");
    unsetenv("HTTPS_PROXY");
    EXPECT_EQ(proxy.heads().size(), 1u);
}

TEST_F(Link_, RefusedCertificatesSayWhy) {
    ChatServer good({pki().server, "brask.chat.v1+proto", false, {}});
    EXPECT_EQ(open_error(url_of(good, "127.0.0.1")), "opened");
    struct Case {
        const KeyPair *cert;
        const char *localhost;
        const char *loopback;
    };
    const Case cases[] = {
        {&pki().untrusted, "the server's certificate comes from an authority this computer does not trust",
         "the server's certificate comes from an authority this computer does not trust"},
        {&pki().other_name, "the server's certificate is not issued for localhost",
         "the server's certificate is not issued for 127.0.0.1"},
        {&pki().expired, "the server's certificate has expired", "the server's certificate has expired"},
        {&pki().early, "the server's certificate is not valid yet",
         "the server's certificate is not valid yet"},
    };
    for (const auto &c : cases) {
        ChatServer server({*c.cert, "brask.chat.v1+proto", false, {}});
        EXPECT_EQ(open_error(url_of(server, "localhost")), c.localhost);
        EXPECT_EQ(open_error(url_of(server, "127.0.0.1")), c.loopback);
        EXPECT_TRUE(server.requests().empty());
    }
}

// A ticket source that points at the test server.
class Tickets : public transport::TicketSource {
public:
    explicit Tickets(std::string url) : url_(std::move(url)) {}
    asio::awaitable<std::expected<transport::Endpoint, transport::TicketError>> ticket() override {
        co_return transport::Endpoint{*chat_url(url_, false), "T-1"};
    }

private:
    std::string url_;
};

using testing::read_frame;
using testing::send_frame;

TEST_F(Link_, IdentifyReadyRequestResponseThroughTheProxy) {
    auto identified = std::make_shared<std::string>();
    ChatServer server({pki().server, "brask.chat.v1+proto", false, [=](WS &ws) -> asio::awaitable<void> {
                           auto identify = co_await read_frame(ws);
                           if (!identify || !identify->has_identify())
                               co_return;
                           *identified = identify->identify().ticket();
                           wemb_proto::v1::ServerFrame ready;
                           ready.mutable_ready()->set_user_id(42);
                           co_await send_frame(ws, ready);
                           for (;;) {
                               auto req = co_await read_frame(ws);
                               if (!req)
                                   co_return;
                               if (!req->has_search())
                                   continue;
                               wemb_proto::v1::ServerFrame resp;
                               resp.mutable_response()->set_id(req->id());
                               resp.mutable_response()->mutable_search()->add_users()->set_id(7);
                               co_await send_frame(ws, resp);
                           }
                       }});
    ConnectProxy::Options relay;
    relay.hosts = {{"chat.test", "127.0.0.1"}};
    ConnectProxy proxy(relay);
    setenv("HTTPS_PROXY", ("http://al%40ice:s3cret@127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);

    bool answered = run<bool>([&]() -> asio::awaitable<bool> {
        auto ex = co_await asio::this_coro::executor;
        auto client =
            client::ChatClient::spawn(ex, client::Config{}, std::make_shared<proxy::ProxiedConnector>(),
                                      std::make_shared<Tickets>(url_of(server, "chat.test")));
        client.start();
        auto reader = client.status;
        for (int i = 0; i < 200 && reader.get().state != client::State::Connected; ++i)
            co_await wemb_runtime::with_timeout(reader.changed(), 50ms);
        EXPECT_EQ(reader.get().state, client::State::Connected);
        wire::Op op;
        op.mutable_search()->set_query("x");
        auto outcome = co_await client.request(std::move(op));
        co_await testing::let_go(std::move(client));
        co_return outcome.has_value() && *outcome && (*outcome)->search().users_size() == 1 &&
            (*outcome)->search().users(0).id() == 7;
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(*identified, "T-1");
    auto heads = proxy.heads();
    ASSERT_EQ(heads.size(), 1u);
    std::string target = "chat.test:" + std::to_string(server.port());
    EXPECT_EQ(heads[0], "CONNECT " + target + " HTTP/1.1\r\nHost: " + target +
                            "\r\nProxy-Authorization: Basic YWxAaWNlOnMzY3JldA==\r\n\r\n");
    unsetenv("HTTPS_PROXY");
}

// The proxy goes where the client asked, so a test only passes when the client named the right host and
// port: the same name resolved elsewhere by the proxy reaches no chat server.
TEST_F(Link_, TheProxyRelaysToTheHostTheClientNamed) {
    ChatServer server(
        {pki().server, "brask.chat.v1+proto", false, [](WS &) -> asio::awaitable<void> { co_return; }});
    for (const auto &[address, opens] : {std::pair{"127.0.0.1", true}, std::pair{"127.0.0.2", false}}) {
        SCOPED_TRACE(address);
        ConnectProxy::Options relay;
        relay.hosts = {{"chat.test", address}};
        ConnectProxy proxy(relay);
        setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
        EXPECT_EQ(open_error(url_of(server, "chat.test")) == "opened", opens);
        auto heads = proxy.heads();
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_TRUE(heads[0].starts_with("CONNECT chat.test:" + std::to_string(server.port()) + " "))
            << heads[0];
    }
    unsetenv("HTTPS_PROXY");
}

// The connector reads the user's proxy setting at every attempt: set, it wins over the system's
// proxy; empty, the system's applies.
TEST_F(Link_, TheConnectorsProxySettingWinsOverTheSystemsProxy) {
    ChatServer server(
        {pki().server, "brask.chat.v1+proto", false, [](WS &) -> asio::awaitable<void> { co_return; }});
    ConnectProxy::Options relay;
    relay.hosts = {{"chat.test", "127.0.0.1"}};
    ConnectProxy system(relay), chosen(relay);
    setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(system.port())).c_str(), 1);
    proxy::ProxySetting setting;
    auto opens = [&] {
        return run<bool>([&]() -> asio::awaitable<bool> {
            proxy::ProxiedConnector connector(setting);
            auto link = co_await connector.connect(*chat_url(url_of(server, "chat.test"), false));
            co_return link.has_value();
        });
    };
    EXPECT_TRUE(opens());
    EXPECT_EQ(system.heads().size(), 1u);
    setting.set(*proxy::Proxy::parse("http://127.0.0.1:" + std::to_string(chosen.port())));
    EXPECT_TRUE(opens());
    EXPECT_EQ(chosen.heads().size(), 1u);
    EXPECT_EQ(system.heads().size(), 1u) << "the system's proxy is not asked while a setting is made";
    unsetenv("HTTPS_PROXY");
}

} // namespace
} // namespace wemb_net::ws
