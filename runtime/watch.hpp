#pragma once

// A latest-value cell with a version: the publisher replaces the value, every reader waiting for a
// change wakes on each publish, and a reader that comes late simply reads the latest value.

#include "runtime/detail/wait.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace wemb_runtime {

namespace detail {
template <class T> struct WatchState : Waitable {
    explicit WatchState(T v) : value(std::move(v)) {}
    T value;
    std::uint64_t version = 0;
    std::size_t publishers = 1;
    WaitList waiting;
};
} // namespace detail

template <class T> class WatchReader;

// The publishing side; copies count as publishers, readers see the cell closed when the last one goes.
template <class T> class Watch {
public:
    explicit Watch(T initial) : state_(std::make_shared<detail::WatchState<T>>(std::move(initial))) {}
    Watch(const Watch &o) : state_(o.state_) {
        std::lock_guard lock(state_->mutex);
        ++state_->publishers;
    }
    Watch(Watch &&o) noexcept = default;
    Watch &operator=(Watch o) noexcept {
        std::swap(state_, o.state_);
        return *this;
    }
    ~Watch() {
        if (!state_)
            return;
        detail::Wakeups wake;
        std::lock_guard lock(state_->mutex);
        if (--state_->publishers == 0)
            wake.take(state_->waiting);
    }

    // Replaces the value, raises the version and wakes every waiting reader.
    void publish(T v) const {
        detail::Wakeups wake;
        std::lock_guard lock(state_->mutex);
        std::swap(state_->value, v); // the old value dies after the lock is released
        ++state_->version;
        wake.take(state_->waiting);
    }

    // Changes the value in place under the cell's lock; only when f returns true is the version raised
    // and every waiting reader woken. Gives what f returned.
    template <class F> bool update(F f) const {
        detail::Wakeups wake;
        std::lock_guard lock(state_->mutex);
        if (!f(state_->value))
            return false;
        ++state_->version;
        wake.take(state_->waiting);
        return true;
    }

    // A copy of the current value.
    T get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    // A reader that has seen the current version.
    WatchReader<T> subscribe() const { return WatchReader<T>(state_); }

private:
    std::shared_ptr<detail::WatchState<T>> state_;
};

// A reader; copies keep their own record of the version seen.
template <class T> class WatchReader {
public:
    // The current value, held under the cell's lock: keep it short, publish waits for it.
    class Borrow {
    public:
        const T &operator*() const { return *value_; }
        const T *operator->() const { return value_; }

    private:
        friend class WatchReader;
        Borrow(std::mutex &m, const T &v) : lock_(m), value_(&v) {}
        std::unique_lock<std::mutex> lock_;
        const T *value_;
    };

    // Borrows the current value and marks its version seen.
    Borrow borrow() {
        Borrow b(state_->mutex, state_->value);
        seen_ = state_->version;
        return b;
    }

    // A copy of the current value; marks its version seen.
    T get() {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
        return state_->value;
    }

    // The version this reader saw last.
    std::uint64_t seen_version() const { return seen_; }

    // Waits for a version newer than the one seen and marks it seen; false once every publisher is gone
    // and nothing newer is left to see.
    asio::awaitable<bool> changed() {
        for (;;) {
            if (auto r = select_take())
                co_return *r;
            co_await select_wait(asio::use_awaitable);
        }
    }

    // select() protocol: true for a new version (now seen), false for a closed cell.
    using Item = bool;
    std::optional<Item> select_take() {
        std::lock_guard lock(state_->mutex);
        if (state_->version > seen_) {
            seen_ = state_->version;
            return true;
        }
        if (state_->publishers == 0)
            return false;
        return std::nullopt;
    }
    template <class Token> auto select_wait(Token &&token) {
        return detail::async_wait(
            state_, state_->waiting,
            [s = state_.get(), seen = seen_] { return s->version > seen || s->publishers == 0; },
            std::forward<Token>(token));
    }

private:
    friend class Watch<T>;
    explicit WatchReader(std::shared_ptr<detail::WatchState<T>> s) : state_(std::move(s)) {
        std::lock_guard lock(state_->mutex);
        seen_ = state_->version;
    }

    std::shared_ptr<detail::WatchState<T>> state_;
    std::uint64_t seen_ = 0;
};

} // namespace wemb_runtime
