/*
 * Checks select(), select_fair(), with_timeout() and against_timer(), above all the rule that a
 * receive which loses a race or is cut off takes nothing, so its message is there for the next
 * one. select() returns a variant whose index is the position of the winning argument, and
 * with_timeout() returns no value when the deadline won. The simple tests make a source ready
 * before they wait. The contention tests pace their producers on a count of fired deadlines, so
 * that sends keep meeting waits in flight.
 */
#include "runtime/broadcast.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/select.hpp"
#include "runtime/tests/support.hpp"
#include "runtime/timeout.hpp"
#include "runtime/watch.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace wemb_runtime;
using namespace std::chrono_literals;
using wemb_runtime::testing::block_on;

TEST(Select, FirstReadySourceInArgumentOrderWinsAndTheOtherKeepsItsMessage) {
    auto rt = Runtime::create("select", 1);
    auto [a_tx, a_rx] = unbounded<int>();
    auto [b_tx, b_rx] = unbounded<std::string>();
    a_tx.send(1);
    b_tx.send("b");
    auto got = block_on(rt->executor(), [&]() -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> out;
        // Round 0 finds both queues ready and takes 1 from a, which then gets 2. Round 1 takes
        // that 2, although "b" has been ready longer. Round 2 finds only b ready, with its message
        // untouched.
        for (int i = 0; i < 3; ++i) {
            auto r = co_await select(a_rx, b_rx);
            out.push_back(r.index() == 0 ? "a" + std::to_string(*std::get<0>(r)) : *std::get<1>(r));
            if (i == 0)
                a_tx.send(2);
        }
        co_return out;
    }());
    EXPECT_EQ(got, (std::vector<std::string>{"a1", "a2", "b"}));
}

TEST(Select, WaitsOverEveryKindOfSource) {
    auto rt = Runtime::create("select", 2);
    auto [tx, rx] = unbounded<int>();
    Broadcast<int> events(8);
    auto sub = events.subscribe();
    Watch<int> cell(0);
    auto reader = cell.subscribe();
    WakeUp wake;
    auto [reply_tx, reply_rx] = oneshot<int>();

    // The trigger's thread is joined before select() starts, so the source it made ready is the
    // expected winner. The timer comes last and would show up as index 5 if nothing else were
    // ready.
    auto run = [&](auto trigger) {
        return block_on(rt->make_strand(), [&]() -> asio::awaitable<std::size_t> {
            asio::steady_timer timer(co_await asio::this_coro::executor, 5s);
            std::thread(trigger).join();
            auto r = co_await select(rx, sub, reader, wake, reply_rx, timer);
            co_return r.index();
        }());
    };
    // The order of these runs matters: a win must also use up its source. If rx kept its message,
    // the next run would return 0 instead of 1.
    EXPECT_EQ(run([&] { tx.send(1); }), 0u);
    EXPECT_EQ(run([&] { events.send(1); }), 1u);
    EXPECT_EQ(run([&] { cell.publish(1); }), 2u);
    EXPECT_EQ(run([&] { wake.notify(); }), 3u);
    EXPECT_EQ(run([&] { reply_tx.send(1); }), 4u);

    auto elapsed = block_on(rt->make_strand(), [&]() -> asio::awaitable<std::size_t> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 10ms);
        // The sender is kept alive next to the receiver, since a closed queue would be ready at
        // once and win over the timer.
        auto [other_tx, other_rx] = unbounded<int>();
        co_return (co_await select(other_rx, timer)).index();
    }());
    EXPECT_EQ(elapsed, 1u);

    // A closed queue is always ready and reports the close.
    { auto gone = std::move(tx); }
    // Only the test's sender fed this queue, so it is now closed and empty: index 0 wins with an
    // empty optional.
    auto closed = block_on(rt->executor(), [&]() -> asio::awaitable<bool> {
        auto r = co_await select(rx, wake);
        co_return r.index() == 0 && !std::get<0>(r).has_value();
    }());
    EXPECT_TRUE(closed);
}

