// The mention records of a message: the names the user picked in the composer, found again in the
// final text, so that a mention survives any editing done after picking it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/records.hpp"

namespace wemb::mentions {

// A picked name: the exact text inserted, and a user id (positive) or a negated role id.
using Pick = std::pair<std::string, std::int64_t>;

inline constexpr std::size_t kMaxMentions = 50;

// The picked names found in `text` as whole words, longest names first and never twice over the same
// characters; at most the 50 leftmost, sorted by offset (offsets and lengths in UTF-16 units).
std::vector<wemb_proto::v1::Mention> find(std::string_view text, const std::vector<Pick> &picks);

} // namespace wemb::mentions
