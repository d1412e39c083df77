#include <random>

#include <gtest/gtest.h>

#include "store/outbox.hpp"
#include "store/store.hpp"
#include "store/tests/support.hpp"

namespace wemb_store {
namespace {

using testing::TempDir;

outbox::Queued queued_entry(std::string key, std::int64_t queued_at) {
    outbox::Queued e;
    e.key = std::move(key);
    e.conversation_id = 1;
    e.queued_at = queued_at;
    e.request = Bytes("r");
    return e;
}

template <class T> std::vector<T> apply_all(std::vector<T> rows, const diff::Batch<T> &batch) {
    for (const auto &change : batch)
        EXPECT_TRUE(change.apply(rows));
    return rows;
}

TEST(Live, BatchesKeepACopyEqualToARerunOverRandomWrites) {
    TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    auto live = store.observe_blocking(outbox::Queue{});
    ASSERT_TRUE(live);
    auto mirror = live->rows;

    std::mt19937 rng(7);
    for (int step = 0; step < 150; ++step) {
        std::string key = "k" + std::to_string(rng() % 12);
        auto wrote = store.write_blocking([&](Connection &c) -> Result<void> {
            switch (rng() % 5) {
            case 0:
            case 1:
                WEMB_CHECK(outbox::enqueue(c, queued_entry(key, rng() % 6)));
                break;
            case 2:
                WEMB_CHECK(outbox::remove(c, key));
                break;
            case 3:
                WEMB_CHECK(outbox::set_status(c, key, outbox::OutboxStatus::Failed,
                                              "e" + std::to_string(rng() % 3)));
                break;
            default: {
                // A move in the queue order.
                auto stmt = WEMB_TRY(c.prepare("UPDATE outbox SET queued_at = ?2 WHERE key = ?1"));
                WEMB_CHECK(stmt.bind(key, static_cast<std::int64_t>(rng() % 6)));
                WEMB_CHECK(stmt.run());
            }
            }
            return {};
        });
        ASSERT_TRUE(wrote) << wrote.error().message();
        while (auto batch = live->changes.try_recv())
            mirror = apply_all(mirror, *batch);
        auto rerun = store.read_blocking([](Connection &c) { return outbox::list(c); });
        ASSERT_TRUE(rerun);
        ASSERT_EQ(mirror, *rerun) << "after step " << step;
    }
}

TEST(Live, AFailingRefreshKeepsTheLastRowsUntilTheRowIsFixed) {
    TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    ASSERT_TRUE(store.write_blocking([](Connection &c) { return outbox::enqueue(c, queued_entry("a", 1)); }));
    auto live = store.observe_blocking(outbox::Queue{});
    ASSERT_TRUE(live);
    ASSERT_EQ(live->rows.size(), 1u);

    testing::LogCapture log("wemb_store::live");
    auto write_status = [&](const char *status) {
        return store.write_blocking([&](Connection &c) -> Result<void> {
            WEMB_CHECK(c.execute_batch("PRAGMA ignore_check_constraints = ON"));
            auto stmt = WEMB_TRY(c.prepare("UPDATE outbox SET status = ?1 WHERE key = 'a'"));
            WEMB_CHECK(stmt.bind(std::string_view(status)));
            WEMB_CHECK(stmt.run());
            return c.execute_batch("PRAGMA ignore_check_constraints = OFF");
        });
    };
    ASSERT_TRUE(write_status("sent"));
    ASSERT_TRUE(write_status("sent"));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>(2, "a live query failed; it keeps its last rows error=\"corrupt data: "
                                          "outbox status sent\""));
    EXPECT_FALSE(live->changes.try_recv());

    ASSERT_TRUE(write_status("failed"));
    auto batch = live->changes.try_recv();
    ASSERT_TRUE(batch);
    auto fixed = queued_entry("a", 1);
    fixed.status = outbox::OutboxStatus::Failed;
    EXPECT_EQ(*batch, (diff::Batch<outbox::Queued>{diff::Update<outbox::Queued>{0, fixed}}));
}

// A query that throws when told to.
struct Throwing {
    using Row = int;
    std::shared_ptr<bool> armed;
    Result<std::vector<int>> run(Connection &) const {
        if (*armed)
            throw std::runtime_error("query blew up");
        return std::vector<int>{1};
    }
    static int key(int row) { return row; }
    static std::span<const std::string_view> tables() {
        static constexpr std::string_view names[] = {"sync_state"};
        return names;
    }
};

TEST(Live, ExceptionsStopTheirObserverOrTheRegistry) {
    TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    auto armed = std::make_shared<bool>(false);
    auto live = store.observe_blocking(Throwing{armed});
    ASSERT_TRUE(live);

    // A refresh that throws stops that observer; the write itself stands.
    *armed = true;
    auto put = [&] {
        return store.write_blocking([](Connection &c) -> Result<void> {
            return c.execute_batch("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('k', x'01')");
        });
    };
    EXPECT_TRUE(put());
    *armed = false;
    EXPECT_TRUE(put());
    EXPECT_FALSE(live->changes.try_recv());

    // An opening that throws poisons the registry: no more live queries.
    *armed = true;
    auto opened = store.observe_blocking(Throwing{armed});
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is<error::Io>());
    *armed = false;
    auto again = store.observe_blocking(outbox::Queue{});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), StoreError::database("the registry is poisoned"));
}

} // namespace
} // namespace wemb_store
