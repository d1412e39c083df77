/*
 * Refills a budget by elapsed time and tallies drops between reports, on the caller's clock
 * readings and without locking.
 */
#include "room/intake.hpp"

#include <algorithm>
#include <utility>

namespace wemb_room {

bool Budget::take(double amount, IntakeClock::time_point now) {
    if (at_ && now > *at_)
        left_ = std::min(burst_, left_ + rate_ * std::chrono::duration<double>(now - *at_).count());
    if (!at_ || now > *at_)
        at_ = now;
    // With 1 left, an amount of 5 passes and leaves -4; at rate 2 the next two seconds are
    // refused.
    if (left_ <= 0)
        return false;
    left_ -= amount;
    return true;
}

std::optional<std::uint64_t> DropCount::add(IntakeClock::time_point now) {
    ++unsaid_;
    if (said_at_ && now - *said_at_ < kPace)
        return std::nullopt;
    said_at_ = now;
    return std::exchange(unsaid_, 0);
}

std::uint64_t DropCount::rest() {
    // Leaves said_at_ as it is, so the pace still holds for a later add.
    return std::exchange(unsaid_, 0);
}

} // namespace wemb_room
