// The walks of the chat list behind the previous/next chat and previous/next unread chat keys.
#pragma once

#include "ui-tools/clock.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace wemb::shell::navigation {

// The chat to open when stepping through `ids` from the open chat (none when not in the list): one
// step on or back, clamped at both ends; from outside the list the first chat (step above 0) or the
// last. None for an empty list or when the target is the open chat.
std::optional<std::int64_t> step_target(const std::vector<std::int64_t> &ids,
                                        std::optional<std::int64_t> open, std::int64_t step);

// The nearest unread chat (id, unread) after the open one (step above 0) or before it, without wrapping
// around; from outside the list the first unread chat from the start, or from the end going back.
std::optional<std::int64_t> unread_target(const std::vector<std::pair<std::int64_t, bool>> &chats,
                                          std::optional<std::int64_t> open, std::int64_t step);

// Whether ending a typing report whose mark was set at `at` tells the chat that typing stopped: only
// while the report is younger than 6 seconds (or dated after now).
bool stop_reported(store::Instant at, store::Instant now);

} // namespace wemb::shell::navigation