// A plain thread feeds the unbounded queue a and a coroutine the bounded queue b, while one
// consumer takes from both under very short deadlines. Each value must arrive exactly once and in
// order for its source.
TEST(Select, NeverLosesAMessageUnderContentionAndTimeouts) {
    constexpr int per_producer = 3000;
    auto rt = Runtime::create("select", 2);
    auto [a_tx, a_rx] = unbounded<int>();
    auto [b_tx, b_rx] = bounded<int>(4);
    // Pacing: every few messages both producers wait until a deadline has fired, so that sends meet
    // waits in flight. A closed source is always ready; no deadline fires after that, so a closed
    // source releases the other producer.
    std::atomic<int> taken_a{0};
    std::atomic<int> timed_out{0};
    std::atomic<bool> a_closed{false};
    std::atomic<bool> b_closed{false};
    // Carries the same news as `timed_out` to the coroutine producer, which can await a change,
    // whereas the thread polls the atomic.
    Watch<int> deadlines(0);

    auto consumer = [&]() -> asio::awaitable<std::vector<int>> {
        std::vector<int> next(2, 0);
        int timeouts = 0;
        std::array<bool, 2> closed{false, false};
        while (!closed[0] || !closed[1]) {
            // Deadlines of zero and of a few microseconds cancel waits in flight; they take nothing.
            auto r = co_await with_timeout(select_fair(a_rx, b_rx), (timeouts % 2) * 30us);
            if (!r) {
                timed_out.store(++timeouts);
                deadlines.publish(timeouts);
                continue;
            }
            const std::size_t i = r->index();
            // Both alternatives are optional<int>, so only the index tells the sources apart.
            const std::optional<int> v = i == 0 ? std::get<0>(*r) : std::get<1>(*r);
            if (!v) {
                // A closed source stays ready and may win again and again. Only its first close is
                // recorded, and the loop goes on until the other source has closed too.
                if (!closed[i]) {
                    closed[i] = true;
                    (i == 0 ? a_closed : b_closed).store(true);
                    // Releases producer b if it is waiting for a deadline that will no longer
                    // fire. The flag is stored first, so that b, once woken by a's close, reads it
                    // and stops waiting.
                    deadlines.publish(-1);
                }
                continue;
            }
            EXPECT_EQ(*v, next[i]) << "source " << i;
            next[i] = *v + 1;
            if (i == 0)
                taken_a.store(next[0]);
        }
        // Adds the number of time-outs as seen[2], behind the next expected value of each source.
        next.push_back(timeouts);
        co_return next;
    };
    auto fut = asio::co_spawn(rt->make_strand(), consumer(), asio::use_future);

    // The closure owns the sender, so queue a closes when the thread ends.
    std::thread a([&, tx = std::move(a_tx)] {
        for (int i = 0; i < per_producer; ++i) {
            tx.send(i);
            if (i % 8 == 7) {
                const int t = timed_out.load();
                // After i = 7 the thread goes on once taken_a has reached 8 and a deadline has
                // fired since t was read. If b has closed, the second condition is dropped,
                // because no deadline would come to satisfy it.
                while (taken_a.load() <= i || (timed_out.load() == t && !b_closed.load()))
                    std::this_thread::yield();
            }
        }
    });
    auto producer_b = [&](BoundedSender<int> tx, WatchReader<int> deadline) -> asio::awaitable<void> {
        for (int i = 0; i < per_producer; ++i) {
            // With room for only 4 messages this send often has to wait as well, so the cancelled
            // selects also meet senders that are waiting for room.
            co_await tx.send(i);
            if (i % 8 == 7 && !a_closed.load())
                co_await deadline.changed();
        }
    };
    // The reader is subscribed here, before the coroutine starts, and is moved into its frame.
    auto b = asio::co_spawn(rt->make_strand(), producer_b(std::move(b_tx), deadlines.subscribe()),
                            asio::use_future);
    a.join();
    ASSERT_EQ(fut.wait_for(10s), std::future_status::ready);
    auto seen = fut.get();
    EXPECT_EQ(seen[0], per_producer);
    EXPECT_EQ(seen[1], per_producer);
    // Without a single time-out the counts above would prove nothing about cancelled waits.
    EXPECT_GT(seen[2], 0) << "the deadlines never raced the waits";
    b.get();
}

TEST(Select, FairVariantLetsEverySourceWin) {
    auto rt = Runtime::create("select", 1);
    auto [a_tx, a_rx] = unbounded<int>();
    auto [b_tx, b_rx] = unbounded<int>();
    // With 200 messages in each queue neither runs dry within the 200 rounds, so both are ready
    // every time and the winner depends on the choice of select_fair() alone.
    for (int i = 0; i < 200; ++i) {
        a_tx.send(i);
        b_tx.send(i);
    }
    auto wins = block_on(rt->executor(), [&]() -> asio::awaitable<std::pair<int, int>> {
        std::pair<int, int> w{0, 0};
        for (int i = 0; i < 200; ++i)
            ((co_await select_fair(a_rx, b_rx)).index() == 0 ? w.first : w.second)++;
        co_return w;
    }());
    // An even split would be 100 each; the low bound of 20 leaves room for an uneven choice and
    // still catches a source that starves.
    EXPECT_GT(wins.first, 20);
    EXPECT_GT(wins.second, 20);
}

