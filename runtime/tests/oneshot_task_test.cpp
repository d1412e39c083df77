/*
 * Checks the single-use reply slot and the handle that spawn() returns for a task. A task's end
 * reaches whoever joins it, either as its value or as a TaskFailure of kind Failed or Cancelled,
 * and the one who joins may be on another runtime or on a plain thread. Where a test needs a task
 * to have reached some point, a oneshot serves as the gate instead of a sleep.
 */
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"
#include "runtime/tests/support.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace wemb_runtime;
using namespace std::chrono_literals;
using wemb_runtime::testing::block_on;

// The receive may park before or after the send on the other thread; the value has to arrive in
// both cases.
TEST(Oneshot, DeliversTheValueAcrossThreads) {
    auto rt = Runtime::create("reply", 1);
    auto [tx, rx] = oneshot<std::string>();
    auto fut = asio::co_spawn(rt->executor(), rx.recv(), asio::use_future);
    std::thread([tx = std::move(tx)]() mutable { EXPECT_TRUE(tx.send("pong")); }).join();
    ASSERT_EQ(fut.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(fut.get().value(), "pong");
    // The value is taken once; afterwards the slot reports Dropped.
    EXPECT_FALSE(block_on(rt->executor(), rx.recv()).has_value());
}

TEST(Oneshot, SenderDestroyedUnsentGivesDropped) {
    auto rt = Runtime::create("reply", 1);
    auto [tx, rx] = oneshot<int>();
    EXPECT_FALSE(rx.try_recv().has_value()) << "still pending";
    auto fut = asio::co_spawn(rt->executor(), rx.recv(), asio::use_future);
    std::thread([tx = std::move(tx)]() mutable { auto gone = std::move(tx); }).join();
    ASSERT_EQ(fut.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(fut.get().has_value());
}

TEST(Oneshot, SendFailsWhenTheReceiverIsGone) {
    auto [tx, rx] = oneshot<int>();
    EXPECT_FALSE(tx.is_closed());
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    EXPECT_FALSE(tx.send(1));
}

TEST(Spawn, EscapedExceptionBecomesTheFailureAndTheRuntimeGoesOn) {
    auto rt = Runtime::create("task", 2);
    auto failing = spawn(rt->executor(), []() -> asio::awaitable<int> {
        throw std::runtime_error("boom");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself, before spawn() had a task to report on.
        co_return 1;
    }());
    // Spawned next to the throwing task on the same runtime; its 42 shows that the exception did
    // not take the workers down.
    auto fine = spawn(rt->executor(), []() -> asio::awaitable<int> { co_return 42; }());
    auto nothing = spawn(rt->executor(), []() -> asio::awaitable<void> { co_return; }());

    // Joined from another runtime's thread.
    auto other = Runtime::create("ui", 1);
    auto r = block_on(other->executor(), failing.join());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, TaskFailure::Kind::Failed);
    EXPECT_EQ(r.error().what, "boom");
    EXPECT_EQ(block_on(other->executor(), fine.join()).value(), 42);
    EXPECT_TRUE(block_on(other->executor(), nothing.join()).has_value());
    // The first join took the result out, so a second attempt reports Cancelled rather than
    // looking like a task that still runs.
    EXPECT_EQ(fine.try_join()->error().kind, TaskFailure::Kind::Cancelled) << "joined once";
}

TEST(Spawn, DroppedHandleDetachesTheTask) {
    auto rt = Runtime::create("task", 1);
    auto [go_tx, go_rx] = oneshot<int>();
    auto [done_tx, done_rx] = oneshot<int>();
    {
        // The handle dies at the end of this block, before `go` is sent, so the task cannot have
        // finished by then. The reply of 1 + 1 = 2 proves that it ran on without its handle.
        auto handle = spawn(rt->executor(),
                            [](OneshotReceiver<int> go, OneshotSender<int> done) -> asio::awaitable<void> {
                                auto v = co_await go.recv();
                                done.send(*v + 1);
                            }(std::move(go_rx), std::move(done_tx)));
    }
    go_tx.send(1);
    EXPECT_EQ(block_on(rt->executor(), done_rx.recv()).value(), 2);
}

TEST(Spawn, AbortCancelsAWaitingTaskAndItsMessageStaysQueued) {
    auto rt = Runtime::create("task", 2);
    auto [tx, rx] = unbounded<int>();
    auto [parked_tx, parked_rx] = oneshot<int>();
    auto handle =
        spawn(rt->executor(), [](Receiver<int> &rx, OneshotSender<int> parked) -> asio::awaitable<int> {
            parked.send(0);
            auto v = co_await rx.recv();
            co_return v.value_or(-1);
        }(rx, std::move(parked_tx)));
    // Makes sure that the task has started. It signals just before its receive, so the abort may
    // arrive shortly before the wait or during it.
    block_on(rt->executor(), parked_rx.recv());
    EXPECT_FALSE(handle.try_join().has_value());
    handle.abort();
    auto r = block_on(rt->executor(), handle.join());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, TaskFailure::Kind::Cancelled);
    // Sent only after the join, when the aborted receive is over. The receiver was passed by
    // reference and outlives the task, so 5 must still be there to take.
    tx.send(5);
    EXPECT_EQ(rx.try_recv().value(), 5);
}

TEST(Spawn, TaskDestroyedWithItsRuntimeReportsCancelled) {
    auto ui = Runtime::create("ui", 1);
    auto core = Runtime::create("core", 1);
    auto [tx, rx] = unbounded<int>();
    auto handle = spawn(core->executor(), [](Receiver<int> rx) -> asio::awaitable<int> {
        co_return (co_await rx.recv()).value_or(-1);
    }(std::move(rx)));
    auto joined = asio::co_spawn(ui->executor(), handle.join(), asio::use_future);
    // Destroys the runtime under the task. The join runs on `ui`, which goes on, and must complete
    // with Cancelled instead of waiting for a result that can no longer come.
    core.reset();
    ASSERT_EQ(joined.wait_for(10s), std::future_status::ready);
    auto r = joined.get();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, TaskFailure::Kind::Cancelled);
    EXPECT_FALSE(tx.send(1)) << "the task's receiver died with it";
}

TEST(Spawn, HandleCanBeWaitedForByAPlainCallbackOutsideAnyRuntime) {
    // Code that runs no asio loop (a UI thread) learns of the end through a callback, then joins.
    auto rt = Runtime::create("bg", 1);
    auto handle = spawn(rt->executor(), []() -> asio::awaitable<std::string> { co_return "done"; }());
    std::promise<boost::system::error_code> woken;
    handle.select_wait([&](boost::system::error_code ec) { woken.set_value(ec); });
    // Fetching the future after the callback may already have run is fine, as a promise keeps its
    // value until then.
    auto f = woken.get_future();
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(f.get());
    // The callback only announced the end; the result itself stayed with the handle for
    // try_join().
    EXPECT_EQ(handle.try_join()->value(), "done");
}
