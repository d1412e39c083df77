/*
 * Instantiates the shared writer and reader tasks for the TLS stream.
 */
#include "net/ws_tls.hpp"

namespace wemb_net::ws::detail {

Link start_tls(std::shared_ptr<TlsConn> conn, asio::strand<asio::any_io_executor> strand) {
    return start(std::move(conn), strand);
}

} // namespace wemb_net::ws::detail
