// Time and hand-over for the UI thread: a clock whose waits run on the UI thread (virtual in tests), a
// guard through which results from other threads reach a UI object by queued calls and are dropped once
// it is gone, and a task that owns one such guard.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace wemb::store {

using Instant = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Runs fn on context's thread after the delay, unless context is gone by then.
    virtual void after(std::chrono::nanoseconds delay, QObject *context, std::function<void()> fn) = 0;
};

// The monotonic clock with Qt timers; short waits (animation frames) get the precise timer.
std::shared_ptr<Clock> system_clock();

// A clock that stands still until advanced; due waits run in time order (ties in the order they were
// asked for), each followed by the queued calls it caused, and a wait asked for by one that runs runs
// too when it falls due within the same advance.
class VirtualClock final : public Clock {
public:
    Instant now() const override { return now_; }
    void after(std::chrono::nanoseconds delay, QObject *context, std::function<void()> fn) override;
    // Moves time on, running every wait that falls due on the way.
    void advance(std::chrono::nanoseconds by);
    // Waits not yet run whose context still lives.
    std::size_t waiting() const;

private:
    struct Timer {
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    Instant now_{std::chrono::hours(1)};
    std::uint64_t serial_ = 0;
    std::multimap<std::pair<Instant, std::uint64_t>, Timer> timers_;
};

// The link from other threads to one UI object: posts run there in order, and nothing runs once the
// object is released.
class Guard : public std::enable_shared_from_this<Guard> {
public:
    static std::shared_ptr<Guard> of(QObject *target);
    // Queues fn for the target's thread; false when the target is gone. A call still queued when the
    // guard is released does not run.
    bool post(std::function<void()> fn);
    // Called on the target's thread before the target goes.
    void release();
    bool alive() const;

private:
    mutable std::mutex mutex_;
    QObject *target_ = nullptr;
};

// A piece of work whose late results are dropped with it: its context object bounds its waits and
// its guard its results.
class Task {
public:
    Task();
    ~Task();
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;

    QObject *context() const { return context_; }
    const std::shared_ptr<Guard> &guard() const { return guard_; }
    // Runs fn after the delay unless the task is gone by then.
    void after(Clock &clock, std::chrono::nanoseconds delay, std::function<void()> fn) const;

private:
    QObject *context_;
    std::shared_ptr<Guard> guard_;
    std::shared_ptr<bool> alive_;
};

// A result that a caller waits for: completed once, handed to the callback on the UI thread.
template <class T> class Answer {
public:
    Answer() : state_(std::make_shared<State>()) {}

    // Completes with the value; the first completion wins.
    void complete(T value) const {
        if (state_->value || state_->done)
            return;
        state_->value = std::move(value);
        if (state_->fn)
            finish(std::move(state_->fn));
    }
    // Runs fn with the value once it is there, unless context is gone by then.
    void then(QObject *context, std::function<void(T)> fn) const {
        state_->context = context;
        state_->has_context = context != nullptr;
        state_->fn = std::move(fn);
        if (state_->value)
            finish(std::move(state_->fn));
    }
    bool ready() const { return state_->value.has_value() || state_->done; }
    // The value, when complete and not yet taken by a callback.
    const std::optional<T> &peek() const { return state_->value; }

private:
    struct State {
        std::optional<T> value;
        std::function<void(T)> fn;
        QPointer<QObject> context;
        bool has_context = false;
        bool done = false;
    };
    void finish(std::function<void(T)> fn) const {
        if (state_->has_context && !state_->context)
            return;
        state_->done = true;
        T value = std::move(*state_->value);
        state_->value.reset();
        fn(std::move(value));
    }
    std::shared_ptr<State> state_;
};

} // namespace wemb::store
