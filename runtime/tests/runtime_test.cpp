/*
 * Checks how Runtime and BlockingPool name their threads, how they shut down and how a coroutine's
 * work travels to the pool and back. Names are read by code running on the threads themselves. The
 * two end differently: a runtime destroys the coroutines still waiting on it, while a pool first
 * finishes the work queued to it.
 */
#include "runtime/channel.hpp"
#include "runtime/runtime.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

using namespace wemb_runtime;
using namespace std::chrono_literals;
using wemb_runtime::testing::block_on;

// The prefix "wemb-" takes 5 of the 15 characters and leaves 10 for the role, so
// "background-runtime" is cut to "background".
TEST(Runtime, WorkersCarryTheRoleNameCutTo15Characters) {
    auto rt = Runtime::create("core", 2);
    auto name =
        block_on(rt->executor(), []() -> asio::awaitable<std::string> { co_return this_thread_name(); }());
    EXPECT_EQ(name, "wemb-core");
    auto long_rt = Runtime::create("background-runtime", 1);
    EXPECT_EQ(block_on(long_rt->executor(),
                       []() -> asio::awaitable<std::string> { co_return this_thread_name(); }()),
              "wemb-background");
}

TEST(Runtime, StopLeavesWaitingTasksToBeDestroyedCleanly) {
    auto [tx, rx] = unbounded<int>();
    {
        auto rt = Runtime::create("core", 2);
        asio::co_spawn(
            rt->executor(),
            [](Receiver<int> rx) -> asio::awaitable<void> { co_await rx.recv(); }(std::move(rx)),
            asio::detached);
        auto alive = block_on(rt->executor(), []() -> asio::awaitable<bool> { co_return true; }());
        EXPECT_TRUE(alive);
        // Stopping twice must be harmless, and the runtime's destruction follows on top of it.
        rt->stop();
        rt->stop();
    }
    // The waiting frame was destroyed with the runtime, and its receiver with it.
    EXPECT_FALSE(tx.send(1));
}

TEST(BlockingPool, RunsOnThePoolAndResumesOnTheCallersExecutor) {
    auto rt = Runtime::create("core", 2);
    BlockingPool pool("db", 2);
    auto strand = rt->make_strand();
    auto result =
        block_on(strand,
                 [](BlockingPool &pool,
                    asio::strand<Runtime::Executor> strand) -> asio::awaitable<std::vector<std::string>> {
                     std::vector<std::string> out;
                     auto name = co_await pool.run([] { return this_thread_name(); });
                     out.push_back(name.value());
                     // True only if the coroutine came back to its strand after the job, and not
                     // if it went on in the pool's thread.
                     out.push_back(strand.running_in_this_thread() ? "resumed on strand" : "elsewhere");
                     // The return type is spelled out because a lambda that only throws would
                     // deduce void.
                     auto failed = co_await pool.run([]() -> int { throw std::runtime_error("disk gone"); });
                     out.push_back(failed ? "no failure" : failed.error().what);
                     auto done = co_await pool.run([] {});
                     out.push_back(done ? "void ok" : "void failed");
                     co_return out;
                 }(pool, strand));
    EXPECT_EQ(result, (std::vector<std::string>{"wemb-db", "resumed on strand", "disk gone", "void ok"}));
}

TEST(BlockingPool, EveryThreadIsNamedAndQueuedWorkFinishesBeforeDestruction) {
    auto rt = Runtime::create("core", 1);
    // The jobs use these locals by reference, so they are declared outside the block that ends the
    // pool.
    std::mutex m;
    std::set<std::string> names;
    std::atomic<int> ran{0};
    {
        BlockingPool pool("cache-trim-pool", 3);
        for (int i = 0; i < 30; ++i)
            asio::post(pool.executor(), [&] {
                std::lock_guard lock(m);
                names.insert(this_thread_name());
                ran.fetch_add(1);
            });
    }
    // Nothing waits for the jobs explicitly: leaving the block must have run all 30.
    EXPECT_EQ(ran.load(), 30);
    EXPECT_EQ(names, (std::set<std::string>{"wemb-cache-trim"}));
}
