#pragma once

// Web addresses as the client reads them: scheme and host names in lower case, a scheme's default
// port dropped, "/" for an empty path of a web scheme.

#include <boost/url/url.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace wemb_net::address {

// The parsed address, or the parser's description of what is wrong.
std::expected<boost::urls::url, std::string> parse(std::string_view text);

// 80 for http and ws, 443 for https and wss.
std::optional<std::uint16_t> default_port(std::string_view scheme);

} // namespace wemb_net::address
