#pragma once

// The count of a received track's frames that were dropped, said at a pace a reader can follow.

#include <chrono>
#include <cstdint>
#include <optional>

namespace wemb_room {

using IntakeClock = std::chrono::steady_clock;

// Frames dropped for one reason: the first is said at once, the later ones at most once per kPace, each
// with the count since the last.
class DropCount {
public:
    static constexpr auto kPace = std::chrono::seconds(1);
    // The count to say now, none while the pace holds it back.
    std::optional<std::uint64_t> add(IntakeClock::time_point now);
    // The count not yet said; zero after.
    std::uint64_t rest();

private:
    std::uint64_t unsaid_ = 0;
    std::optional<IntakeClock::time_point> said_at_;
};

} // namespace wemb_room
