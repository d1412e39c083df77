#include "runtime/background.hpp"

#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

asio::awaitable<std::string> thread_name() {
    co_return wemb_runtime::this_thread_name();
}

asio::awaitable<int> sleepy(int value, std::chrono::milliseconds ms) {
    asio::steady_timer t(co_await asio::this_coro::executor, ms);
    co_await t.async_wait(asio::use_awaitable);
    co_return value;
}

asio::awaitable<int> throws() {
    throw std::runtime_error("boom");
    co_return 0;
}

template <class T> std::expected<T, wemb_runtime::TaskFailure> wait(wemb_runtime::JoinHandle<T> h) {
    for (int i = 0; i < 2000; ++i) {
        if (auto r = h.try_join())
            return std::move(*r);
        std::this_thread::sleep_for(1ms);
    }
    return std::unexpected(wemb_runtime::TaskFailure{wemb_runtime::TaskFailure::Kind::Cancelled, "too slow"});
}

TEST(Background, FirstCallsFromTwoThreadsShareOneWorker) {
    std::promise<void> go;
    auto gate = go.get_future().share();
    auto call = [gate] {
        gate.wait();
        return &wemb_runtime::background_runtime();
    };
    auto a = std::async(std::launch::async, call), b = std::async(std::launch::async, call);
    go.set_value();
    EXPECT_EQ(a.get(), b.get());
    auto name = wait(wemb_runtime::background(thread_name()));
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "wemb-background");
}

TEST(Background, OneWorkerInterleavesTimersAndSurvivesAFailure) {
    auto failed = wait(wemb_runtime::background(throws()));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, wemb_runtime::TaskFailure::Kind::Failed);

    auto start = std::chrono::steady_clock::now();
    auto one = wemb_runtime::background(sleepy(1, 200ms));
    auto two = wemb_runtime::background(sleepy(2, 200ms));
    EXPECT_EQ(wait(std::move(one)).value_or(0), 1);
    EXPECT_EQ(wait(std::move(two)).value_or(0), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 390ms); // waited side by side

    // A dropped handle detaches: the task still runs to its end.
    auto done = std::make_shared<std::atomic<bool>>(false);
    wemb_runtime::background([](std::shared_ptr<std::atomic<bool>> d) -> asio::awaitable<void> {
        co_await sleepy(0, 50ms);
        *d = true;
    }(done));
    for (int i = 0; i < 1000 && !*done; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(*done);
}

} // namespace
