#include "ui/clock.hpp"

#include <algorithm>
#include <atomic>

#include <QTimer>

namespace wemb::ui {

namespace {

class SystemClock : public Clock {
public:
    Millis now() const override {
        return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start_);
    }
    void after(QObject *guard, Millis delay, std::function<void()> fn) override {
        QTimer::singleShot(delay, delay < Millis(100) ? Qt::PreciseTimer : Qt::CoarseTimer, guard,
                           std::move(fn));
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

SystemClock &system_clock() {
    static SystemClock clock;
    return clock;
}

std::atomic<Clock *> current{nullptr};

} // namespace

Clock &clock() {
    Clock *in_force = current.load(std::memory_order_acquire);
    return in_force != nullptr ? *in_force : system_clock();
}

ClockScope::ClockScope(Clock &clock) : previous_(current.exchange(&clock, std::memory_order_acq_rel)) {}

ClockScope::~ClockScope() {
    current.store(previous_, std::memory_order_release);
}

void ManualClock::after(QObject *guard, Millis delay, std::function<void()> fn) {
    waits_.push_back(Wait{now_ + std::max(delay, Millis(0)), next_order_++, guard, std::move(fn)});
}

void ManualClock::advance(Millis step) {
    const Millis end = now_ + step;
    for (;;) {
        auto next = std::min_element(waits_.begin(), waits_.end(), [](const Wait &a, const Wait &b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == waits_.end() || next->due > end)
            break;
        Wait wait = std::move(*next);
        waits_.erase(next);
        now_ = std::max(now_, wait.due);
        if (!wait.guard.isNull())
            wait.fn();
    }
    now_ = end;
}

std::size_t ManualClock::waiting() const {
    return static_cast<std::size_t>(
        std::count_if(waits_.begin(), waits_.end(), [](const Wait &wait) { return !wait.guard.isNull(); }));
}

} // namespace wemb::ui
