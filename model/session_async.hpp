#pragma once

// The way back from the Asio runtimes to the UI thread: a result reaches the UI as a queued call on the
// application object, and the receiving code checks its own weak handles there, on the UI thread.

#include "base/handed.hpp"
#include "runtime/background.hpp"
#include "runtime/task.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <boost/asio/awaitable.hpp>

#include <utility>

namespace wemb::session {

// Runs fn on the UI thread at a later turn of its event loop; callable from any thread. Without an
// application (the process is ending) fn is dropped.
template <class F> void post_to_ui(F fn) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, wemb_base::handed(std::move(fn)), Qt::QueuedConnection);
}

namespace detail {
template <class T, class F> boost::asio::awaitable<void> deliver(wemb_runtime::JoinHandle<T> handle, F fn) {
    auto outcome = co_await handle.join();
    post_to_ui([fn = std::move(fn), outcome = std::move(outcome)]() mutable { fn(std::move(outcome)); });
}
} // namespace detail

// Once the task behind handle has ended, runs fn on the UI thread with its outcome (the value or the
// join failure). fn always runs; it checks by itself whether what it would update still exists.
template <class T, class F> void when_done(wemb_runtime::JoinHandle<T> handle, F fn) {
    auto watcher = detail::deliver<T, F>(std::move(handle), std::move(fn));
    (void)wemb_runtime::background(std::move(watcher));
}

} // namespace wemb::session
