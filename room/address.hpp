#pragma once

// The form of a loopback room's address, read by the room's client and by the call engine, which asks
// the helper to join only rooms it has a client for. Header-only: the call engine links none of the
// room's media.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace wemb_room::wire {

// The room a "ws://host:port/<room>" address names, with its host and port; none for another form.
struct Address {
    std::string host;
    std::string port;
    std::string room;
};

inline std::optional<Address> parse_address(std::string_view url) {
    constexpr std::string_view scheme = "ws://";
    if (!url.starts_with(scheme))
        return std::nullopt;
    url.remove_prefix(scheme.size());
    const auto slash = url.find('/');
    const auto colon = url.find(':');
    if (slash == std::string_view::npos || colon == std::string_view::npos || colon > slash)
        return std::nullopt;
    Address a{std::string(url.substr(0, colon)), std::string(url.substr(colon + 1, slash - colon - 1)),
              std::string(url.substr(slash + 1))};
    unsigned port = 0;
    auto [end, ec] = std::from_chars(a.port.data(), a.port.data() + a.port.size(), port);
    if (a.host.empty() || a.room.empty() || ec != std::errc() || end != a.port.data() + a.port.size() ||
        port == 0 || port > 65535 || a.room.find_first_of("/?#") != std::string::npos)
        return std::nullopt;
    return a;
}

} // namespace wemb_room::wire
