#pragma once

// A one-shot reply slot: one value from the sender to the receiver, or Dropped when the sender goes
// away without sending.

#include "runtime/detail/wait.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <utility>

namespace wemb_runtime {

// The sender was destroyed without sending (or the value was already received).
struct Dropped {};

namespace detail {
template <class T> struct OneshotState : Waitable {
    std::optional<T> value;
    bool sender_alive = true;
    bool receiver_alive = true;
    WaitList waiting;
};
} // namespace detail

template <class T> class OneshotSender;
template <class T> class OneshotReceiver;
template <class T> std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot();

// Move-only; destroying it unsent gives the receiver Dropped.
template <class T> class OneshotSender {
public:
    OneshotSender(OneshotSender &&) noexcept = default;
    OneshotSender &operator=(OneshotSender &&o) noexcept {
        OneshotSender(std::move(o)).swap(*this);
        return *this;
    }
    ~OneshotSender() { finish(std::nullopt); }
    void swap(OneshotSender &o) noexcept { std::swap(state_, o.state_); }

    // Delivers v; false if the receiver is gone or a value was already sent.
    bool send(T v) { return finish(std::optional<T>(std::move(v))); }

    // True once the receiver is gone (or the value was sent).
    bool is_closed() const {
        if (!state_)
            return true;
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

private:
    friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
    explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}

    bool finish(std::optional<T> v) {
        auto state = std::move(state_);
        if (!state)
            return false;
        detail::Wakeups wake;
        std::lock_guard lock(state->mutex);
        state->sender_alive = false;
        wake.take(state->waiting);
        if (!v || !state->receiver_alive)
            return false; // v dies after the lock is released
        state->value = std::move(v);
        return true;
    }

    std::shared_ptr<detail::OneshotState<T>> state_;
};

// Move-only; the value can be received once.
template <class T> class OneshotReceiver {
public:
    OneshotReceiver(OneshotReceiver &&) noexcept = default;
    OneshotReceiver &operator=(OneshotReceiver &&o) noexcept {
        OneshotReceiver(std::move(o)).swap(*this);
        return *this;
    }
    ~OneshotReceiver() {
        if (!state_)
            return;
        std::optional<T> dropped;
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        dropped.swap(state_->value);
    }
    void swap(OneshotReceiver &o) noexcept { std::swap(state_, o.state_); }

    // Waits for the value; Dropped if the sender went away without one.
    asio::awaitable<std::expected<T, Dropped>> recv() {
        for (;;) {
            if (auto r = select_take())
                co_return std::move(*r);
            co_await select_wait(asio::use_awaitable);
        }
    }

    // The value or Dropped if the outcome is known now; nullopt while the sender may still send.
    std::optional<std::expected<T, Dropped>> try_recv() { return select_take(); }

    // select() protocol.
    using Item = std::expected<T, Dropped>;
    std::optional<Item> select_take() {
        std::optional<T> v;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->sender_alive)
                return std::nullopt;
            v.swap(state_->value);
        }
        if (!v)
            return Item(std::unexpect, Dropped{});
        return Item(std::move(*v));
    }
    template <class Token> auto select_wait(Token &&token) {
        return detail::async_wait(
            state_, state_->waiting, [s = state_.get()] { return !s->sender_alive; },
            std::forward<Token>(token));
    }

private:
    friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
    explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::OneshotState<T>> state_;
};

// A new reply slot.
template <class T> std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
    auto state = std::make_shared<detail::OneshotState<T>>();
    return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

} // namespace wemb_runtime
