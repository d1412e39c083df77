/*
 * Turns a connected TCP socket into a running chat link without TLS, upgrading it before the tasks
 * start.
 */
#include "net/ws_detail.hpp"

namespace wemb_net::ws::detail {

asio::awaitable<std::expected<Link, NetError>>
finish_plain(tcp::socket socket, tls::Config config, Upgrade up, asio::strand<asio::any_io_executor> strand) {
    using WS = Conn<beast::tcp_stream>;
    auto conn = std::make_shared<WS>(std::move(config), std::move(socket));
    if (auto done = co_await upgrade(conn->ws, up); !done)
        co_return std::unexpected(std::move(done.error()));
    // The tasks share ownership of the connection from here.
    co_return start(std::move(conn), strand);
}

} // namespace wemb_net::ws::detail
