#pragma once

// What one received track may cost its receiver: budgets that a member's frames spend before they are
// decoded, and the count of what was dropped, said at a pace a reader can follow.

#include <chrono>
#include <cstdint>
#include <optional>

namespace wemb_room {

using IntakeClock = std::chrono::steady_clock;

// Fills at `rate` a second up to `burst`. A frame is taken while anything is left, and may leave the
// budget in debt by its own size: one larger than the burst still passes now and then, and the rate holds
// over time.
class Budget {
public:
    Budget(double rate, double burst) : rate_(rate), burst_(burst), left_(burst) {}
    // Whether a frame of `amount` is taken now.
    bool take(double amount, IntakeClock::time_point now);

private:
    double rate_, burst_, left_;
    std::optional<IntakeClock::time_point> at_;
};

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
