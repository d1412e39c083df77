/*
 * Acts as an HTTP CONNECT proxy on a loopback port, with one coroutine per client. A session
 * records the request head, then follows the options: it hangs up, gives a fixed answer and
 * swallows what follows, or connects to the target and relays bytes both ways. The recorded heads
 * are guarded by the mutex.
 */
#include "connect_proxy.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <tuple>

namespace wemb_net::testing {

ConnectProxy::ConnectProxy(Options options)
    : options_(std::move(options)), loop_("proxy"),
      acceptor_(loop_.executor(), {asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(loop_.executor(), accept_loop(), asio::detached);
}

ConnectProxy::~ConnectProxy() {
    loop_.stop();
}

asio::awaitable<void> ConnectProxy::accept_loop() {
    for (;;) {
        auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
        if (ec)
            co_return;
        asio::co_spawn(loop_.executor(), session(std::make_shared<tcp::socket>(std::move(socket))),
                       asio::detached);
    }
}

// Copies one direction until a read or write fails, then shuts down only the sending side of the
// target. The receiver sees the end of the data while the opposite direction can still finish.
asio::awaitable<void> ConnectProxy::pump(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
    auto token = asio::as_tuple(asio::use_awaitable);
    char buf[16384];
    for (;;) {
        auto [ec, n] = co_await from->async_read_some(asio::buffer(buf), token);
        if (ec)
            break;
        auto [wec, m] = co_await asio::async_write(*to, asio::buffer(buf, n), token);
        if (wec)
            break;
    }
    boost::system::error_code ignored;
    to->shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> ConnectProxy::session(std::shared_ptr<tcp::socket> client) {
    auto token = asio::as_tuple(asio::use_awaitable);
    std::string head;
    char c;
    // Reading one byte at a time stops exactly at the blank line, so bytes the client sends early
    // for the tunnel stay in the socket for pump. The loop also ends at 65536 bytes.
    while (!head.ends_with("\r\n\r\n") && head.size() < 65536) {
        auto [ec, n] = co_await client->async_read_some(asio::buffer(&c, 1), token);
        if (ec)
            co_return;
        head.push_back(c);
    }
    {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
    }
    // The head is recorded by now; returning releases the socket, so the client gets a close
    // without any answer.
    if (options_.hang_up)
        co_return;
    if (!options_.relay) {
        auto [wec, m] = co_await asio::async_write(*client, asio::buffer(options_.answer), token);
        if (wec)
            co_return;
        char sink[256];
        for (;;) {
            auto [ec, n] = co_await client->async_read_some(asio::buffer(sink), token);
            if (ec)
                co_return;
        }
    }
    // "CONNECT host:port HTTP/1.1"; an IPv6 host comes in brackets.
    auto line = head.substr(0, head.find("\r\n"));
    // "CONNECT " is 8 characters. For "CONNECT [::1]:443 HTTP/1.1" the last space is at 17, giving
    // the 9 characters "[::1]:443"; splitting at the last colon leaves port "443" and host
    // "[::1]", then "::1".
    auto target = line.substr(8, line.rfind(' ') - 8);
    auto port = target.substr(target.rfind(':') + 1);
    auto host = target.substr(0, target.rfind(':'));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Looked up after the brackets are gone, so an IPv6 key is written bare.
    if (auto named = options_.hosts.find(host); named != options_.hosts.end())
        host = named->second;
    auto upstream = std::make_shared<tcp::socket>(loop_.executor());
    tcp::resolver resolver(loop_.executor());
    auto [rec, found] = co_await resolver.async_resolve(host, port, token);
    // Starting from the resolver's error means a failed lookup skips the connect and gets the same
    // 502 as a failed connect.
    boost::system::error_code cec = rec;
    if (!rec)
        std::tie(cec, std::ignore) = co_await asio::async_connect(*upstream, found, token);
    const std::string answer = cec ? std::string("HTTP/1.1 502 Bad Gateway\r\n\r\n") : options_.answer;
    auto [wec, m] = co_await asio::async_write(*client, asio::buffer(answer), token);
    if (wec || cec)
        co_return;
    // Both pumps share ownership of the two sockets, so whichever direction ends first leaves them
    // open for the other.
    asio::co_spawn(loop_.executor(), pump(upstream, client), asio::detached);
    co_await pump(client, upstream);
}

} // namespace wemb_net::testing
