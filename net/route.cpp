#include "net/route.hpp"

#include "base/text.hpp"

#include <string>

namespace wemb_net::route {
std::string_view to_string(Way way) {
    return way == Way::Cloudflare ? "cloudflare" : "direct";
}

std::optional<Way> from_name(std::string_view text) {
    std::string_view t = wemb_base::trim(text);
    if (t == "direct")
        return Way::Direct;
    if (t == "cloudflare")
        return Way::Cloudflare;
    return std::nullopt;
}

Route &shared() {
    static Route *route = new Route(); // never destroyed: tasks may hold it until the process ends
    return *route;
}

} // namespace wemb_net::route