// A coroutine waiting in select() belongs to its runtime: destroying the runtime destroys the wait and
// the frame with it, and a message sent afterwards finds nobody to wake.
TEST(Select, AWaitingCoroutineGoesWithItsRuntime) {
    // The queue and the cell live outside the runtime's block, because the frame refers to them
    // until it is destroyed.
    auto [tx, rx] = unbounded<int>();
    Watch<int> cell(0);
    auto reader = cell.subscribe();
    // Watches the shared_ptr that is moved into the coroutine as a parameter. The frame is then
    // its only owner, so this expires when the frame is destroyed.
    std::weak_ptr<int> frame;
    {
        auto rt = Runtime::create("select", 1);
        auto held = std::make_shared<int>(0);
        frame = held;
        auto waiter = [](std::shared_ptr<int>, Receiver<int> &rx,
                         WatchReader<int> &reader) -> asio::awaitable<void> {
            (void)co_await select(rx, reader);
            ADD_FAILURE() << "woken after its runtime ended";
        };
        asio::co_spawn(rt->executor(), waiter(std::move(held), rx, reader), asio::detached);
        // Behind the coroutine's first step on the one worker: it now waits in select().
        asio::post(rt->executor(), asio::use_future).get();
        EXPECT_FALSE(frame.expired());
    }
    EXPECT_TRUE(frame.expired()) << "the waiting coroutine outlived its runtime";
    // The receiver itself is still alive in the test, so the send succeeds.
    EXPECT_TRUE(tx.send(1));
    cell.publish(1);
}

// Every wake-up of select() runs on the waiting coroutine's own executor: no thread beyond the
// runtime's is ever started for it. Counted in a fresh process, where no other test started one.
TEST(SelectDeathTest, WakeUpsRunOnTheRuntimesOwnThreads) {
    // This style runs the test binary anew for the child process, which therefore starts without
    // threads left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Linux lists one entry in this directory for each thread of the process.
    auto threads = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
            ++n;
        return n;
    };
    auto selects = [&] {
        auto rt = Runtime::create("select", 2);
        // Taken once the runtime exists, so its workers belong to the baseline and only threads
        // started later make a difference.
        const std::size_t before = threads();
        auto [tx, rx] = unbounded<int>();
        Watch<int> cell(0);
        auto reader = cell.subscribe();
        auto fut = asio::co_spawn(
            rt->make_strand(),
            [](Receiver<int> &rx, WatchReader<int> &reader) -> asio::awaitable<int> {
                int got = 0;
                // Only messages count. Wins of the watch cell just add wake-ups, and their number
                // depends on timing.
                while (got < 200) {
                    auto r = co_await select(rx, reader);
                    if (r.index() == 0 && std::get<0>(r))
                        ++got;
                }
                co_return got;
            }(rx, reader),
            asio::use_future);
        std::thread sender([&] {
            for (int i = 0; i < 200; ++i) {
                tx.send(i);
                cell.publish(i);
                std::this_thread::yield();
            }
        });
        // Joined before the second count, or the sender itself would look like an extra thread.
        sender.join();
        // get() is reached only when the future is ready, so a lost message ends in exit code 1
        // and not in a hang.
        const bool all = fut.wait_for(10s) == std::future_status::ready && fut.get() == 200;
        const std::size_t after = threads();
        std::fprintf(stderr, "threads before %zu, after %zu\n", before, after);
        // Ends the child at once without running destructors, with the code that EXPECT_EXIT looks
        // for.
        std::_Exit(all && after == before ? 0 : 1);
    };
    EXPECT_EXIT(selects(), ::testing::ExitedWithCode(0), "");
}

TEST(Timeout, ExpiredReceiveIsCancelledAndLeavesTheMessageQueued) {
    auto rt = Runtime::create("timeout", 1);
    auto [tx, rx] = unbounded<int>();
    auto r = block_on(rt->executor(), with_timeout(rx.recv(), 20ms));
    EXPECT_FALSE(r.has_value());
    // Sent after the deadline: had the cancelled receive still been registered, it could have
    // swallowed this 9.
    tx.send(9);
    EXPECT_EQ(rx.try_recv().value(), 9);
    tx.send(10);
    EXPECT_EQ(block_on(rt->executor(), with_timeout(rx.recv(), 5s)).value(), 10);
}

