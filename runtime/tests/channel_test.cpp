/*
 * Drives the unbounded and bounded queues and the coalescing WakeUp from real threads and from
 * coroutines on a Runtime that each test makes for itself. An end of a queue is dropped by moving
 * it into a local `gone` in a nested block, because the structured bindings live until the test
 * returns and would keep the queue open until then. Waiting on a future with a 10 second limit
 * turns a lost wake-up into a failed assertion instead of a hang.
 */
#include "runtime/channel.hpp"
#include "runtime/tests/support.hpp"
#include "runtime/timeout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace wemb_runtime;
using namespace std::chrono_literals;
using wemb_runtime::testing::block_on;

// Each of the four threads sends 0 to 4999 tagged with its own number. The consumer keeps the next
// value expected from each producer, so a lost, doubled or reordered message shows up as a
// mismatch. Order between different producers is left open.
TEST(Unbounded, ProducersOnManyThreadsDeliverEverythingOnceInOrder) {
    constexpr int producers = 4;
    constexpr int per_producer = 5000;
    auto rt = Runtime::create("chan", 2);
    auto [tx, rx] = unbounded<std::pair<int, int>>();

    // The receiver is a parameter, not a capture: parameters are moved into the coroutine frame,
    // while captures stay in the closure object, which the frame does not own.
    auto consumer = [](Receiver<std::pair<int, int>> rx) -> asio::awaitable<std::vector<int>> {
        std::vector<int> next(producers, 0);
        int total = 0;
        while (auto m = co_await rx.recv()) {
            EXPECT_EQ(m->second, next[m->first]) << "producer " << m->first;
            next[m->first] = m->second + 1;
            ++total;
        }
        // The total travels as one extra last element, so seen[0] to seen[3] are per producer and
        // seen.back() is the count of 20000.
        next.push_back(total);
        co_return next;
    };
    auto fut = asio::co_spawn(rt->make_strand(), consumer(std::move(rx)), asio::use_future);

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([p, tx = tx] {
            for (int i = 0; i < per_producer; ++i)
                ASSERT_TRUE(tx.send({p, i}));
        });
    { auto gone = std::move(tx); }
    // The threads' copies of the sender go with them. The test's own sender is already gone, so
    // the last of these copies closes the queue, and only that ends the consumer's loop.
    for (auto &t : threads)
        t.join();

    ASSERT_EQ(fut.wait_for(10s), std::future_status::ready);
    auto seen = fut.get();
    for (int p = 0; p < producers; ++p)
        EXPECT_EQ(seen[p], per_producer);
    EXPECT_EQ(seen.back(), producers * per_producer);
}

// Two senders feed one queue. Dropping the first leaves it open; dropping the copy closes it while
// 2 is still queued, so a receive yields 2 first and nullopt only after that.
TEST(Unbounded, DrainsThenClosesWhenTheLastSenderGoes) {
    auto rt = Runtime::create("chan", 1);
    auto [tx, rx] = unbounded<int>();
    auto copy = tx;
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(copy.send(2));
    { auto gone = std::move(tx); }
    EXPECT_EQ(rx.try_recv().value(), 1);
    { auto gone = std::move(copy); }
    auto got = block_on(rt->executor(), [&]() -> asio::awaitable<std::vector<std::optional<int>>> {
        std::vector<std::optional<int>> out;
        out.push_back(co_await rx.recv());
        out.push_back(co_await rx.recv());
        co_return out;
    }());
    EXPECT_EQ(got, (std::vector<std::optional<int>>{2, std::nullopt}));
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::Closed);
}

// A shared_ptr as the message makes its lifetime visible: the count is 2 while it is queued and
// must be back at 1 both when the receiver goes and after a refused send.
TEST(Unbounded, SendFailsOnceTheReceiverIsGone) {
    auto [tx, rx] = unbounded<std::shared_ptr<int>>();
    auto value = std::make_shared<int>(7);
    EXPECT_TRUE(tx.send(value));
    EXPECT_FALSE(tx.is_closed());
    { auto gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    EXPECT_EQ(value.use_count(), 1) << "queued messages die with the receiver";
    EXPECT_FALSE(tx.send(value));
    EXPECT_EQ(value.use_count(), 1);
}

TEST(Unbounded, SharedReceiversSplitTheMessagesAndTheLastOneClosesTheQueue) {
    auto rt = Runtime::create("chan", 2);
    auto [tx, rx] = unbounded<int>();
    auto other = rx.share();
    // Both wait before anything is sent: each send wakes them, and each message goes to one of them.
    auto take = [](Receiver<int> r) -> asio::awaitable<std::vector<int>> {
        std::vector<int> got;
        while (auto m = co_await r.recv())
            got.push_back(*m);
        co_return got;
    };
    auto first = asio::co_spawn(rt->make_strand(), take(std::move(rx)), asio::use_future);
    // This task gets a share of its own, so `other` is a third receiver, dropped below before the
    // is_closed() check.
    auto second = asio::co_spawn(rt->make_strand(), take(other.share()), asio::use_future);
    constexpr int total = 2000;
    for (int i = 0; i < total; ++i)
        ASSERT_TRUE(tx.send(i));
    { auto gone = std::move(other); }
    // Neither task can have ended yet: tx is still open, and their loops run until the queue
    // closes.
    EXPECT_FALSE(tx.is_closed()) << "two receivers are still there";
    { auto gone = std::move(tx); }
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    auto a = first.get(), b = second.get();
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
    // How the messages are split is left to timing, so the test checks that each part rises and
    // that both together are exactly 0 to 1999.
    std::vector<int> all = a;
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), std::size_t(total)) << "every message reached exactly one receiver";
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(all[i], i);

    auto [tx2, rx2] = unbounded<int>();
    auto rx3 = rx2.share();
    { auto gone = std::move(rx2); }
    EXPECT_TRUE(tx2.send(1)) << "one receiver keeps the queue open";
    { auto gone = std::move(rx3); }
    EXPECT_TRUE(tx2.is_closed());
}

