// The text an edit starts from: the message's plain text with its formatting written back as the
// composer's marks, and the mentions it carries as the composer remembers them.
#pragma once

#include "text/format.hpp"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wemb::shell::messages {

// The text with "**", "__", "~~", "||", code marks and "[...](target)" around the runs and marked links;
// underline and quote runs have no mark and are left out.
std::string with_marks(std::string_view text, const format::Formatting &formatting);

// The slices of the text that the mentions of people cover, with their user ids.
std::vector<std::pair<QString, std::int64_t>> mention_slices(std::string_view text,
                                                             const format::Formatting &formatting);

} // namespace wemb::shell::messages
