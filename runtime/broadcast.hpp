#pragma once

// A broadcast with a bounded backlog: every subscriber gets a copy of each message sent after it
// subscribed. One that falls more than `capacity` messages behind is told how many it missed. A message
// every subscriber has taken leaves the backlog at once: a large one is not kept until `capacity` others
// have pushed it out.

#include "runtime/detail/wait.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>

namespace wemb_runtime {

// The subscriber fell behind: this many messages were dropped before the next one it gets.
struct Lagged {
    std::uint64_t count;
};
// Every broadcaster is gone and the subscriber has read all that was left.
struct Closed {};
using BroadcastError = std::variant<Lagged, Closed>;

namespace detail {
template <class T> struct BroadcastState : Waitable {
    explicit BroadcastState(std::size_t capacity) : capacity(capacity) {}

    // The messages every subscriber has read move to `read`, for the caller to destroy after the lock.
    std::expected<T, BroadcastError> take(std::uint64_t &next, bool &got, std::deque<T> &read) {
        got = true;
        if (next < head) {
            auto missed = head - next;
            moved(next, head);
            next = head;
            return std::unexpected(Lagged{missed});
        }
        if (next < tail) {
            std::expected<T, BroadcastError> out = backlog[static_cast<std::size_t>(next - head)];
            moved(next, next + 1);
            ++next;
            drop_read(read);
            return out;
        }
        if (senders == 0)
            return std::unexpected(Closed{});
        got = false;
        return std::unexpected(Closed{});
    }

    void moved(std::uint64_t from, std::uint64_t to) {
        positions.erase(positions.find(from));
        positions.insert(to);
    }

    void drop_read(std::deque<T> &read) {
        const std::uint64_t lowest = positions.empty() ? tail : *positions.begin();
        while (head < lowest && !backlog.empty()) {
            read.push_back(std::move(backlog.front()));
            backlog.pop_front();
            ++head;
        }
    }

    const std::size_t capacity;
    std::deque<T> backlog; // messages head .. tail-1
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::size_t senders = 1;
    std::size_t subscribers = 0;
    // Each subscriber's next message.
    std::multiset<std::uint64_t> positions;
    WaitList waiting;
};
} // namespace detail

template <class T> class Subscriber;

// The sending side; copies count as broadcasters, subscribers see Closed when the last one goes.
template <class T> class Broadcast {
public:
    // capacity: how many messages are kept for slow subscribers (0 counts as 1).
    explicit Broadcast(std::size_t capacity)
        : state_(std::make_shared<detail::BroadcastState<T>>(capacity == 0 ? 1 : capacity)) {}
    Broadcast(const Broadcast &o) : state_(o.state_) {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    Broadcast(Broadcast &&o) noexcept = default;
    Broadcast &operator=(Broadcast o) noexcept {
        std::swap(state_, o.state_);
        return *this;
    }
    ~Broadcast() {
        if (!state_)
            return;
        detail::Wakeups wake;
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0)
            wake.take(state_->waiting);
    }

    // Sends a copy to every current subscriber; returns how many there were.
    std::size_t send(T v) const {
        std::optional<T> evicted; // destroyed after the lock is released
        detail::Wakeups wake;
        std::lock_guard lock(state_->mutex);
        auto &s = *state_;
        if (s.subscribers == 0)
            return 0;
        s.backlog.push_back(std::move(v));
        ++s.tail;
        if (s.backlog.size() > s.capacity) {
            evicted.emplace(std::move(s.backlog.front()));
            s.backlog.pop_front();
            ++s.head;
        }
        wake.take(s.waiting);
        return s.subscribers;
    }

    // A new subscriber that sees the messages sent from now on.
    Subscriber<T> subscribe() const { return Subscriber<T>(state_); }

private:
    std::shared_ptr<detail::BroadcastState<T>> state_;
};

// One subscription; move-only.
template <class T> class Subscriber {
public:
    Subscriber(Subscriber &&o) noexcept : state_(std::move(o.state_)), next_(o.next_) {}
    Subscriber &operator=(Subscriber &&o) noexcept {
        std::swap(state_, o.state_);
        std::swap(next_, o.next_);
        return *this;
    }
    ~Subscriber() {
        if (!state_)
            return;
        std::deque<T> dropped;
        std::lock_guard lock(state_->mutex);
        state_->positions.erase(state_->positions.find(next_));
        if (--state_->subscribers == 0) {
            // Nobody can read the backlog any more.
            dropped.swap(state_->backlog);
            state_->head = state_->tail;
        } else {
            state_->drop_read(dropped);
        }
    }

    // The next message, Lagged{n} when n messages were missed, or Closed.
    asio::awaitable<std::expected<T, BroadcastError>> recv() {
        auto state = state_;
        for (;;) {
            if (auto r = try_recv())
                co_return std::move(*r);
            co_await select_wait(asio::use_awaitable);
        }
    }

    // As recv, or nullopt when nothing is there yet.
    std::optional<std::expected<T, BroadcastError>> try_recv() {
        std::deque<T> read; // destroyed after the lock is released
        std::lock_guard lock(state_->mutex);
        bool got = false;
        auto r = state_->take(next_, got, read);
        if (!got)
            return std::nullopt;
        return r;
    }

    // select() protocol.
    using Item = std::expected<T, BroadcastError>;
    std::optional<Item> select_take() { return try_recv(); }
    template <class Token> auto select_wait(Token &&token) {
        return detail::async_wait(
            state_, state_->waiting,
            [s = state_.get(), next = &next_] { return *next < s->tail || s->senders == 0; },
            std::forward<Token>(token));
    }

private:
    friend class Broadcast<T>;
    explicit Subscriber(std::shared_ptr<detail::BroadcastState<T>> s) : state_(std::move(s)) {
        std::lock_guard lock(state_->mutex);
        ++state_->subscribers;
        next_ = state_->tail;
        state_->positions.insert(next_);
    }

    std::shared_ptr<detail::BroadcastState<T>> state_;
    std::uint64_t next_ = 0; // guarded by the state's mutex
};

} // namespace wemb_runtime
