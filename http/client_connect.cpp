#include "http/client_detail.hpp"

#include "http/tls.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

namespace wemb_http {

asio::awaitable<std::expected<std::unique_ptr<Connection>, Failure>>
Client::connect(const Target &t, const std::optional<Proxy> &proxy, Clock::time_point deadline) {
    auto fail = [](std::string text, bool timed_out = false) {
        return std::unexpected(Failure{Stage::Connect, timed_out, std::move(text)});
    };
    auto ex = co_await asio::this_coro::executor;
    auto conn = std::make_unique<Connection>(ex, *b_.tls, t.secure);
    auto connect_deadline = std::min(deadline, Clock::now() + b_.connect_timeout);

    if (proxy && proxy->scheme != "http")
        co_return fail("proxies of the scheme \"" + proxy->scheme + "\" are not supported");
    const std::string &host = proxy ? proxy->host : t.host;
    std::uint16_t port = proxy ? proxy->port : t.port;

    auto resolver = std::make_shared<tcp::resolver>(ex);
    asio::steady_timer timer(ex, connect_deadline);
    timer.async_wait([resolver](error_code ec) {
        if (!ec)
            resolver->cancel();
    });
    auto [rec, endpoints] = co_await resolver->async_resolve(host, std::to_string(port), use_tuple);
    timer.cancel();
    if (rec)
        co_return fail("cannot resolve " + host + ": " + rec.message(),
                       rec == asio::error::operation_aborted);

    conn->tcp().expires_at(connect_deadline);
    auto [cec, ep] = co_await conn->tcp().async_connect(endpoints, use_tuple);
    (void)ep;
    if (cec)
        co_return fail("cannot connect: " + cec.message(), counts_as_timeout(cec));

    if (proxy) {
        std::string authority = (t.host.find(':') != std::string::npos ? "[" + t.host + "]" : t.host) + ":" +
                                std::to_string(t.port);
        bhttp::request<bhttp::empty_body> req(bhttp::verb::connect, authority, 11);
        req.set(bhttp::field::host, authority);
        auto [wec, wn] = co_await bhttp::async_write(conn->tcp(), req, use_tuple);
        (void)wn;
        if (wec)
            co_return fail("the proxy failed: " + wec.message(), counts_as_timeout(wec));
        bhttp::response_parser<bhttp::empty_body> p;
        p.skip(true);
        auto [pec, pn] = co_await bhttp::async_read_header(conn->tcp(), conn->buffer, p, use_tuple);
        (void)pn;
        if (pec)
            co_return fail("the proxy failed: " + pec.message(), counts_as_timeout(pec));
        if (p.get().result_int() / 100 != 2)
            co_return fail("the proxy refused the tunnel with status " +
                           std::to_string(p.get().result_int()));
        conn->buffer.clear();
    }

    if (t.secure) {
        if (auto named = tls::expect_peer(conn->stream.native_handle(), t.host); !named)
            co_return fail(std::move(named.error()));
        auto [hec] = co_await conn->stream.async_handshake(asio::ssl::stream_base::client, use_tuple);
        if (hec) {
            if (auto refused = tls::refused_certificate(conn->stream.native_handle(), t.host))
                co_return fail(std::move(*refused));
            co_return fail("the TLS handshake failed: " + hec.message(), counts_as_timeout(hec));
        }
    }
    co_return std::move(conn);
}

} // namespace wemb_http
