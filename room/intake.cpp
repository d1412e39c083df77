#include "room/intake.hpp"

#include <utility>

namespace wemb_room {

std::optional<std::uint64_t> DropCount::add(IntakeClock::time_point now) {
    ++unsaid_;
    if (said_at_ && now - *said_at_ < kPace)
        return std::nullopt;
    said_at_ = now;
    return std::exchange(unsaid_, 0);
}

std::uint64_t DropCount::rest() {
    return std::exchange(unsaid_, 0);
}

} // namespace wemb_room
