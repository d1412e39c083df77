#include "session/chat_url.hpp"

#include <boost/url/parse.hpp>

namespace wemb_session {

namespace {
bool loopback(const boost::urls::url &u) {
    switch (u.host_type()) {
    case boost::urls::host_type::ipv4:
        return u.host_ipv4_address().to_bytes()[0] == 127;
    case boost::urls::host_type::ipv6:
        return u.host_ipv6_address().is_loopback();
    case boost::urls::host_type::name:
        return u.host() == "localhost";
    default:
        return false;
    }
}
} // namespace

std::optional<boost::urls::url> chat_url(std::string_view text, bool local) {
    auto parsed = boost::urls::parse_absolute_uri(text);
    if (!parsed || parsed->has_userinfo())
        return std::nullopt;
    boost::urls::url u(*parsed);
    u.normalize_scheme();
    u.normalize_authority();
    if (u.scheme() == "wss")
        return u;
    if (u.scheme() == "ws" && local && loopback(u))
        return u;
    return std::nullopt;
}

} // namespace wemb_session
