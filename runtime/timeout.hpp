#pragma once

// A time-out for awaitables. At the deadline the operation is cancelled (terminal cancellation) and
// with_timeout waits for it to finish; a result that it still produced is returned, never discarded, so
// a receive of this module that times out leaves its message queued.

#include "runtime/detail/wait.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <expected>
#include <optional>
#include <type_traits>

namespace wemb_runtime {

// The operation did not finish before its deadline.
struct TimedOut {};

namespace detail {
template <class T> asio::awaitable<void> store_result(asio::awaitable<T> op, std::optional<T> *out) {
    out->emplace(co_await std::move(op));
}
// Defined in timeout.cpp: g++ compiles an inline coroutine, and all it instantiates, in every unit that
// includes its header.
asio::awaitable<void> store_result(asio::awaitable<void> op, bool *done);
} // namespace detail

// How an operation run against a timer ended: its result when it produced one (for void, whether it
// finished), and whether the timer fired first. An operation the timer cancelled may still produce a
// result of its own, such as the error of its aborted step.
template <class T> struct Timed {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    bool timer_fired = false;
};

// Runs op with a deadline. An exception op throws on its own is rethrown; one it throws because the
// deadline cancelled it leaves the result empty.
template <class T>
asio::awaitable<Timed<T>> against_timer(asio::awaitable<T> op, std::chrono::steady_clock::duration limit) {
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer timer(ex, limit);
    Timed<T> out;
    auto [order, error, timer_ec] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(ex, detail::store_result(std::move(op), &out.result), asio::deferred),
            timer.async_wait(asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    out.timer_fired = order[0] == 1 && !timer_ec;
    if (!out.result && error && !out.timer_fired)
        std::rethrow_exception(error);
    co_return out;
}

// Runs op with a deadline: its result when it produced one, else TimedOut.
template <class T>
asio::awaitable<std::expected<T, TimedOut>> with_timeout(asio::awaitable<T> op,
                                                         std::chrono::steady_clock::duration limit) {
    auto timed = co_await against_timer(std::move(op), limit);
    if (!timed.result)
        co_return std::unexpected(TimedOut{});
    if constexpr (std::is_void_v<T>)
        co_return std::expected<void, TimedOut>();
    else
        co_return std::move(*timed.result);
}

} // namespace wemb_runtime
