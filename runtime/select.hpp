#pragma once

// A wait over several sources that loses no message. select() waits until some source is ready and
// takes from exactly one: the first ready source in argument order (select_fair: from a random start).
// Waiting never takes anything, so a source that did not win keeps its message for the next call.
//
// Sources: Receiver, Subscriber, WatchReader, WakeUp, OneshotReceiver, JoinHandle, and asio::steady_timer
// (ready once expired). The result is a std::variant with one alternative per argument, in order; use
// index() where two sources give the same type. A closed source is always ready (it reports closed).

#include "runtime/detail/wait.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

namespace wemb_runtime {

// What a steady_timer source gives.
struct Elapsed {};

// How select() reads a source; the channel types provide select_take/select_wait themselves.
template <class S> struct SelectSource {
    using Item = typename S::Item;
    static std::optional<Item> take(S &s) { return s.select_take(); }
    template <class Token> static auto wait(S &s, Token &&token) {
        return s.select_wait(std::forward<Token>(token));
    }
};

template <> struct SelectSource<asio::steady_timer> {
    using Item = Elapsed;
    static std::optional<Item> take(asio::steady_timer &t) {
        if (t.expiry() <= std::chrono::steady_clock::now())
            return Elapsed{};
        return std::nullopt;
    }
    template <class Token> static auto wait(asio::steady_timer &t, Token &&token) {
        return t.async_wait(std::forward<Token>(token));
    }
};

namespace detail {

std::size_t random_start(std::size_t n);

// GCC 12 takes the unset payload of an item that holds none (an expected's error, an empty optional) for
// read when it moves the item after inlining: a false warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <class Result, std::size_t I, class Tuple>
bool take_one(Tuple &sources, std::optional<Result> &out) {
    auto &s = std::get<I>(sources);
    using S = std::remove_reference_t<decltype(s)>;
    if (auto item = SelectSource<S>::take(s)) {
        out.emplace(std::in_place_index<I>, std::move(*item));
        return true;
    }
    return false;
}
#pragma GCC diagnostic pop

template <class Result, class Tuple, std::size_t... Is>
asio::awaitable<Result> select_impl(Tuple sources, bool fair, std::index_sequence<Is...>) {
    constexpr std::size_t n = sizeof...(Is);
    using Take = bool (*)(Tuple &, std::optional<Result> &);
    static constexpr std::array<Take, n> takes = {&take_one<Result, Is, Tuple>...};
    const std::size_t start = fair ? random_start(n) : 0;
    // Each wait completes on this coroutine's executor: a handler of the group has none of its own, and
    // without one a wait would run on Asio's hidden thread pool and outlive this runtime.
    const auto executor = co_await asio::this_coro::executor;
    for (;;) {
        std::optional<Result> out;
        for (std::size_t k = 0; k < n; ++k)
            if (takes[(start + k) % n](sources, out))
                co_return std::move(*out);
        // Cancellation of the caller reaches every wait; the next co_await then throws.
        co_await asio::experimental::make_parallel_group(
            SelectSource<std::remove_reference_t<std::tuple_element_t<Is, Tuple>>>::wait(
                std::get<Is>(sources), asio::bind_executor(executor, asio::deferred))...)
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        auto cs = co_await asio::this_coro::cancellation_state;
        if (cs.cancelled() != asio::cancellation_type::none)
            throw boost::system::system_error(asio::error::operation_aborted, "select");
    }
}

} // namespace detail

// Waits for the first ready source in argument order and takes from it alone.
template <class... Sources>
asio::awaitable<std::variant<typename SelectSource<Sources>::Item...>> select(Sources &...sources) {
    using Result = std::variant<typename SelectSource<Sources>::Item...>;
    return detail::select_impl<Result>(std::tuple<Sources &...>(sources...), false,
                                       std::index_sequence_for<Sources...>{});
}

// As select, but the sources are tried from a random start so that none starves the others.
template <class... Sources>
asio::awaitable<std::variant<typename SelectSource<Sources>::Item...>> select_fair(Sources &...sources) {
    using Result = std::variant<typename SelectSource<Sources>::Item...>;
    return detail::select_impl<Result>(std::tuple<Sources &...>(sources...), true,
                                       std::index_sequence_for<Sources...>{});
}

} // namespace wemb_runtime
