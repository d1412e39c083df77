#include "runtime/async_mutex.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task.hpp"
#include "runtime/tests/support.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace wemb_runtime {
namespace {

using namespace std::chrono_literals;

asio::awaitable<std::vector<int>> lock_in_turn(AsyncMutex &mutex) {
    std::vector<int> order;
    auto first = co_await mutex.lock();
    // A waiter that gives up must not keep the permit once it is handed on.
    auto abandoned = co_await with_timeout(mutex.lock(), 20ms);
    EXPECT_FALSE(abandoned.has_value());
    auto ex = co_await asio::this_coro::executor;
    auto waiter = [&](int n) -> asio::awaitable<void> {
        auto g = co_await mutex.lock();
        order.push_back(n);
    };
    auto waits_first = waiter(1);
    auto waits_second = waiter(2);
    auto a = spawn(ex, std::move(waits_first));
    auto b = spawn(ex, std::move(waits_second));
    // One worker runs what was posted in order: both waiters queue up before this task goes on.
    co_await asio::post(ex, asio::use_awaitable);
    first.release();
    co_await a.join();
    co_await b.join();
    auto again = co_await with_timeout(mutex.lock(), 10s); // free at once; the limit only guards a hang
    EXPECT_TRUE(again.has_value());
    co_return order;
}

TEST(AsyncMutex, HandsThePermitOnInArrivalOrderPastAnAbandonedWaiter) {
    Runtime rt("mutex-test", 1);
    AsyncMutex mutex;
    EXPECT_EQ(testing::block_on(rt.executor(), lock_in_turn(mutex)), (std::vector<int>{1, 2}));
}

} // namespace
} // namespace wemb_runtime
