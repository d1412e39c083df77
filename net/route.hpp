#pragma once

// The way to the server in force, published process-wide; the chat connection restarts when it
// changes. Choosing the way is the route's business; this is what every part can see of it.

#include "runtime/watch.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace wemb_net::route {

enum class Way : std::uint8_t { Direct = 0, Cloudflare = 1 };

// "direct", "cloudflare".
std::string_view to_string(Way way);

// Exactly "direct" or "cloudflare", white space around it ignored; letter case matters.
std::optional<Way> from_name(std::string_view text);

// The process-wide route.
class Route {
public:
    // The way in force: a publication wakes every reader, also when the way is unchanged.
    wemb_runtime::Watch<Way> changes{Way::Direct};

    Route() = default;
    Route(const Route &) = delete;
    Route &operator=(const Route &) = delete;
};

// Built on first use and kept until the process ends; callable from any thread.
Route &shared();

} // namespace wemb_net::route
