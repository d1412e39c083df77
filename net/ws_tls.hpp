#pragma once

// The WebSocket link over TLS, built in two units: the handshakes, and the tasks that run the link.

#include "net/ws_detail.hpp"

#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <memory>

namespace wemb_net::ws::detail {

using TlsConn = Conn<beast::ssl_stream<beast::tcp_stream>>;

// Starts the reading and writing tasks on an upgraded TLS link.
Link start_tls(std::shared_ptr<TlsConn> conn, asio::strand<asio::any_io_executor> strand);

} // namespace wemb_net::ws::detail
