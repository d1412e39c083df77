#pragma once

// The one way onto the background runtime for work the user interface starts: one worker thread,
// built on first use and kept until the process ends.

#include "runtime/runtime.hpp"
#include "runtime/task.hpp"

#include <boost/asio/awaitable.hpp>

namespace wemb_runtime {

// The process-wide runtime; built once, even when first called from several threads.
Runtime &background_runtime();

// Starts task on the background worker and returns its handle; dropping the handle detaches the task.
template <class T> JoinHandle<T> background(asio::awaitable<T> task) {
    return spawn(background_runtime().executor(), std::move(task));
}

} // namespace wemb_runtime
