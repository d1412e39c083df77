#pragma once

// An HTTP CONNECT proxy on 127.0.0.1 (ephemeral port) over plain sockets. It records each request
// head and then either relays to the host and port the client asked for (answering with the chosen
// head once it reached them, "502 Bad Gateway" when it cannot) or answers at once and holds the
// connection. Names that the test makes up resolve through the proxy's own table of hosts.
// Compiled once in the test library.

#include "loop.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wemb_net::testing {

namespace asio = boost::asio;

class ConnectProxy {
public:
    struct Options {
        std::string answer = "HTTP/1.1 200 Connection established\r\n\r\n";
        bool relay = true;
        // Close right after reading the request, without answering.
        bool hang_up = false;
        // Names the proxy resolves itself, to an address; other names go to the system's resolver.
        std::map<std::string, std::string> hosts{};
    };

    explicit ConnectProxy(Options options);
    ConnectProxy() : ConnectProxy(Options{}) {}
    ~ConnectProxy();

    std::uint16_t port() const { return port_; }

    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }

private:
    using tcp = asio::ip::tcp;

    asio::awaitable<void> accept_loop();
    static asio::awaitable<void> pump(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to);
    asio::awaitable<void> session(std::shared_ptr<tcp::socket> client);

    Options options_;
    Loop loop_;
    tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
};

} // namespace wemb_net::testing
