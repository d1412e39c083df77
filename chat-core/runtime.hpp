#pragma once

// The chat core's own runtime, shared by every core of the process, and the wrapper through which
// every awaited operation of a core runs on it, so that a caller's executor only waits.

#include "chat-core/error.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task.hpp"

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <string>

namespace wemb_core {

// The failure of a task on the core runtime: "a task panicked: …" or "a task was cancelled: …".
struct CoreError {
    std::string text;
};

namespace runtime {

// Two workers named "wemb-core"; built by the first caller, ended by shutdown().
wemb_runtime::Runtime &runtime();
// The pool the core's blocking work (database, files) runs on.
std::shared_ptr<wemb_runtime::BlockingPool> pool();

// Stops the core's workers and its pool and joins their threads; what still waits on them is dropped.
// For the end of the process, once every core is shut down and nothing calls runtime() or pool() again.
void shutdown();

// Logs the failure and gives its text.
CoreError failed(const wemb_runtime::TaskFailure &failure);

// Runs the operation as a task on the core runtime and gives its result, or the task's failure.
template <class T>
boost::asio::awaitable<std::expected<T, CoreError>> spawn(boost::asio::awaitable<T> operation) {
    auto task = wemb_runtime::spawn(runtime().executor(), std::move(operation));
    auto outcome = co_await task.join();
    if (!outcome)
        co_return std::unexpected(failed(outcome.error()));
    if constexpr (std::is_void_v<T>)
        co_return std::expected<void, CoreError>();
    else
        co_return std::move(*outcome);
}

} // namespace runtime

namespace chat {

inline ChatError from_core(const CoreError &error) {
    return ChatError("internal error: " + error.text);
}

// spawn for the core's fallible operations: a failed task becomes "internal error: …".
template <class T>
boost::asio::awaitable<ChatResult<T>> on_core(boost::asio::awaitable<ChatResult<T>> operation) {
    auto outcome = co_await runtime::spawn(std::move(operation));
    if (!outcome)
        co_return std::unexpected(from_core(outcome.error()));
    co_return std::move(*outcome);
}

} // namespace chat
} // namespace wemb_core
