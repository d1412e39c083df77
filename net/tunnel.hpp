#pragma once

// A TCP tunnel through an HTTP proxy by CONNECT. The stream comes back positioned exactly after the
// proxy's answer head, for TLS to continue on it.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace wemb_net::tunnel {

// Longest answer head a proxy may send.
inline constexpr std::size_t kMaxHead = 8192;

struct Via {
    std::string host; // as a URL serializes it (IPv6 in brackets)
    std::uint16_t port = 0;
    // Base64 of "user:password"; never shown in any error text.
    std::optional<std::string> credentials;
};

// The CONNECT request for host:port (host as written in the address, IPv6 in brackets).
std::string request(std::string_view host, std::uint16_t port, const std::optional<std::string> &credentials);

// Whether a complete answer head opens the tunnel; the error text otherwise.
std::expected<void, std::string> check_head(std::string_view head);

// Connects to the proxy and asks it for a tunnel to host:port; the socket lives on `executor`. The
// caller bounds it in time.
boost::asio::awaitable<std::expected<boost::asio::ip::tcp::socket, std::string>>
open(boost::asio::any_io_executor executor, Via proxy, std::string host, std::uint16_t port);

// The same over a socket already connected to the proxy.
boost::asio::awaitable<std::expected<void, std::string>> handshake(boost::asio::ip::tcp::socket &socket,
                                                                   std::string host, std::uint16_t port,
                                                                   std::optional<std::string> credentials);

} // namespace wemb_net::tunnel
