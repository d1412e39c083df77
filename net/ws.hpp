#pragma once

// The chat's WebSocket link: the opening (route, proxy, TCP, TLS, upgrade with the chat's
// subprotocol) and the writer and reader tasks that drive an open link through its two queues.

#include "net/error.hpp"
#include "net/link.hpp"
#include "net/proxy.hpp"
#include "runtime/task.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/url/url.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace wemb_net {

// The chat address that a ticket source or the account service hands out, or none when it is refused:
// no user name or password in it, "wss" anywhere, "ws" only on a loopback
// host (127.0.0.0/8, ::1, localhost) and only when `allow_plain`.
std::optional<boost::urls::url> chat_url(std::string_view text, bool allow_plain);

} // namespace wemb_net

namespace wemb_net::ws {

inline constexpr std::string_view kSubprotocol = "brask.chat.v1+proto";
inline constexpr std::size_t kMaxMessage = 16 * 1024 * 1024;
inline constexpr std::size_t kBufferBytes = 128 * 1024;

// Time limits of an opening; tests shorten them.
struct Limits {
    // From the start of the connection work to the open link.
    std::chrono::steady_clock::duration open = std::chrono::seconds(12);
    // The TCP connection when no proxy is used.
    std::chrono::steady_clock::duration connect = std::chrono::seconds(5);
    // The whole proxy tunnel.
    std::chrono::steady_clock::duration tunnel = std::chrono::seconds(5);
};

// The tasks of one link, writer first. Releasing it stops both at their next wait.
class Tasks {
public:
    Tasks(wemb_runtime::JoinHandle<void> writer, wemb_runtime::JoinHandle<void> reader)
        : writer(std::move(writer)), reader(std::move(reader)) {}
    Tasks(const Tasks &) = delete;
    Tasks &operator=(const Tasks &) = delete;
    ~Tasks() {
        writer.abort();
        reader.abort();
    }

    wemb_runtime::JoinHandle<void> writer;
    wemb_runtime::JoinHandle<void> reader;
};

// What the upgrade of an address connects to and sends.
struct Upgrade {
    std::string host;       // as written in the address (IPv6 in brackets)
    std::uint16_t port = 0; // the address's or the scheme's default
    std::string authority;  // the Host header: the port only when it is not the default
    std::string target;     // path and query, "/" when empty
    bool tls = true;
};
std::expected<Upgrade, error::NetError> upgrade_of(const boost::urls::url &url);

// Opens a link to the chat at `url`: the route's rewrite, the proxy (`chosen` when the user set one,
// else the system's), the time limit, and a report to the route on failure. Cancelling it closes
// whatever it opened so far.
boost::asio::awaitable<std::expected<transport::Link, error::NetError>>
open(boost::urls::url url, Limits limits = {}, std::optional<proxy::Proxy> chosen = std::nullopt);

// The connection work of open() on the final address, through `proxy` when one is given.
boost::asio::awaitable<std::expected<transport::Link, error::NetError>>
open_on(boost::urls::url url, std::optional<proxy::Proxy> proxy, Limits limits = {});

} // namespace wemb_net::ws
