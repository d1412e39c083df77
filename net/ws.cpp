/*
 * Opens the chat's WebSocket link. chat_url() decides which addresses are accepted at all. open()
 * settles the final address and the proxy, then runs open_on() under one overall timer. open_on()
 * splits the URL with upgrade_of(), gets a TCP socket directly or through the proxy, and hands it
 * to the TLS or plain finish step, which yields the Link. Failures come back as NetError values.
 */
#include "net/ws.hpp"

#include "base/text.hpp"

#include "http/tls.hpp"
#include "net/address.hpp"
#include "net/route.hpp"
#include "net/ws_detail.hpp"
#include "runtime/channel.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cctype>
#include <memory>

namespace wemb_net {

namespace {
bool loopback(const boost::urls::url &u) {
    switch (u.host_type()) {
    case boost::urls::host_type::ipv4:
        return u.host_ipv4_address().to_bytes()[0] == 127;
    case boost::urls::host_type::ipv6:
        return u.host_ipv6_address() == boost::urls::ipv6_address::loopback();
    case boost::urls::host_type::name:
        return u.host() == "localhost";
    default:
        return false;
    }
}
} // namespace

std::optional<boost::urls::url> chat_url(std::string_view text, bool allow_plain) {
    auto u = address::parse(text);
    if (!u)
        return std::nullopt;
    // An empty user name before "@" carries no credential; any password does.
    if (u->has_password() || (u->has_userinfo() && !u->encoded_user().empty()))
        return std::nullopt;
    if (u->scheme() == "wss")
        return std::move(*u);
    if (u->scheme() == "ws" && allow_plain && u->has_authority() && loopback(*u))
        return std::move(*u);
    return std::nullopt;
}

} // namespace wemb_net