TEST(Timeout, RacingDeadlinesLoseNoMessage) {
    constexpr int count = 5000;
    auto rt = Runtime::create("timeout", 2);
    auto [tx, rx] = unbounded<int>();
    std::atomic<int> taken{0};
    std::atomic<int> timed_out{0};
    auto consumer = [&]() -> asio::awaitable<std::pair<int, int>> {
        int next = 0;
        int timeouts = 0;
        for (;;) {
            // A zero deadline fires while the receive may just be completing.
            auto r = co_await with_timeout(rx.recv(), (timeouts % 2) * 20us);
            if (!r) {
                timed_out.store(++timeouts);
                continue;
            }
            // There are two layers: an empty outer result means that the deadline won, an empty
            // inner one that the queue is closed and drained.
            if (!*r)
                co_return std::pair{next, timeouts};
            EXPECT_EQ(**r, next);
            next = **r + 1;
            taken.store(next);
        }
    };
    auto fut = asio::co_spawn(rt->make_strand(), consumer(), asio::use_future);
    // The sender lives in the thread's closure, so the end of the thread closes the queue, which
    // lets the consumer return.
    std::thread([&taken, &timed_out, tx = std::move(tx)] {
        for (int i = 0; i < count; ++i) {
            tx.send(i);
            // Every few messages the queue runs dry, so the next send meets a waiting receive.
            if (i % 8 == 7) {
                const int t = timed_out.load();
                // At i = 7 this waits until 7 has been taken and one more deadline has fired, so 8
                // is sent to a consumer that has been cancelling receives on an empty queue.
                while (taken.load() <= i || timed_out.load() == t)
                    std::this_thread::yield();
            }
        }
    }).join();
    ASSERT_EQ(fut.wait_for(10s), std::future_status::ready);
    auto [received, timeouts] = fut.get();
    EXPECT_EQ(received, count);
    EXPECT_GT(timeouts, 0) << "the deadlines never raced the receives";
}

TEST(Timeout, InnerResultsAndErrorsPassThrough) {
    auto rt = Runtime::create("timeout", 1);
    auto value = block_on(rt->executor(), with_timeout([]() -> asio::awaitable<int> { co_return 3; }(), 1s));
    EXPECT_EQ(value.value(), 3);
    auto done = block_on(rt->executor(), with_timeout([]() -> asio::awaitable<void> { co_return; }(), 1s));
    EXPECT_TRUE(done.has_value());
    // An exception of the inner operation must come out unchanged and not be mistaken for a
    // time-out.
    EXPECT_THROW(block_on(rt->executor(), with_timeout(
                                              []() -> asio::awaitable<int> {
                                                  throw std::logic_error("bad");
                                                  co_return 0;
                                              }(),
                                              1s)),
                 std::logic_error);
    // A plain timer that ignores nothing: cancelled at the deadline.
    auto slept =
        block_on(rt->executor(), with_timeout(
                                     []() -> asio::awaitable<void> {
                                         asio::steady_timer t(co_await asio::this_coro::executor, 5s);
                                         // With use_awaitable a cancelled wait throws inside the
                                         // coroutine; at the deadline that must surface as a
                                         // missing value and not as an exception.
                                         co_await t.async_wait(asio::use_awaitable);
                                     }(),
                                     10ms));
    EXPECT_FALSE(slept.has_value());
}

TEST(Timeout, TheTimerTellsWhetherItEndedTheOperation) {
    auto rt = Runtime::create("timeout", 1);
    // An operation that answers its own cancellation with a value, as a connect answers with its
    // aborted step's error: the value is kept, and the timer says that it fired.
    auto aborted = []() -> asio::awaitable<std::string> {
        asio::steady_timer t(co_await asio::this_coro::executor, 5s);
        // as_tuple hands over the error code as a value instead of throwing it, so the coroutine
        // goes on after its cancellation and can return "aborted".
        auto [ec] = co_await t.async_wait(asio::as_tuple(asio::use_awaitable));
        co_return ec ? "aborted" : "slept";
    };
    auto cut = block_on(rt->executor(), against_timer(aborted(), 10ms));
    EXPECT_EQ(cut.result, std::optional<std::string>("aborted"));
    EXPECT_TRUE(cut.timer_fired);
    // A failure of its own before the deadline is no time-out.
    auto own = block_on(rt->executor(),
                        against_timer([]() -> asio::awaitable<std::string> { co_return "refused"; }(), 5s));
    // The operation ends long before its 5 seconds, so its answer stands and the timer must not
    // claim to have fired.
    EXPECT_EQ(own.result, std::optional<std::string>("refused"));
    EXPECT_FALSE(own.timer_fired);
}
