#pragma once

#include "proto/records.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace wemb_demo::operations {

// The first link of a message text: a word that starts with "http://" or "https://" or holds a dot.
std::optional<std::string> first_link(std::string_view text);
// The demo's card for a link; never fails.
wemb_proto::v1::LinkPreview link_card(std::string_view link);

} // namespace wemb_demo::operations
