/*
 * Checks that background tasks share one runtime whose single worker switches between waiting
 * tasks and outlives a task that throws. Small coroutines serve as workloads, and the tests, which
 * run outside the runtime, poll each handle for its outcome. The second test runs its tasks in
 * sequence on the same runtime, so the later steps also show that the earlier failure did no harm.
 */
#include "runtime/background.hpp"

#include "runtime/runtime.hpp"
#include "runtime/tests/support.hpp"
#include "runtime/watch.hpp"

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

// The co_return makes this a coroutine, so the exception is thrown when the task runs and not at
// the call.
asio::awaitable<int> throws() {
    throw std::runtime_error("boom");
    co_return 0;
}

// Blocks the calling thread by polling, and consumes the handle. When the time runs out the handle
// is dropped, which detaches the task, and the caller sees a Cancelled failure.
template <class T> std::expected<T, wemb_runtime::TaskFailure> wait(wemb_runtime::JoinHandle<T> h) {
    std::optional<std::expected<T, wemb_runtime::TaskFailure>> out;
    if (wemb_runtime::testing::wait_until([&] { return (out = h.try_join()).has_value(); }))
        return std::move(*out);
    return std::unexpected(wemb_runtime::TaskFailure{wemb_runtime::TaskFailure::Kind::Cancelled, "too slow"});
}

// Waits for the cell's next value and gives `value`.
asio::awaitable<int> after_change(wemb_runtime::WatchReader<bool> reader, int value) {
    co_await reader.changed();
    co_return value;
}

// Sleeps, then publishes to the cell and gives `value`.
asio::awaitable<int> sleep_then_publish(wemb_runtime::Watch<bool> cell, int value) {
    co_await sleepy(0, 50ms);
    cell.publish(true);
    co_return value;
}

TEST(Background, FirstCallsFromTwoThreadsShareOneWorker) {
    std::promise<void> go;
    auto gate = go.get_future().share();
    // A shared future lets both threads wait on one promise, so their first calls come as close
    // together as possible.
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

    // The first waits until the second has slept and published: one after the other, the first would
    // never end.
    wemb_runtime::Watch<bool> cell(false);
    // The reader subscribes here, before the publisher is started, so the publish counts as a
    // change even if it comes before the wait.
    auto one = wemb_runtime::background(after_change(cell.subscribe(), 1));
    auto two = wemb_runtime::background(sleep_then_publish(cell, 2));
    EXPECT_EQ(wait(std::move(one)).value_or(0), 1);
    EXPECT_EQ(wait(std::move(two)).value_or(0), 2);

    // A dropped handle detaches: the task still runs to its end.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The flag is a parameter, not a capture: the coroutine frame keeps its own copy, while
    // captures would die with this temporary lambda at the end of the statement.
    wemb_runtime::background([](std::shared_ptr<std::atomic<bool>> d) -> asio::awaitable<void> {
        co_await sleepy(0, 50ms);
        *d = true;
    }(done));
    EXPECT_TRUE(wemb_runtime::testing::wait_until([&] { return done->load(); }));
}

} // namespace
