// The CONNECT tunnel against a real proxy on loopback, and the reading of its answer head.

#include "net/proxy.hpp"
#include "net/tunnel.hpp"
#include "peers/connect_proxy.hpp"
#include "runtime/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace wemb_net::tunnel {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::ConnectProxy;

template <class T> T run(std::function<asio::awaitable<T>(asio::any_io_executor)> body) {
    wemb_runtime::Runtime rt("core", 1);
    auto done = asio::co_spawn(rt.make_strand(), body(rt.executor()), asio::use_future);
    EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
    return done.get();
}

TEST(TunnelHead, StatusLines) {
    struct Case {
        const char *head;
        bool open;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", true},
        {"HTTP/1.0 200\r\nVia: x\r\n\r\n", true},
        {"HTTP/1.1 204 No Content\r\n\r\n", true},
        {"HTTP/1.1 2xx odd\r\n\r\n", true},
        {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false},
        {"HTTP/2 200\r\n\r\n", false},
        {"HTTP/1.1\r\n\r\n", false},
        {"HTTP/1.1 \r\n\r\n", false},
        {"SOCKS 200\r\n\r\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(check_head(c.head).has_value(), c.open);
    }
    EXPECT_EQ(
        check_head("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n").error(),
        "the proxy refused: HTTP/1.1 407 Proxy Authentication Required");
    EXPECT_EQ(check_head("HTTP/1.1 403 \xff\r\n\r\n").error(),
              "the proxy refused: HTTP/1.1 403 \xEF\xBF\xBD");
}

TEST(TunnelRequest, ExactLines) {
    EXPECT_EQ(request("chat.example", 443, std::nullopt),
              "CONNECT chat.example:443 HTTP/1.1\r\nHost: chat.example:443\r\n\r\n");
    EXPECT_EQ(request("[2001:db8::1]", 8443, "dTpw"),
              "CONNECT [2001:db8::1]:8443 HTTP/1.1\r\nHost: [2001:db8::1]:8443\r\n"
              "Proxy-Authorization: Basic dTpw\r\n\r\n");
}

// Opens a tunnel through `proxy` and reads `extra` bytes after the answer, if any.
struct Result {
    std::string error;
    std::string after;
};
Result tunnel_through(ConnectProxy &proxy, std::size_t extra = 0,
                      std::optional<std::string> credentials = {}) {
    return run<Result>([&](asio::any_io_executor ex) -> asio::awaitable<Result> {
        Via via{"127.0.0.1", proxy.port(), credentials};
        std::string target = "chat.example";
        auto socket = co_await open(ex, std::move(via), std::move(target), 443);
        if (!socket)
            co_return Result{socket.error(), {}};
        std::string after(extra, '\0');
        if (extra)
            co_await asio::async_read(*socket, asio::buffer(after), asio::use_awaitable);
        co_return Result{{}, after};
    });
}

TEST(Tunnel, LeavesBytesAfterTheHeadUnread) {
    ConnectProxy proxy({"HTTP/1.1 200 OK\r\nX-A: b\r\n\r\nEXTRA", false});
    auto r = tunnel_through(proxy, 5);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.after, "EXTRA");
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_EQ(proxy.heads()[0], "CONNECT chat.example:443 HTTP/1.1\r\nHost: chat.example:443\r\n\r\n");
}

TEST(Tunnel, SendsCredentialsOnlyToTheProxy) {
    ConnectProxy proxy({"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", false});
    auto r = tunnel_through(proxy, 0, "c2VjcmV0OnB3");
    EXPECT_EQ(r.error, "the proxy refused: HTTP/1.1 407 Proxy Authentication Required");
    ASSERT_EQ(proxy.heads().size(), 1u);
    EXPECT_NE(proxy.heads()[0].find("\r\nProxy-Authorization: Basic c2VjcmV0OnB3\r\n"), std::string::npos);
}

TEST(Tunnel, HeadLengthLimit) {
    std::string status = "HTTP/1.1 200 OK\r\nX-Pad: ";
    std::string exact = status + std::string(kMaxHead - status.size() - 4, 'p') + "\r\n\r\n";
    ASSERT_EQ(exact.size(), kMaxHead);
    ConnectProxy fits({exact + "Z", false});
    auto ok = tunnel_through(fits, 1);
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.after, "Z");

    ConnectProxy too_long({status + std::string(kMaxHead, 'p') + "\r\n\r\n", false});
    EXPECT_EQ(tunnel_through(too_long).error, "the proxy's answer is too long");
}

TEST(Tunnel, ClosedOrUnreachableProxy) {
    ConnectProxy hangs_up({"", false, true});
    auto closed = tunnel_through(hangs_up).error;
    EXPECT_TRUE(closed.starts_with("the proxy closed: ")) << closed;

    std::uint16_t unused;
    {
        ConnectProxy gone;
        unused = gone.port();
    }
    auto r = run<std::string>([&](asio::any_io_executor ex) -> asio::awaitable<std::string> {
        Via via{"127.0.0.1", unused, "c2VjcmV0OnB3"};
        std::string target = "chat.example";
        auto s = co_await open(ex, std::move(via), std::move(target), 443);
        co_return s ? std::string() : s.error();
    });
    EXPECT_TRUE(r.starts_with("the proxy: ")) << r;
    EXPECT_EQ(r.find("c2VjcmV0OnB3"), std::string::npos);
}

} // namespace
} // namespace wemb_net::tunnel
