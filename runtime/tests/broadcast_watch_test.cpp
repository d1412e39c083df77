#include "runtime/broadcast.hpp"
#include "runtime/channel.hpp"
#include "runtime/tests/support.hpp"
#include "runtime/timeout.hpp"
#include "runtime/watch.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using namespace wemb_runtime;
using namespace std::chrono_literals;
using wemb_runtime::testing::block_on;

namespace {
// Renders what a subscriber receives: "3", "lag 6" or "closed".
std::string show(const std::expected<int, BroadcastError> &r) {
    if (r)
        return std::to_string(*r);
    if (auto *lag = std::get_if<Lagged>(&r.error()))
        return "lag " + std::to_string(lag->count);
    return "closed";
}
} // namespace

TEST(Broadcast, SlowSubscriberLearnsExactlyHowManyItMissed) {
    auto rt = Runtime::create("bcast", 1);
    std::optional<Broadcast<int>> events(std::in_place, 4);
    auto fast = events->subscribe();
    auto slow = events->subscribe();
    std::vector<std::string> fast_seen;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(events->send(i), 2u);
        fast_seen.push_back(show(*fast.try_recv()));
    }
    EXPECT_EQ(fast_seen, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_FALSE(fast.try_recv().has_value());

    auto late = events->subscribe();
    events->send(10);
    events.reset();
    auto got = block_on(rt->executor(), [&]() -> asio::awaitable<std::vector<std::string>> {
        std::vector<std::string> out;
        for (int i = 0; i < 6; ++i)
            out.push_back(show(co_await slow.recv()));
        out.push_back(show(co_await late.recv()));
        out.push_back(show(co_await late.recv()));
        co_return out;
    }());
    // Capacity 4 of 11 sent: 7 were lost, then the backlog, then the close.
    EXPECT_EQ(got, (std::vector<std::string>{"lag 7", "7", "8", "9", "10", "closed", "10", "closed"}));
}

// A message stays only while a subscriber has yet to take it: a large one is let go once the last
// reader has it, not when enough others have pushed it out of the backlog.
TEST(Broadcast, AMessageIsLetGoOnceEverySubscriberTookIt) {
    // The value taken, its copy let go at once; -1 for none.
    const auto taken = [](Subscriber<std::shared_ptr<int>> &s) {
        auto r = s.try_recv();
        return r && *r ? ***r : -1;
    };
    Broadcast<std::shared_ptr<int>> events(1024);
    auto first = events.subscribe();
    std::optional<Subscriber<std::shared_ptr<int>>> second(events.subscribe());
    auto message = std::make_shared<int>(1);
    const std::weak_ptr<int> sent = message;
    events.send(std::move(message));

    EXPECT_EQ(taken(first), 1);
    EXPECT_FALSE(sent.expired()) << "the second subscriber has yet to take it";
    EXPECT_EQ(taken(*second), 1);
    EXPECT_TRUE(sent.expired());

    // A subscriber that goes away unread lets go of what it held back; the others still get the rest.
    auto kept = std::make_shared<int>(2);
    const std::weak_ptr<int> unread = kept;
    events.send(std::move(kept));
    EXPECT_EQ(taken(first), 2);
    EXPECT_FALSE(unread.expired());
    second.reset();
    EXPECT_TRUE(unread.expired());
    events.send(std::make_shared<int>(3));
    EXPECT_EQ(taken(first), 3);
    EXPECT_FALSE(first.try_recv().has_value());
}

TEST(Broadcast, SubscribersOnOtherThreadsGetEveryMessageWithinCapacity) {
    constexpr int count = 2000;
    auto rt = Runtime::create("bcast", 2);
    Broadcast<int> events(count);
    EXPECT_EQ(events.send(-1), 0u) << "nobody listens yet";
    auto reader = [](Subscriber<int> sub) -> asio::awaitable<int> {
        int expected = 0;
        for (;;) {
            auto r = co_await sub.recv();
            if (!r)
                co_return std::holds_alternative<Closed>(r.error()) ? expected : -1;
            EXPECT_EQ(*r, expected);
            ++expected;
        }
    };
    auto a = asio::co_spawn(rt->make_strand(), reader(events.subscribe()), asio::use_future);
    auto b = asio::co_spawn(rt->make_strand(), reader(events.subscribe()), asio::use_future);
    std::thread([events = std::move(events)] {
        for (int i = 0; i < count; ++i)
            events.send(i);
    }).join();
    ASSERT_EQ(a.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(b.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(a.get(), count);
    EXPECT_EQ(b.get(), count);
}

TEST(Watch, EveryWaitingReaderWakesOnEveryPublish) {
    constexpr int readers = 3;
    constexpr int rounds = 50;
    auto rt = Runtime::create("watch", 2);
    std::optional<Watch<int>> cell(std::in_place, 0);
    auto [ack_tx, ack_rx] = unbounded<int>();

    // Each reader acknowledges every value it wakes for; the publisher waits for all acknowledgements.
    auto reader = [](WatchReader<int> r, Sender<int> ack) -> asio::awaitable<std::vector<int>> {
        std::vector<int> seen;
        ack.send(-1); // parked
        while (co_await r.changed()) {
            seen.push_back(r.get());
            ack.send(seen.back());
        }
        co_return seen;
    };
    std::vector<std::future<std::vector<int>>> futs;
    for (int i = 0; i < readers; ++i)
        futs.push_back(
            asio::co_spawn(rt->make_strand(), reader(cell->subscribe(), ack_tx), asio::use_future));
    { auto gone = std::move(ack_tx); }

    auto publisher = [&]() -> asio::awaitable<void> {
        for (int i = 0; i < readers; ++i)
            co_await ack_rx.recv();
        for (int v = 1; v <= rounds; ++v) {
            cell->publish(v);
            for (int i = 0; i < readers; ++i)
                EXPECT_EQ(co_await ack_rx.recv(), v);
        }
    };
    block_on(rt->make_strand(), publisher());
    cell.reset();

    std::vector<int> all(rounds);
    std::iota(all.begin(), all.end(), 1);
    for (auto &f : futs) {
        ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(f.get(), all);
    }
}

TEST(Watch, LateReaderSeesTheLatestAndWaitsForTheNextVersion) {
    auto rt = Runtime::create("watch", 1);
    Watch<std::string> status("offline");
    status.publish("connecting");
    status.publish("online");
    auto reader = status.subscribe();
    EXPECT_EQ(reader.get(), "online");
    EXPECT_EQ(reader.borrow()->size(), 6u);
    EXPECT_EQ(reader.seen_version(), 2u);

    auto nothing_new = block_on(rt->executor(), with_timeout(reader.changed(), 20ms));
    EXPECT_FALSE(nothing_new.has_value());

    // Two publishes before the reader looks make one change, with the latest value.
    auto copy = reader;
    status.publish("offline");
    status.publish("online again");
    EXPECT_TRUE(block_on(rt->executor(), copy.changed()));
    EXPECT_EQ(copy.get(), "online again");
    EXPECT_EQ(status.get(), "online again");
    EXPECT_FALSE(block_on(rt->executor(), with_timeout(copy.changed(), 20ms)).has_value());

    // The original reader has its own record and still sees the change; then the cell closes.
    { auto gone = std::move(status); }
    EXPECT_TRUE(block_on(rt->executor(), reader.changed()));
    EXPECT_FALSE(block_on(rt->executor(), reader.changed()));
    EXPECT_EQ(reader.get(), "online again");
}
