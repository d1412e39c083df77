/*
 * Parses address text with Boost.URL and brings scheme, host, port and path into one form. The
 * table in default_port also decides which schemes count as web schemes, so a scheme added there
 * falls under the host, port and path rules of parse.
 */
#include "net/address.hpp"

#include "base/text.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>

namespace wemb_net::address {
namespace {

bool is_web_scheme(std::string_view scheme) {
    return default_port(scheme).has_value();
}

} // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    return std::nullopt;
}

std::expected<boost::urls::url, std::string> parse(std::string_view text) {
    // Leading and trailing spaces and controls are not part of an address.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    // The cast keeps bytes from 0x80 up from being negative, and so trimmed, where char is signed.
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    auto r = boost::urls::parse_uri(text);
    if (!r)
        return std::unexpected(r.error().message());
    boost::urls::url u(*r);
    // default_port knows lower-case names only, so this comes before the web scheme test.
    u.normalize_scheme();
    if (u.host_type() == boost::urls::host_type::name) {
        std::string host = wemb_base::ascii_lower(u.host());
        u.set_host_name(host);
    }
    if (is_web_scheme(u.scheme())) {
        if (!u.has_authority() || u.host().empty())
            return std::unexpected(std::string("empty host"));
        if (u.has_port() && (u.port().empty() || u.port_number() == *default_port(u.scheme())))
            u.remove_port();
        // Boost.URL 1.81 writes "/./" when "/" is set as the path; this gives "/".
        if (u.encoded_path().empty())
            u.set_path_absolute(true);
    }
    return u;
}

} // namespace wemb_net::address
