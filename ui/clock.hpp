// Time and waits of the UI thread. Tests put a manual clock in force and step time by hand, so timed
// behaviour (waits, springs, toasts) is ordered without sleeping.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include <QPointer>

namespace wemb::ui {

using Millis = std::chrono::milliseconds;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Millis now() const = 0;
    // Runs `fn` on the guard's thread once `delay` has passed, unless the guard is gone by then.
    virtual void after(QObject *guard, Millis delay, std::function<void()> fn) = 0;
};

// The clock in force: the system's unless a test put another one in.
Clock &clock();

// A clock that moves only when told to.
class ManualClock : public Clock {
public:
    Millis now() const override { return now_; }
    void after(QObject *guard, Millis delay, std::function<void()> fn) override;
    // Moves time on by `step`, running every wait that falls due on the way in the order of their times;
    // a wait added by one that runs is run too when it falls due within the step.
    void advance(Millis step);
    // Waits not yet run whose guard still lives.
    std::size_t waiting() const;

private:
    struct Wait {
        Millis due;
        std::uint64_t order;
        QPointer<QObject> guard;
        std::function<void()> fn;
    };
    Millis now_{0};
    std::uint64_t next_order_ = 0;
    std::vector<Wait> waits_;
};

// Puts `clock` in force for its own lifetime, then the previous clock again.
class ClockScope {
public:
    explicit ClockScope(Clock &clock);
    ~ClockScope();
    ClockScope(const ClockScope &) = delete;
    ClockScope &operator=(const ClockScope &) = delete;

private:
    Clock *previous_;
};

} // namespace wemb::ui
