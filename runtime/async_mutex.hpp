#pragma once

// A mutex for coroutines with one permit, handed to waiters in arrival order. Waiting suspends the
// coroutine, never the thread.

#include "runtime/oneshot.hpp"

#include <boost/asio/awaitable.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace wemb_runtime {

class AsyncMutex {
public:
    // Holds the permit; releasing it hands the permit to the next waiter.
    class Guard {
    public:
        Guard(Guard &&o) noexcept : owner_(std::exchange(o.owner_, nullptr)) {}
        Guard &operator=(Guard &&o) noexcept {
            if (this != &o) {
                release();
                owner_ = std::exchange(o.owner_, nullptr);
            }
            return *this;
        }
        ~Guard() { release(); }
        void release() {
            if (auto *owner = std::exchange(owner_, nullptr))
                owner->unlock();
        }

    private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex *owner) : owner_(owner) {}
        AsyncMutex *owner_;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    // Defined in async_mutex.cpp: g++ compiles an inline coroutine, and all it instantiates, in every unit
    // that includes its header.
    asio::awaitable<Guard> lock();

private:
    void unlock() {
        std::optional<OneshotSender<Guard>> next;
        {
            std::lock_guard lock(mutex_);
            if (waiters_.empty()) {
                locked_ = false;
                return;
            }
            next.emplace(std::move(waiters_.front()));
            waiters_.pop_front();
        }
        // Still locked: the permit goes straight to the next waiter. When that waiter is gone, the
        // refused guard is destroyed and unlocks again, reaching the waiter after it.
        next->send(Guard(this));
    }

    std::mutex mutex_;
    bool locked_ = false;
    std::deque<OneshotSender<Guard>> waiters_;
};

} // namespace wemb_runtime
