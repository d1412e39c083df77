#pragma once

// The system's HTTP proxy: where it is configured, how its address reads, and which connections
// use it. Nothing is cached; every call reads the system anew.

#include "net/error.hpp"
#include "net/tunnel.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_net::proxy {

struct Proxy {
    std::string host; // lower case, IPv6 in brackets
    std::uint16_t port = 80;
    // Base64 of "user:password" for the Basic scheme. Kept out of every text and log.
    std::optional<std::string> credentials;

    // "http://[user[:password]@]host[:port]"; the error text names only what is wrong with it.
    static std::expected<Proxy, std::string> parse(std::string_view text);

    // A tunnel to host:port through this proxy, on `executor`; no time limit of its own.
    boost::asio::awaitable<std::expected<boost::asio::ip::tcp::socket, error::NetError>>
    tunnel_on(boost::asio::any_io_executor executor, std::string host, std::uint16_t port) const;

    bool operator==(const Proxy &) const = default;
};

// One value of the Internet Settings key as the registry hands it out.
struct RegistryValue {
    std::uint32_t type = 0; // REG_SZ 1, REG_EXPAND_SZ 2, REG_DWORD 4, REG_QWORD 11
    std::vector<std::uint8_t> data;
};

// What the per-user Internet Settings key holds of the proxy.
struct InternetSettings {
    std::optional<RegistryValue> proxy_enable;
    std::optional<RegistryValue> proxy_server;
};

// The address of "https" (else "http") in a per-protocol list "http=a:1;https=b:2".
std::optional<std::string> pick_protocol(std::string_view list);

// The proxy address that the Internet Settings name (always one parse() accepts), or none.
std::optional<std::string> from_windows(const InternetSettings &settings);

// The proxy address from HTTPS_PROXY, https_proxy, ALL_PROXY, all_proxy (the first that parses).
std::optional<std::string> from_environment();

// The system's proxy address: the Internet Settings where that key exists, else the environment.
std::optional<std::string> system_address();
// Whether system_address() can change while the program runs: the environment is the process's own.
inline constexpr bool kSystemAddressChanges = false;

// Whether a connection to `url` goes direct whatever the settings say: an address that is not a URL,
// loopback hosts and the route's direct host.
bool bypasses(std::string_view url);

// The proxy address for a connection to `url`, or none for a direct one: loopback hosts and the
// route's direct host never use a proxy.
std::optional<std::string> for_url(std::string_view url);

// The user's own proxy, shared by whoever holds a copy; read at every connection attempt. Empty, the
// system's proxy applies.
class ProxySetting {
public:
    std::optional<Proxy> get() const;
    void set(std::optional<Proxy> proxy) const;

private:
    struct State {
        mutable std::shared_mutex mutex;
        std::optional<Proxy> proxy;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace wemb_net::proxy
