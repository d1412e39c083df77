#pragma once

// Multi-producer queues: unbounded (send never blocks) and bounded (send waits for room). A receiver may
// be shared: every receiver of one queue takes a share of its messages, each message reaching one.
// Every end may be used from any thread. A receive that is cancelled (time-out, select) takes nothing.

#include "runtime/detail/wait.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <deque>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace wemb_runtime {

// Why try_recv gave nothing.
enum class TryRecvError { Empty, Closed };

// Why try_send did not queue; the value comes back to the caller.
enum class TrySendError { Full, Closed };
template <class T> struct Rejected {
    TrySendError reason;
    T value;
};

namespace detail {

template <class T> class ChannelState : public Waitable {
public:
    explicit ChannelState(std::size_t capacity) : capacity(capacity) {}

    enum class Push { Sent, Full, Closed };

    // Moves from v only when the value was queued.
    Push push(T &v) {
        Wakeups wake;
        std::lock_guard lock(mutex);
        if (!receiver_alive)
            return Push::Closed;
        if (queue.size() >= capacity)
            return Push::Full;
        queue.push_back(std::move(v));
        wake.take(readable);
        return Push::Sent;
    }

    std::expected<T, TryRecvError> pop() {
        Wakeups wake;
        std::lock_guard lock(mutex);
        if (queue.empty())
            return std::unexpected(senders == 0 ? TryRecvError::Closed : TryRecvError::Empty);
        T v = std::move(queue.front());
        queue.pop_front();
        wake.take(writable);
        return v;
    }

    void add_sender() {
        std::lock_guard lock(mutex);
        ++senders;
    }

    void drop_sender() {
        Wakeups wake;
        std::lock_guard lock(mutex);
        if (--senders == 0)
            wake.take(readable);
    }

    void add_receiver() {
        std::lock_guard lock(mutex);
        ++receivers;
    }

    void drop_receiver() {
        std::deque<T> dropped; // destroyed after the lock is released
        Wakeups wake;
        std::lock_guard lock(mutex);
        if (--receivers > 0)
            return;
        receiver_alive = false;
        dropped.swap(queue);
        wake.take(writable);
    }

    bool readable_now() const { return !queue.empty() || senders == 0; }
    bool writable_now() const { return !receiver_alive || queue.size() < capacity; }

    const std::size_t capacity;
    std::deque<T> queue;
    std::size_t senders = 1;
    std::size_t receivers = 1;
    bool receiver_alive = true;
    WaitList readable; // the receiver
    WaitList writable; // bounded senders waiting for room
};

template <class T> class SenderBase {
public:
    SenderBase(const SenderBase &o) : state_(o.state_) {
        if (state_)
            state_->add_sender();
    }
    SenderBase(SenderBase &&o) noexcept : state_(std::move(o.state_)) {}
    SenderBase &operator=(SenderBase o) noexcept {
        std::swap(state_, o.state_);
        return *this;
    }
    ~SenderBase() {
        if (state_)
            state_->drop_sender();
    }

    // True once every receiver is gone: nothing sent from now on is read.
    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

protected:
    explicit SenderBase(std::shared_ptr<ChannelState<T>> s) : state_(std::move(s)) {}
    std::shared_ptr<ChannelState<T>> state_;
};

} // namespace detail

template <class T> class Receiver;
template <class T> class Sender;
template <class T> class BoundedSender;
template <class T> std::pair<Sender<T>, Receiver<T>> unbounded();
template <class T> std::pair<BoundedSender<T>, Receiver<T>> bounded(std::size_t capacity);

// Sending end of an unbounded queue; copies count as senders, the queue closes when the last one goes.
template <class T> class Sender : public detail::SenderBase<T> {
public:
    // Queues v without blocking; false (v dropped) once the receiver is gone.
    bool send(T v) const { return this->state_->push(v) == detail::ChannelState<T>::Push::Sent; }

private:
    using detail::SenderBase<T>::SenderBase;
    friend std::pair<Sender<T>, Receiver<T>> unbounded<T>();
};

