/*
 * Observes queries on a store, writes to their tables, and checks the batches of changes that
 * arrive against a fresh read. Opening a query hands over the starting rows and a channel of
 * changes; applying the batches to those rows in order must give what the query would return now.
 * The batches are read without waiting, so a refresh has to be finished when write_blocking
 * returns. The later tests cover queries that fail or throw, and use counted rows to show that an
 * open query holds no rows itself.
 */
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
        // Twelve keys and six times make replacements, equal times and writes to missing keys
        // frequent.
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
        // A write that changes nothing may send no batch, so the channel is drained rather than
        // read once.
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
    // The same bad value again: the query is still alive and runs after each write, hence two
    // equal log lines.
    ASSERT_TRUE(write_status("sent"));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>(2, "a live query failed; it keeps its last rows error=\"corrupt data: "
                                          "outbox status sent\""));
    EXPECT_FALSE(live->changes.try_recv());

    // Once the row decodes again, the result is compared with the last good rows, so both failures
    // together lead to one Update at 0.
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
    // Shared, so the switch also reaches a copy of the query held elsewhere.
    std::shared_ptr<bool> armed;
    Result<std::vector<int>> run(Connection &) const {
        if (*armed)
            throw std::runtime_error("query blew up");
        return std::vector<int>{1};
    }
    static int key(int row) { return row; }
    static std::span<const std::string_view> tables() {
        // Writes to the tables named here cause a refresh; the array is static because the span
        // only points to it.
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
    // Queue itself does not throw, so the refusal comes from the registry and not from the query.
    auto again = store.observe_blocking(outbox::Queue{});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), StoreError::database("the registry is poisoned"));
}

// A row that counts how many of its kind are alive, to see who holds rows.
struct Counted {
    std::string key, value;
    // Counts objects, so a moved-from row still counts until it is destroyed. The assignments
    // leave it alone because they neither create nor end an object.
    static inline int alive = 0;
    Counted(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) { ++alive; }
    Counted(const Counted &other) : key(other.key), value(other.value) { ++alive; }
    Counted(Counted &&other) noexcept : key(std::move(other.key)), value(std::move(other.value)) { ++alive; }
    Counted &operator=(const Counted &) = default;
    Counted &operator=(Counted &&) = default;
    ~Counted() { --alive; }
    bool operator==(const Counted &) const = default;
};

constexpr std::string_view kSyncState[] = {"sync_state"};

// The sync state as rows, decoded whole on each run.
struct Settings {
    using Row = Counted;
    Result<std::vector<Counted>> run(Connection &conn) const {
        auto stmt = WEMB_TRY(conn.prepare("SELECT key, value FROM sync_state ORDER BY key"));
        std::vector<Counted> out;
        while (WEMB_TRY(stmt.step()))
            out.emplace_back(WEMB_TRY(stmt.text(0)), Bytes(WEMB_TRY(stmt.blob_view(1))));
        return out;
    }
    static std::string key(const Counted &row) { return row.key; }
    // The value a row is compared by without keeping its text, so it must cover both fields:
    // leaving one out would hide changes to it.
    static std::uint64_t digest(const Counted &row) {
        return live::Digest().bytes(row.key).bytes(row.value).value();
    }
    static std::span<const std::string_view> tables() { return kSyncState; }
};

// The same rows from their stored bytes ("key=value").
struct StoredSettings : Settings {
    // Gives the rows in the same order as run(), each as one blob of key, '=' and value. The
    // vector is cleared first because a caller may pass one that is already filled.
    Result<void> scan(Connection &conn, std::vector<Bytes> &stored) const {
        stored.clear();
        auto stmt = WEMB_TRY(conn.prepare(
            "SELECT CAST(key || '=' || CAST(value AS TEXT) AS BLOB) FROM sync_state ORDER BY key"));
        while (WEMB_TRY(stmt.step()))
            stored.emplace_back(WEMB_TRY(stmt.blob_view(0)));
        return {};
    }
    static Result<Counted> decode(const Bytes &bytes) {
        // The split is at the first '=', so the value may contain one but the key may not.
        const auto at = bytes.find('=');
        return Counted(bytes.substr(0, at), bytes.substr(at + 1));
    }
};

// The rows of a live query live once, with whoever took them: the query keeps only what it diffs by.
template <class Q> void keeps_no_rows_of_its_own() {
    TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    auto put = [&](std::string key, std::string value) {
        auto wrote = store.write_blocking([&](Connection &c) -> Result<void> {
            auto stmt = WEMB_TRY(c.prepare("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?1, ?2)"));
            WEMB_CHECK(stmt.bind(key, Blob(value)));
            return stmt.run();
        });
        ASSERT_TRUE(wrote) << wrote.error().message();
    };
    // Keys run from k1000 to k1999, equally long, so text order is number order.
    for (int i = 0; i < 1000; ++i)
        put("k" + std::to_string(1000 + i), std::string(100, 'v'));
    ASSERT_EQ(Counted::alive, 0);
    auto live = store.observe_blocking(Q{});
    ASSERT_TRUE(live);
    // Moving the vector makes no new rows, so the count must be 1000; a copy held by the query
    // would show as 2000.
    std::vector<Counted> mirror = std::move(live->rows);
    EXPECT_EQ(Counted::alive, 1000);

    // These writes cause an Update, an Insert at 0, since k0 sorts before k1000, and a Remove of
    // the last row. One row more and one less leaves 1000.
    put("k1500", "changed");
    put("k0", "first");
    auto removed = store.write_blocking(
        [](Connection &c) { return c.execute_batch("DELETE FROM sync_state WHERE key = 'k1999'"); });
    ASSERT_TRUE(removed);
    int batches = 0;
    while (auto batch = live->changes.try_recv()) {
        mirror = apply_all(std::move(mirror), *batch);
        ++batches;
    }
    EXPECT_EQ(batches, 3);
    auto rerun = store.read_blocking([](Connection &c) { return Settings{}.run(c); });
    ASSERT_TRUE(rerun);
    EXPECT_EQ(mirror, *rerun);
    // The rows of the fresh read count too, so they go before the count is taken.
    rerun->clear();
    EXPECT_EQ(Counted::alive, 1000);
    // The live query is still open here, so zero shows that it holds none.
    mirror.clear();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(Live, KeepsNoCopyOfTheRowsItSends) {
    keeps_no_rows_of_its_own<Settings>();
    // Settings is compared by decoded rows, StoredSettings by stored bytes through scan and
    // decode.
    keeps_no_rows_of_its_own<StoredSettings>();
}

} // namespace
} // namespace wemb_store
