#pragma once

// The check of a chat URL. Stands in for the connection's own check until that one exists.

#include <boost/url/url.hpp>

#include <optional>
#include <string_view>

namespace wemb_session {

// "wss" always; "ws" only when local is set and the host is a loopback host; no user name or password.
std::optional<boost::urls::url> chat_url(std::string_view text, bool local);

} // namespace wemb_session
