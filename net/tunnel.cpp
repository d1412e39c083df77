/*
 * Gets a TCP stream through an HTTP proxy. open() resolves and connects to the proxy, then
 * handshake() sends what request() builds, reads the answer head and lets check_head() judge its
 * status line. Failures travel as text in std::expected, since the as_tuple token turns socket
 * errors into values rather than exceptions.
 */
#include "net/tunnel.hpp"

#include "base/utf8.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace wemb_net::tunnel {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// The resolver wants a bare address, so "[::1]" becomes "::1"; a name or an IPv4 address passes
// unchanged.
std::string unbracket(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return std::string(host);
}

} // namespace

std::string request(std::string_view host, std::uint16_t port,
                    const std::optional<std::string> &credentials) {
    // The brackets of an IPv6 host stay here, as they keep its colons apart from the port: "[::1]"
    // and 443 give "[::1]:443".
    std::string target = std::string(host) + ":" + std::to_string(port);
    std::string r = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (credentials)
        r += "Proxy-Authorization: Basic " + *credentials + "\r\n";
    r += "\r\n";
    return r;
}

std::expected<void, std::string> check_head(std::string_view raw) {
    // The status line may end up in the error text, so invalid UTF-8 is replaced first. `line` and
    // `rest` are views into `head`, which has to outlive them.
    std::string head = wemb_base::utf8::replace_invalid(raw);
    std::string_view line(head);
    if (auto lf = line.find('\n'); lf != std::string_view::npos)
        line = line.substr(0, lf);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    std::string_view rest = line;
    // Takes the next word off the front of `rest`, or gives an empty view at the end. For
    // "HTTP/1.1 200 OK" the first call yields "HTTP/1.1" and the second "200".
    auto word = [&]() {
        while (!rest.empty() && is_space(rest.front()))
            rest.remove_prefix(1);
        std::size_t n = 0;
        while (n < rest.size() && !is_space(rest[n]))
            ++n;
        auto w = rest.substr(0, n);
        rest.remove_prefix(n);
        return w;
    };
    word();
    std::string_view status = word();
    // Any status starting with 2 opens the tunnel. "HTTP/1.1 407 Denied" is refused with that line
    // quoted, and "HTTP/2 200" fails on the version.
    if (line.size() >= 7 && line.starts_with("HTTP/1.") && !status.empty() && status.front() == '2')
        return {};
    return std::unexpected("the proxy refused: " + std::string(line));
}

asio::awaitable<std::expected<void, std::string>>
handshake(tcp::socket &socket, std::string host, std::uint16_t port, std::optional<std::string> credentials) {
    auto token = asio::as_tuple(asio::use_awaitable);
    // A named local, because the buffer only points at the string and the write may suspend.
    std::string req = request(host, port, credentials);
    auto [wec, written] = co_await asio::async_write(socket, asio::buffer(req), token);
    if (wec)
        co_return std::unexpected("the proxy: " + wec.message());

    // One byte at a time: whatever follows the head belongs to TLS.
    std::string head;
    char byte;
    for (;;) {
        auto [rec, n] = co_await socket.async_read_some(asio::buffer(&byte, 1), token);
        if (rec == asio::error::interrupted)
            continue;
        if (rec)
            co_return std::unexpected("the proxy closed: " + rec.message());
        if (n == 0)
            continue;
        head.push_back(byte);
        // The end is tested before the length, so a head of exactly kMaxHead bytes is still
        // accepted if it is complete.
        if (head.size() >= 4 && head.ends_with("\r\n\r\n"))
            break;
        if (head.size() >= kMaxHead)
            co_return std::unexpected(std::string("the proxy's answer is too long"));
    }
    co_return check_head(head);
}

asio::awaitable<std::expected<tcp::socket, std::string>> open(asio::any_io_executor ex, Via proxy,
                                                              std::string host, std::uint16_t port) {
    auto token = asio::as_tuple(asio::use_awaitable);
    tcp::resolver resolver(ex);
    // Named, not temporaries: g++ 12 mishandles temporaries that live across a co_await.
    const std::string name = unbracket(proxy.host), service = std::to_string(proxy.port);
    auto [rec, found] = co_await resolver.async_resolve(name, service, token);
    if (rec)
        co_return std::unexpected("the proxy: " + rec.message());
    tcp::socket socket(ex);
    // Tries the resolved endpoints in turn until one connects.
    auto [cec, ep] = co_await asio::async_connect(socket, found, token);
    if (cec)
        co_return std::unexpected("the proxy: " + cec.message());
    boost::system::error_code ignored;
    // Without this option the tunnel still works, only with small writes possibly delayed, so an
    // error is ignored.
    socket.set_option(tcp::no_delay(true), ignored);
    auto done = co_await handshake(socket, std::move(host), port, proxy.credentials);
    if (!done)
        co_return std::unexpected(std::move(done.error())); // the socket closes with its scope
    co_return std::move(socket);
}

} // namespace wemb_net::tunnel
