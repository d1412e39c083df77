/*
 * Turns a connected TCP socket into a running chat link over TLS: the TLS handshake, then the
 * WebSocket upgrade, then the tasks.
 */
#include "net/ws_tls.hpp"

namespace wemb_net::ws::detail {

asio::awaitable<std::expected<Link, NetError>> finish_tls(tcp::socket socket, tls::Config config, Upgrade up,
                                                          asio::strand<asio::any_io_executor> strand) {
    // Taken before config is moved; the connection then holds config, which keeps the context
    // alive.
    auto &ctx = *config;
    auto conn = std::make_shared<TlsConn>(std::move(config), beast::tcp_stream(std::move(socket)), ctx);
    auto &tls_layer = conn->ws.next_layer();
    // Set before the handshake, which checks the certificate against this name.
    if (auto named = tls::expect_peer(tls_layer.native_handle(), unbracket(up.host)); !named)
        co_return std::unexpected(fail(named.error()));
    auto [ec] = co_await tls_layer.async_handshake(asio::ssl::stream_base::client, token);
    if (ec) {
        // A certificate refusal explains more than the handshake's general error.
        if (auto refused = tls::refused_certificate(tls_layer.native_handle(), unbracket(up.host)))
            co_return std::unexpected(fail(std::move(*refused)));
        co_return std::unexpected(fail(ec.message()));
    }
    if (auto done = co_await upgrade(conn->ws, up); !done)
        co_return std::unexpected(std::move(done.error()));
    co_return start_tls(std::move(conn), strand);
}

} // namespace wemb_net::ws::detail
