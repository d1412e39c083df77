/*
 * Loops between taking the signal and waiting, because a finished wait only hints that it is
 * raised.
 */
#include "runtime/channel.hpp"

namespace wemb_runtime {

asio::awaitable<void> WakeUp::wait() const {
    auto state = state_;
    while (!take()) {
        co_await detail::async_wait(
            state, state->waiting, [s = state.get()] { return s->pending; }, asio::use_awaitable);
    }
}

} // namespace wemb_runtime
