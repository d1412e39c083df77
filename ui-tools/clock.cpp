#include "ui-tools/clock.hpp"

#include "base/handed.hpp"

#include <algorithm>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace wemb::store {

namespace {

class SystemClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
    void after(std::chrono::nanoseconds delay, QObject *context, std::function<void()> fn) override {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
        QTimer::singleShot(ms, ms < std::chrono::milliseconds(100) ? Qt::PreciseTimer : Qt::CoarseTimer,
                           context, std::move(fn));
    }
};

} // namespace

std::shared_ptr<Clock> system_clock() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

void VirtualClock::after(std::chrono::nanoseconds delay, QObject *context, std::function<void()> fn) {
    // A wait never falls due before now: time does not run backwards.
    timers_.emplace(std::pair(now_ + std::max(delay, std::chrono::nanoseconds(0)), serial_++),
                    Timer{context, std::move(fn)});
}

std::size_t VirtualClock::waiting() const {
    return static_cast<std::size_t>(std::count_if(
        timers_.begin(), timers_.end(), [](const auto &timer) { return !timer.second.context.isNull(); }));
}

void VirtualClock::advance(std::chrono::nanoseconds by) {
    const Instant end = now_ + by;
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    while (!timers_.empty() && timers_.begin()->first.first <= end) {
        auto node = timers_.extract(timers_.begin());
        now_ = node.key().first;
        if (node.mapped().context)
            node.mapped().fn();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
    now_ = end;
}

std::shared_ptr<Guard> Guard::of(QObject *target) {
    auto guard = std::make_shared<Guard>();
    guard->target_ = target;
    return guard;
}

bool Guard::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (!target_)
        return false;
    // Checked again where it runs: the target may outlive the release by a little (deleteLater).
    QMetaObject::invokeMethod(target_, wemb_base::handed([self = shared_from_this(), fn = std::move(fn)] {
                                  if (self->alive())
                                      fn();
                              }),
                              Qt::QueuedConnection);
    return true;
}

bool Guard::alive() const {
    std::lock_guard lock(mutex_);
    return target_ != nullptr;
}

void Guard::release() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

Task::Task() : context_(new QObject), guard_(Guard::of(context_)), alive_(std::make_shared<bool>(true)) {}

Task::~Task() {
    guard_->release();
    *alive_ = false;
    // A task may end inside one of its own waits: its context goes once that call has returned.
    if (QCoreApplication::instance())
        context_->deleteLater();
    else
        delete context_;
}

void Task::after(Clock &clock, std::chrono::nanoseconds delay, std::function<void()> fn) const {
    clock.after(delay, context_, [alive = alive_, fn = std::move(fn)] {
        if (*alive)
            fn();
    });
}

} // namespace wemb::store
