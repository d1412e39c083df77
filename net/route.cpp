#include "net/route.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

namespace wemb_net::route {
namespace {

// Cuts Unicode white space from both ends of UTF-8 text.
std::string_view trim(std::string_view s) {
    auto space_at_front = [&](std::size_t &len) {
        std::int32_t i = 0;
        UChar32 c;
        U8_NEXT(s.data(), i, static_cast<std::int32_t>(s.size()), c);
        len = static_cast<std::size_t>(i);
        return c >= 0 && u_isUWhiteSpace(c);
    };
    auto space_at_back = [&](std::size_t &len) {
        std::int32_t i = static_cast<std::int32_t>(s.size());
        UChar32 c;
        U8_PREV(s.data(), 0, i, c);
        len = s.size() - static_cast<std::size_t>(i);
        return c >= 0 && u_isUWhiteSpace(c);
    };
    std::size_t n = 0;
    while (!s.empty() && space_at_front(n))
        s.remove_prefix(n);
    while (!s.empty() && space_at_back(n))
        s.remove_suffix(n);
    return s;
}

} // namespace

std::string_view to_string(Way way) {
    return way == Way::Cloudflare ? "cloudflare" : "direct";
}

std::optional<Way> from_name(std::string_view text) {
    std::string_view t = trim(text);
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
