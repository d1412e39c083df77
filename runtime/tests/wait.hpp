#pragma once

// The one hang guard of the tests' waits for a condition. A loaded machine short of memory stops every
// process at once, for a minute or more; a guard that counted wall time would give up the moment the
// process ran again, before its peers had any time to answer. The guard counts only the time the
// process ran: a turn of a wait's loop takes milliseconds, so one that took seconds is taken for a stop
// and moves the guard on by its length. What a stop may add is bounded in all, so that a wait whose
// turns are slow for another reason still ends.

#include <chrono>
#include <thread>

namespace wemb_runtime::testing {

class RunningDeadline {
public:
    using Clock = std::chrono::steady_clock;
    // A turn longer than this (beyond the wait's own pause) was a stop of the process.
    static constexpr Clock::duration kStopped = std::chrono::seconds(1);
    // At most this much stopped time extends one wait.
    static constexpr Clock::duration kMostStopped = std::chrono::minutes(5);

    explicit RunningDeadline(Clock::duration limit, Clock::duration pause = {},
                             Clock::time_point now = Clock::now())
        : end_(now + limit), last_(now), stopped_(kStopped + pause) {}

    // Called once each turn of the wait: whether the guard has run out by `now`.
    bool passed(Clock::time_point now = Clock::now()) {
        const auto turn = now - last_;
        last_ = now;
        if (turn > stopped_ && credit_ > Clock::duration::zero()) {
            const auto moved = std::min(turn, credit_);
            end_ += moved;
            credit_ -= moved;
        }
        return now >= end_;
    }

    // What is left of the guard, as of the last turn; for a wait that blocks for the next change.
    Clock::duration left() const { return end_ - last_; }

private:
    Clock::time_point end_;
    Clock::time_point last_;
    Clock::duration stopped_;
    Clock::duration credit_ = kMostStopped;
};

// Looks at `done` until it holds, running `between` after each look that failed; whether it held before
// `limit` passed, a stop of the process not counted. `pause` is how long `between` takes at most when
// the process runs.
template <class Done, class Between>
bool hold_within(Done &&done, std::chrono::milliseconds limit, Between &&between,
                 std::chrono::milliseconds pause = {}) {
    RunningDeadline guard(limit, pause);
    for (;;) {
        if (done())
            return true;
        if (guard.passed())
            return done();
        between();
    }
}

// Looks at `done` from the calling thread, `every` apart, until it holds; whether it held before `limit`
// passed. The limit guards against a hang; it is no measure of speed.
template <class F>
bool wait_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(30),
                std::chrono::milliseconds every = std::chrono::milliseconds(2)) {
    return hold_within(
        done, limit, [every] { std::this_thread::sleep_for(every); }, every);
}

} // namespace wemb_runtime::testing
