#pragma once

// The chat connection's connector: every attempt is ws::open of the chat address, which takes its
// way from the route and its proxy from the user's setting, else from the system, at that moment.

#include "net/link.hpp"
#include "net/proxy.hpp"

namespace wemb_net::proxy {

class ProxiedConnector : public transport::Connector {
public:
    explicit ProxiedConnector(ProxySetting setting = {}) : setting_(std::move(setting)) {}
    boost::asio::awaitable<std::expected<transport::Link, error::NetError>>
    connect(boost::urls::url url) override;

private:
    ProxySetting setting_;
};

} // namespace wemb_net::proxy
