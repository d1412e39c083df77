#pragma once

// What the entities' tests share: the application whose thread is the UI thread, and turning its event
// loop until a condition holds.

#include "http/client.hpp"
#include "model/session_async.hpp"
#include "model/tests/store_support.hpp"
#include "runtime/tests/wait.hpp"

#include <QCoreApplication>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wemb::model_testing {

using namespace std::chrono_literals;

using store::testing::app;

// Runs the UI thread's queued calls until ready() holds; false when it did not within the limit (a
// guard against a hang, not a measure of speed).
inline bool spin_until(const std::function<bool()> &ready, std::chrono::milliseconds limit = 20s) {
    app();
    return wemb_runtime::testing::hold_within(
        ready, limit,
        [] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::this_thread::sleep_for(1ms);
        },
        1ms);
}

// Waits until every result that reached the background runtime's worker before `done()` held has been
// delivered to the UI thread: a marker task that starts after done() is seen on the worker is
// delivered behind them.
inline bool settle(std::function<bool()> done = [] { return true; }) {
    auto arrived = std::make_shared<std::atomic<bool>>(false);
    auto marker = [](std::function<bool()> done) -> boost::asio::awaitable<void> {
        auto ex = co_await boost::asio::this_coro::executor;
        boost::asio::steady_timer timer(ex);
        while (!done()) {
            timer.expires_after(1ms);
            co_await timer.async_wait(boost::asio::use_awaitable);
        }
        // Behind whatever the last finished task queued on the worker.
        co_await boost::asio::post(ex, boost::asio::use_awaitable);
        co_await boost::asio::post(ex, boost::asio::use_awaitable);
    };
    auto task = marker(std::move(done));
    session::when_done(wemb_runtime::background(std::move(task)), [arrived](auto) { *arrived = true; });
    return spin_until([arrived] { return arrived->load(); });
}

// The client's real transport, noting each exchange once its reply has been read.
class NotingHttp : public wemb_http::Http {
public:
    explicit NotingHttp(std::shared_ptr<wemb_http::ClientHttp> inner) : inner_(std::move(inner)) {}

    boost::asio::awaitable<std::expected<wemb_http::HttpResponse, wemb_http::SendFailed>>
    send(wemb_http::HttpRequest request) override {
        std::string url = request.url;
        auto sending = inner_->send(std::move(request));
        auto reply = co_await std::move(sending);
        std::lock_guard lock(mutex_);
        answered_.push_back(url.substr(url.find('/', 8)));
        co_return reply;
    }

    // How many exchanges with this path have ended.
    std::size_t answered(const std::string &path) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(answered_.begin(), answered_.end(), path));
    }

private:
    std::shared_ptr<wemb_http::ClientHttp> inner_;
    mutable std::mutex mutex_;
    std::vector<std::string> answered_;
};

} // namespace wemb::model_testing
