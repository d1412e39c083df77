#pragma once

// The person colours: seven of them, one per person, group or community.

#include <cstdint>
#include <optional>

namespace wemb_base {

inline constexpr std::int32_t kPersonColours = 7;

// The colour (0 to 6) of an id: its chosen one when that is one of the seven, else the id's own, a
// non-negative remainder (-1 gives 6, -7 gives 0).
constexpr std::int32_t person_colour(std::int64_t id, std::optional<std::int32_t> chosen = std::nullopt) {
    if (chosen && *chosen >= 0 && *chosen < kPersonColours)
        return *chosen;
    return static_cast<std::int32_t>(((id % kPersonColours) + kPersonColours) % kPersonColours);
}

} // namespace wemb_base
