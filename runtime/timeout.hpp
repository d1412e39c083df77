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
inline asio::awaitable<void> store_result(asio::awaitable<void> op, bool *done) {
    co_await std::move(op);
    *done = true;
}
} // namespace detail

// Runs op with a deadline. An exception op throws on its own is rethrown; one it throws because the
// deadline cancelled it becomes TimedOut.
template <class T>
asio::awaitable<std::expected<T, TimedOut>> with_timeout(asio::awaitable<T> op,
                                                         std::chrono::steady_clock::duration limit) {
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer timer(ex, limit);
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    auto [order, error, timer_ec] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(ex, detail::store_result(std::move(op), &result), asio::deferred),
            timer.async_wait(asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    if (result) {
        if constexpr (std::is_void_v<T>)
            co_return std::expected<void, TimedOut>();
        else
            co_return std::move(*result);
    }
    if (order[0] == 1 && !timer_ec)
        co_return std::unexpected(TimedOut{});
    if (error)
        std::rethrow_exception(error);
    co_return std::unexpected(TimedOut{}); // not reached: the operation either finished or failed
}

} // namespace wemb_runtime
