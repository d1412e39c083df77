#pragma once

// The chat connection's connector: every attempt is ws::open of the chat address, which takes its
// way from the route and its proxy from the system at that moment.

#include "net/link.hpp"

namespace wemb_net::proxy {

class ProxiedConnector : public transport::Connector {
public:
    boost::asio::awaitable<std::expected<transport::Link, error::NetError>>
    connect(boost::urls::url url) override;
};

} // namespace wemb_net::proxy
