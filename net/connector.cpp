#include "net/connector.hpp"

#include "net/ws.hpp"

namespace wemb_net::proxy {

boost::asio::awaitable<std::expected<transport::Link, error::NetError>>
ProxiedConnector::connect(boost::urls::url url) {
    auto chosen = setting_.get();
    co_return co_await ws::open(std::move(url), {}, std::move(chosen));
}

} // namespace wemb_net::proxy