// The receive may park before or after the sender goes; either order must end in nullopt.
TEST(Unbounded, WaitingReceiverWakesWhenSendersGoOnAnotherThread) {
    auto rt = Runtime::create("chan", 1);
    auto [tx, rx] = unbounded<int>();
    auto fut = asio::co_spawn(rt->executor(), rx.recv(), asio::use_future);
    std::thread([tx = std::move(tx)]() mutable { auto gone = std::move(tx); }).join();
    ASSERT_EQ(fut.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(fut.get(), std::nullopt);
}

// The consumer checks the bound after every message, while the producer runs on another strand and
// can overlap with it on the second worker.
TEST(Bounded, SenderWaitsForRoomAndNeverRunsAhead) {
    constexpr std::size_t capacity = 3;
    constexpr int count = 200;
    auto rt = Runtime::create("chan", 2);
    auto [tx, rx] = bounded<int>(capacity);
    std::atomic<int> sent{0};

    auto producer = [](BoundedSender<int> tx, std::atomic<int> &sent) -> asio::awaitable<void> {
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(co_await tx.send(i));
            // Counted only once the send has completed. With 5 received and a capacity of 3, at
            // most 8 sends can have finished; counting before the await would include the one
            // still waiting for room.
            sent.fetch_add(1);
        }
    };
    // The producer's frame holds a copy of the sender. With the test's own dropped next, the end
    // of that coroutine closes the queue and lets the consumer return.
    auto pf = asio::co_spawn(rt->make_strand(), producer(tx, sent), asio::use_future);
    { auto gone = std::move(tx); }

    auto consumer = [](Receiver<int> &rx, std::atomic<int> &sent) -> asio::awaitable<int> {
        int received = 0;
        while (auto v = co_await rx.recv()) {
            EXPECT_EQ(*v, received);
            ++received;
            // What is sent but not yet received fits in the queue.
            EXPECT_LE(sent.load() - received, static_cast<int>(capacity));
        }
        co_return received;
    };
    EXPECT_EQ(block_on(rt->make_strand(), consumer(rx, sent)), count);
    pf.get();
}

TEST(Bounded, TrySendGivesTheValueBackAndBlockedSendersLearnOfTheClose) {
    auto rt = Runtime::create("chan", 1);
    auto [tx, rx] = bounded<std::string>(1);
    EXPECT_TRUE(tx.try_send("a").has_value());
    auto full = tx.try_send("b");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().reason, TrySendError::Full);
    EXPECT_EQ(full.error().value, "b");

    // A send that waits for room is cancelled by its time-out and queues nothing.
    auto timed = block_on(rt->executor(), with_timeout(tx.send("c"), 20ms));
    EXPECT_FALSE(timed.has_value());
    EXPECT_EQ(rx.try_recv().value(), "a");
    EXPECT_EQ(rx.try_recv().error(), TryRecvError::Empty);

    // Fills the single place again, so that the send of "e" has to wait.
    EXPECT_TRUE(tx.try_send("d").has_value());
    auto blocked = asio::co_spawn(rt->executor(), tx.send("e"), asio::use_future);
    EXPECT_EQ(blocked.wait_for(20ms), std::future_status::timeout);
    // Dropping the receiver from another thread releases the waiting sender with false.
    std::thread([rx = std::move(rx)]() mutable { auto gone = std::move(rx); }).join();
    ASSERT_EQ(blocked.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(blocked.get());
    auto closed = tx.try_send("f");
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().reason, TrySendError::Closed);
}

TEST(WakeUp, ManyNotifiesBeforeAWaitMakeOneWakeUp) {
    auto rt = Runtime::create("wake", 1);
    WakeUp wake;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([wake] {
            for (int i = 0; i < 1000; ++i)
                wake.notify();
        });
    for (auto &t : threads)
        t.join();
    // The first wait uses up the one stored wake-up; the second finds nothing and has to run into
    // its 20 ms limit. The 5 seconds only guard against a hang.
    auto waits = block_on(rt->executor(), [](WakeUp wake) -> asio::awaitable<std::pair<bool, bool>> {
        auto first = co_await with_timeout(wake.wait(), 5s);
        auto second = co_await with_timeout(wake.wait(), 20ms);
        co_return std::pair{first.has_value(), second.has_value()};
    }(wake));
    EXPECT_TRUE(waits.first);
    EXPECT_FALSE(waits.second) << "the notifies were coalesced into one wake-up";

    // A waiter parked first is woken by a notify from another thread.
    auto fut = asio::co_spawn(rt->executor(), wake.wait(), asio::use_future);
    std::thread([wake] { wake.notify(); }).join();
    EXPECT_EQ(fut.wait_for(10s), std::future_status::ready);
    // The parked wait consumed the notify, so nothing is left to take.
    EXPECT_FALSE(wake.take());
}
