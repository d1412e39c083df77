/*
 * Awaits a void operation; a throw leaves the flag untouched.
 */
#include "runtime/timeout.hpp"

namespace wemb_runtime::detail {

asio::awaitable<void> store_result(asio::awaitable<void> op, bool *done) {
    co_await std::move(op);
    *done = true;
}

} // namespace wemb_runtime::detail