// Sending end of a bounded queue; copies count as senders.
template <class T> class BoundedSender : public detail::SenderBase<T> {
public:
    // Waits for room, then queues v; false once the receiver is gone. Cancelled, it queues nothing.
    asio::awaitable<bool> send(T v) const {
        auto state = this->state_;
        for (;;) {
            switch (state->push(v)) {
            case detail::ChannelState<T>::Push::Sent:
                co_return true;
            case detail::ChannelState<T>::Push::Closed:
                co_return false;
            case detail::ChannelState<T>::Push::Full:
                break;
            }
            co_await detail::async_wait(
                state, state->writable, [s = state.get()] { return s->writable_now(); }, asio::use_awaitable);
        }
    }

    // Queues v if there is room now; otherwise gives v back with the reason.
    std::expected<void, Rejected<T>> try_send(T v) const {
        switch (this->state_->push(v)) {
        case detail::ChannelState<T>::Push::Sent:
            return {};
        case detail::ChannelState<T>::Push::Full:
            return std::unexpected(Rejected<T>{TrySendError::Full, std::move(v)});
        case detail::ChannelState<T>::Push::Closed:
            break;
        }
        return std::unexpected(Rejected<T>{TrySendError::Closed, std::move(v)});
    }

private:
    using detail::SenderBase<T>::SenderBase;
    friend std::pair<BoundedSender<T>, Receiver<T>> bounded<T>(std::size_t);
};

// Receiving end of either queue; move-only, shared by `share`. Dropping the last receiver closes the
// queue and drops what is queued.
template <class T> class Receiver {
public:
    Receiver(Receiver &&) noexcept = default;
    Receiver &operator=(Receiver &&o) noexcept {
        Receiver(std::move(o)).swap(*this);
        return *this;
    }
    ~Receiver() {
        if (state_)
            state_->drop_receiver();
    }
    void swap(Receiver &o) noexcept { std::swap(state_, o.state_); }

    // Another receiver of the same queue; the two take turns at its messages.
    Receiver share() const {
        state_->add_receiver();
        return Receiver(state_);
    }

    // The next message; nullopt once every sender is gone and the queue is drained.
    asio::awaitable<std::optional<T>> recv() {
        auto state = state_;
        for (;;) {
            auto r = state->pop();
            if (r)
                co_return std::move(*r);
            if (r.error() == TryRecvError::Closed)
                co_return std::nullopt;
            co_await detail::async_wait(
                state, state->readable, [s = state.get()] { return s->readable_now(); }, asio::use_awaitable);
        }
    }

    // The next message if one is queued now.
    std::expected<T, TryRecvError> try_recv() { return state_->pop(); }

    // select() protocol: a message, or nullopt for a closed queue.
    using Item = std::optional<T>;
    std::optional<Item> select_take() {
        auto r = state_->pop();
        if (r)
            return Item(std::move(*r));
        if (r.error() == TryRecvError::Closed)
            return Item();
        return std::nullopt;
    }
    template <class Token> auto select_wait(Token &&token) {
        return detail::async_wait(
            state_, state_->readable, [s = state_.get()] { return s->readable_now(); },
            std::forward<Token>(token));
    }

private:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::ChannelState<T>> state_;
    friend std::pair<Sender<T>, Receiver<T>> unbounded<T>();
    friend std::pair<BoundedSender<T>, Receiver<T>> bounded<T>(std::size_t);
};

// An unbounded multi-producer queue.
template <class T> std::pair<Sender<T>, Receiver<T>> unbounded() {
    auto state = std::make_shared<detail::ChannelState<T>>(std::numeric_limits<std::size_t>::max());
    return {Sender<T>(state), Receiver<T>(state)};
}

// A multi-producer queue holding at most capacity messages (a capacity of 0 counts as 1).
template <class T> std::pair<BoundedSender<T>, Receiver<T>> bounded(std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity == 0 ? 1 : capacity);
    return {BoundedSender<T>(state), Receiver<T>(state)};
}

namespace detail {
struct WakeUpState : Waitable {
    bool pending = false;
    WaitList waiting;
};
} // namespace detail

// A coalescing wake-up of capacity 1: any number of notify() calls before a wait make one wake-up.
// Copies share one signal; one task waits on it.
class WakeUp {
public:
    WakeUp() : state_(std::make_shared<detail::WakeUpState>()) {}

    // Raises the signal; callable from any thread.
    void notify() const {
        detail::Wakeups wake;
        std::lock_guard lock(state_->mutex);
        state_->pending = true;
        wake.take(state_->waiting);
    }

    // Waits until the signal is raised, then lowers it. Defined in channel.cpp: g++ compiles an inline
    // coroutine, and all it instantiates, in every unit that includes its header.
    asio::awaitable<void> wait() const;

    // Lowers the signal; true if it was raised.
    bool take() const {
        std::lock_guard lock(state_->mutex);
        return std::exchange(state_->pending, false);
    }

    // select() protocol.
    struct Item {};
    std::optional<Item> select_take() const { return take() ? std::optional<Item>(Item{}) : std::nullopt; }
    template <class Token> auto select_wait(Token &&token) const {
        return detail::async_wait(
            state_, state_->waiting, [s = state_.get()] { return s->pending; }, std::forward<Token>(token));
    }

private:
    std::shared_ptr<detail::WakeUpState> state_;
};

} // namespace wemb_runtime
