#pragma once

#include "proto/records.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace wemb_demo::operations {

// The first link of a message text: a word that starts with "http://" or "https://" and names a host,
// or a site's address without them ("tulm.edu/a", "www.example.org"); a file's name or path is none.
std::optional<std::string> first_link(std::string_view text);
// The demo's card for a link; never fails.
wemb_proto::v1::LinkPreview link_card(std::string_view link);

} // namespace wemb_demo::operations
