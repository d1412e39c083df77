#pragma once

// A mutex for coroutines: lock() waits without blocking the thread; the guard unlocks and hands the
// lock to the next waiter in arrival order.

#include "runtime/oneshot.hpp"

#include <boost/asio/awaitable.hpp>

#include <deque>
#include <mutex>

namespace wemb_session::detail {

namespace asio = boost::asio;

class AsyncMutex {
public:
    class Guard {
    public:
        explicit Guard(AsyncMutex *m) : m_(m) {}
        Guard(Guard &&o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
        Guard &operator=(Guard &&) = delete;
        ~Guard() {
            if (m_)
                m_->unlock();
        }

    private:
        AsyncMutex *m_;
    };

    asio::awaitable<Guard> lock() {
        std::optional<wemb_runtime::OneshotReceiver<Unit>> wait;
        {
            std::lock_guard lock(mutex_);
            if (!locked_) {
                locked_ = true;
                co_return Guard(this);
            }
            auto [tx, rx] = wemb_runtime::oneshot<Unit>();
            waiters_.push_back(std::move(tx));
            wait.emplace(std::move(rx));
        }
        // Only unlock() sends, and it keeps the lock held for us when it does.
        (void)co_await wait->recv();
        co_return Guard(this);
    }

private:
    struct Unit {};

    void unlock() {
        std::lock_guard lock(mutex_);
        while (!waiters_.empty()) {
            auto tx = std::move(waiters_.front());
            waiters_.pop_front();
            if (tx.send(Unit{}))
                return; // handed over
        }
        locked_ = false;
    }

    std::mutex mutex_;
    bool locked_ = false;
    std::deque<wemb_runtime::OneshotSender<Unit>> waiters_;
};

} // namespace wemb_session::detail