namespace wemb_net::ws {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using detail::fail;
using detail::token;
using detail::unbracket;
using error::NetError;
using transport::Bytes;
using transport::Incoming;
using transport::Link;

namespace {

// Name lookup and connect share the one time limit the caller sets around this coroutine.
asio::awaitable<std::expected<tcp::socket, NetError>> connect_direct(asio::any_io_executor ex,
                                                                     std::string host, std::uint16_t port) {
    tcp::resolver resolver(ex);
    // Named, not temporaries: g++ 12 mishandles temporaries that live across a co_await.
    const std::string name = unbracket(host), service = std::to_string(port);
    auto [rec, found] = co_await resolver.async_resolve(name, service, token);
    if (rec)
        co_return std::unexpected(fail(rec.message()));
    tcp::socket socket(ex);
    auto [cec, ep] = co_await asio::async_connect(socket, found, token);
    if (cec)
        co_return std::unexpected(fail(cec.message()));
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    co_return std::move(socket);
}

} // namespace

std::expected<Upgrade, NetError> upgrade_of(const boost::urls::url &url) {
    Upgrade up;
    if (!url.has_authority() || url.host().empty())
        return std::unexpected(fail("the chat's address has no host"));
    up.host = url.host();
    auto scheme = url.scheme();
    auto fallback = address::default_port(scheme);
    // An address ending in a bare ":" has a port that is present but empty, and is treated as
    // having none.
    if (url.has_port() && !url.port().empty())
        up.port = url.port_number();
    else if (fallback)
        up.port = *fallback;
    else
        return std::unexpected(fail("the chat's address has no port"));
    // Past this check only ws and wss remain, so the *fallback below relies on default_port()
    // knowing both.
    if (scheme != "ws" && scheme != "wss")
        return std::unexpected(fail("the WebSocket client does not take the scheme " + std::string(scheme)));
    up.tls = scheme == "wss";
    up.authority = up.host;
    if (url.has_port() && !url.port().empty() && up.port != *fallback)
        up.authority += ":" + std::to_string(up.port);
    up.target = url.encoded_path().empty() ? "/" : std::string(url.encoded_path());
    if (url.has_query())
        up.target += "?" + std::string(url.encoded_query());
    return up;
}

// A step the timer ended: it gave nothing, or only the failure of its cancelled work. A success that
// came in as the timer fired is kept.
template <class T> bool timed_out(const wemb_runtime::Timed<std::expected<T, NetError>> &r) {
    // A false return also means r.result holds a value, so callers may dereference it afterwards.
    // An error that came without the timer firing gives false, and its own text is passed on.
    return !r.result || (!*r.result && r.timer_fired);
}

asio::awaitable<std::expected<Link, NetError>> open_on(boost::urls::url url,
                                                       std::optional<proxy::Proxy> proxy, Limits limits) {
    auto up = upgrade_of(url);
    if (!up)
        co_return std::unexpected(std::move(up.error()));
    // Made before any network work, so a broken TLS setup fails at once, for plain links as well.
    auto config = wemb_http::tls::client_config();
    if (!config)
        co_return std::unexpected(fail(config.error()));

    // The socket is built on this strand, so its handlers do not run at the same time even if the
    // caller's executor has several threads.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    std::optional<tcp::socket> socket;
    if (proxy) {
        auto r =
            co_await wemb_runtime::against_timer(proxy->tunnel_on(strand, up->host, up->port), limits.tunnel);
        if (timed_out(r))
            co_return std::unexpected(fail("the proxy did not answer in time"));
        if (!*r.result)
            co_return std::unexpected(std::move(r.result->error()));
        // The first dereference opens the optional, the second the expected; both were checked
        // above.
        socket.emplace(std::move(**r.result));
    } else {
        auto r =
            co_await wemb_runtime::against_timer(connect_direct(strand, up->host, up->port), limits.connect);
        if (timed_out(r))
            co_return std::unexpected(fail("the connection to the chat timed out"));
        if (!*r.result)
            co_return std::unexpected(std::move(r.result->error()));
        socket.emplace(std::move(**r.result));
    }

    // No timer is set around the finish step here; limits.open in open() covers it.
    if (up->tls)
        co_return co_await detail::finish_tls(std::move(*socket), std::move(*config), std::move(*up), strand);
    co_return co_await detail::finish_plain(std::move(*socket), std::move(*config), std::move(*up), strand);
}

asio::awaitable<std::expected<Link, NetError>> open(boost::urls::url url, Limits limits,
                                                    std::optional<proxy::Proxy> chosen) {
    auto &route = route::shared();
    // The address as given stays the key for route.moved() and route.report(), even when the
    // connection goes to another one.
    const std::string given(url.buffer());
    std::string moved = co_await route.moved(given);
    boost::urls::url target = url;
    // A replacement that does not parse is dropped and the given address is used.
    if (moved != given) {
        if (auto parsed = address::parse(moved))
            target = std::move(*parsed);
    }

    std::optional<proxy::Proxy> via;
    // Decided on the final address, not the given one. Plain ws never uses a proxy. For wss the
    // caller's choice comes before the system's, and a system address that does not parse means a
    // direct connection.
    if (target.scheme() == "wss" && !proxy::bypasses(target.buffer())) {
        if (chosen)
            via = std::move(chosen);
        else if (auto named = proxy::system_address())
            if (auto parsed = proxy::Proxy::parse(*named))
                via = std::move(*parsed);
    }

    auto ex = co_await asio::this_coro::executor;
    // This limit spans lookup, connect, tunnel and finish together, so it can end a step whose own
    // limit has not run out. The route.moved() call above is outside it.
    auto r =
        co_await wemb_runtime::against_timer(open_on(std::move(target), std::move(via), limits), limits.open);
    if (timed_out(r)) {
        route.report(given, ex);
        co_return std::unexpected(fail("the chat did not open in time"));
    }
    // Every failure of open_on() is reported, not just timeouts.
    if (!*r.result)
        route.report(given, ex);
    co_return std::move(*r.result);
}

} // namespace wemb_net::ws
