#include <future>
#include <latch>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "base/hex.hpp"
#include "store/outbox.hpp"
#include "store/store.hpp"
#include "store/sync_state.hpp"
#include "store/tests/support.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

namespace wemb_store {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::test_key;

outbox::Queued entry(std::string key, std::int64_t queued_at = 1) {
    outbox::Queued e;
    e.key = std::move(key);
    e.conversation_id = 7;
    e.queued_at = queued_at;
    e.request = Bytes("\x0a\x01", 2);
    return e;
}

Result<bool> enqueue(const Store &store, const outbox::Queued &e) {
    return store.write_blocking([&](Connection &c) { return outbox::enqueue(c, e); });
}

TEST(DatabasePath, IsTheDigestFolderOfTheAccount) {
    EXPECT_EQ(database_path("/data", "abc"),
              std::filesystem::path(
                  "/data/account-ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad/"
                  "core.db"));
    EXPECT_EQ(database_path("/data", "42"), database_path("/data", "42"));
    EXPECT_NE(database_path("/data", "42"), database_path("/data", "43"));
}

TEST(Open, WrongKeyOrForeignFileFailsAndLeavesItUntouched) {
    TempDir dir;
    auto keyed = dir / "keyed.db";
    { testing::open_store(keyed, test_key(1)); }
    auto garbage = dir / "garbage.db";
    {
        std::string bytes(8192, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        std::FILE *f = std::fopen(garbage.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    for (const auto &path : {keyed, garbage}) {
        SCOPED_TRACE(path.filename().string());
        auto before = testing::file_bytes(path);
        auto store = Store::open(path, test_key(2));
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error(), StoreError::wrong_key());
        EXPECT_EQ(store.error().message(), "the database does not open with this key");
        EXPECT_EQ(testing::file_bytes(path), before);
        EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
    }
    // The right key still opens it.
    EXPECT_TRUE(Store::open(keyed, test_key(1)));
}

TEST(Open, APathThatIsNotUtf8IsRefusedBeforeAnythingIsMade) {
    TempDir dir;
    // A lone byte, an overlong "/", a surrogate and a value above U+10FFFF.
    for (const std::string bad : {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        SCOPED_TRACE(wemb_base::hex::encode(bad));
        auto path = dir / ("core-" + bad + ".db");
        auto store = Store::open(path, test_key());
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error().message(), "database: the database path is not valid Unicode");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_TRUE(Store::open(dir / "core-\u00e9.db", test_key()));
}

TEST(Open, CreatesMissingFoldersAndANewDatabase) {
    TempDir dir;
    auto path = database_path(dir / "data", "someone");
    auto store = testing::open_store(path);
    EXPECT_TRUE(std::filesystem::exists(path));
    auto versions = store.read_blocking([](Connection &c) {
        return Result<std::int64_t>(testing::scalar(c, "SELECT count(*) FROM core_migrations"));
    });
    EXPECT_EQ(versions, 5);
}

// The account's folder and its database files are the user's alone: when they are made, and when an
// older folder that an earlier version left readable to others is opened again.
TEST(Open, TheAccountsFolderAndFilesArePrivate) {
    namespace fs = std::filesystem;
    const mode_t saved = ::umask(022);
    TempDir dir;
    const auto path = database_path(dir / "data", "someone");
    auto mode = [](const fs::path &p) { return fs::status(p).permissions() & fs::perms::all; };
    constexpr auto file_mode = fs::perms::owner_read | fs::perms::owner_write;
    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(mode(path.parent_path()), fs::perms::owner_all);
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const fs::path file = path.string() + suffix;
            if (fs::exists(file)) {
                EXPECT_EQ(mode(file), file_mode) << file;
            }
        }
    };
    {
        auto store = testing::open_store(path);
        ASSERT_TRUE(store.write_blocking([](Connection &c) { return outbox::enqueue(c, entry("k")); }));
        EXPECT_TRUE(fs::exists(path.string() + "-wal"));
        check("made");
    }
    fs::permissions(path.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    for (const char *suffix : {"", "-wal", "-shm"}) {
        const fs::path file = path.string() + suffix;
        std::fclose(std::fopen(file.c_str(), "ab"));
        fs::permissions(file, file_mode | fs::perms::group_read | fs::perms::others_read);
    }
    {
        auto store = testing::open_store(path);
        check("opened again");
    }
    ::umask(saved);
}

TEST(Destroy, DeletesTheFileAndItsCompanions) {
    TempDir dir;
    auto path = dir / "core.db";
    EXPECT_TRUE(Store::destroy(path)); // nothing there

    testing::open_store(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(Store::destroy(path));
    EXPECT_FALSE(std::filesystem::exists(path));

    for (const char *suffix : {"", "-wal", "-shm"})
        std::fclose(std::fopen((path.string() + suffix).c_str(), "wb"));
    EXPECT_TRUE(Store::destroy(path));
    for (const char *suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(path.string() + suffix));

    // A path that cannot be deleted names itself.
    std::filesystem::create_directories(path / "inside");
    auto failed = Store::destroy(path);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is<error::Io>());
    EXPECT_TRUE(failed.error().message().starts_with(path.string() + ": ")) << failed.error().message();
}

TEST(Readers, ParallelReadsOpenReadersAndTwoStayIdle) {
    TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    EXPECT_EQ(store.idle(), 0u);

    std::latch all_in(3);
    std::mutex mutex;
    std::set<sqlite3 *> seen;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            auto r = store.read_blocking([&](Connection &c) -> Result<void> {
                {
                    std::lock_guard lock(mutex);
                    seen.insert(c.raw());
                }
                all_in.arrive_and_wait();
                // Readers never write.
                EXPECT_FALSE(c.execute_batch("INSERT INTO sync_state (key, value) VALUES ('k', x'00')"));
                return {};
            });
            EXPECT_TRUE(r);
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(store.idle(), Store::idle_readers);

    // Sequential reads reuse the idle readers.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(store.read_blocking([](Connection &) -> Result<void> { return {}; }));
    EXPECT_EQ(store.idle(), 2u);
}

TEST(Write, FailedWriteLeavesNoTraceAndSendsNothing) {
    TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    auto live = store.observe_blocking(outbox::Queue{});
    ASSERT_TRUE(live);

    auto failed = store.write_blocking([](Connection &c) -> Result<int> {
        WEMB_CHECK(outbox::enqueue(c, entry("a")));
        return fail(StoreError::io("changed my mind"));
    });
    EXPECT_EQ(failed, Result<int>(fail(StoreError::io("changed my mind"))));
    EXPECT_FALSE(live->changes.try_recv());
    EXPECT_EQ(store.read_blocking([](Connection &c) { return outbox::list(c); })->size(), 0u);

    // A write that touches another table refreshes nothing either.
    ASSERT_TRUE(
        store.write_blocking([](Connection &c) { return sync_state::put(c, "top/1", Bytes("\x01", 1)); }));
    EXPECT_FALSE(live->changes.try_recv());
    EXPECT_FALSE(store.registry().watching({"sync_state"}));
    EXPECT_TRUE(store.registry().watching({"sync_state", "outbox"}));
}

// A write of many megabytes leaves the writer's page cache at what everyday writes use, not at the
// pages it wrote; a small one keeps its pages.
TEST(Write, ALargeWriteDoesNotKeepItsPagesCached) {
    TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    const auto cached = [&] {
        return store.write_blocking([](Connection &c) -> Result<int> {
            int used = 0, highest = 0;
            sqlite3_db_status(c.raw(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
            return used;
        });
    };
    const auto write = [&](int entries, std::size_t bytes) {
        return store.write_blocking([&](Connection &c) -> Result<void> {
            for (int i = 0; i < entries; ++i)
                WEMB_CHECK(sync_state::put(c, "big/" + std::to_string(i), Bytes(std::string(bytes, 'x'))));
            return {};
        });
    };
    ASSERT_TRUE(write(4, 1024));
    const auto small = cached();
    ASSERT_TRUE(small);
    EXPECT_GT(*small, 0);
    ASSERT_TRUE(write(3'000, 4096));
    const auto large = cached();
    ASSERT_TRUE(large);
    EXPECT_LE(std::size_t(*large), kWriterCacheKept);
}

TEST(Write, RefreshesLiveQueriesBeforeItReturns) {
    TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    auto live = store.observe_blocking(outbox::Queue{});
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->rows.empty());

    ASSERT_EQ(enqueue(store, entry("a", 1)), true);
    auto batch = live->changes.try_recv();
    ASSERT_TRUE(batch);
    EXPECT_EQ(*batch, (diff::Batch<outbox::Queued>{diff::Reset<outbox::Queued>{{entry("a", 1)}}}));

    ASSERT_EQ(enqueue(store, entry("b", 0)), true);
    batch = live->changes.try_recv();
    ASSERT_TRUE(batch);
    EXPECT_EQ(*batch, (diff::Batch<outbox::Queued>{diff::Insert<outbox::Queued>{0, entry("b", 0)}}));

    // Dropping the live query ends it; the registry forgets it at the next pass.
    live = fail(StoreError::io("dropped"));
    EXPECT_EQ(store.registry().entries(), 1u);
    ASSERT_EQ(enqueue(store, entry("c")), true);
    EXPECT_EQ(store.registry().entries(), 0u);
}

TEST(Write, AnExceptionPoisonsTheWriterButNotTheReaders) {
    TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    auto thrown = store.write_blocking([](Connection &c) -> Result<void> {
        WEMB_CHECK(outbox::enqueue(c, entry("a")));
        throw std::runtime_error("boom");
    });
    ASSERT_FALSE(thrown);
    EXPECT_TRUE(thrown.error().is<error::Io>());
    EXPECT_NE(thrown.error().message().find("boom"), std::string::npos);

    auto next = enqueue(store, entry("b"));
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error(), StoreError::database("the writer is poisoned"));
    EXPECT_EQ(next.error().message(), "database: the writer is poisoned");

    auto rows = store.read_blocking([](Connection &c) { return outbox::list(c); });
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
}

TEST(Write, CommittedWriteSucceedsWhenNoReaderCanBeHadForItsRefresh) {
    TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    auto live = store.observe_blocking(outbox::Queue{});
    ASSERT_TRUE(live);
    auto held = store.reader(); // the idle one: the refresh must open a new reader
    ASSERT_TRUE(held);
    ASSERT_EQ(store.idle(), 0u);

    testing::LogCapture log("wemb_store");
    {
        // With the file moved away no new reader opens, while the open writer keeps working.
        auto moved = dir / "moved.db";
        std::filesystem::rename(store.path(), moved);
        auto stored = enqueue(store, entry("a", 1));
        std::filesystem::rename(moved, store.path());
        EXPECT_EQ(stored, true);
    }
    EXPECT_EQ(log.count("live queries were not refreshed after a write"), 1u);
    EXPECT_FALSE(live->changes.try_recv());

    // The next refresh catches up.
    store.give_back(std::move(*held));
    ASSERT_EQ(enqueue(store, entry("b", 2)), true);
    auto batch = live->changes.try_recv();
    ASSERT_TRUE(batch);
    auto rows = live->rows;
    for (const auto &change : *batch)
        change.apply(rows);
    EXPECT_EQ(rows, (std::vector<outbox::Queued>{entry("a", 1), entry("b", 2)}));
}

template <class T> T run_on(wemb_runtime::Runtime &rt, asio::awaitable<T> task) {
    std::optional<T> out;
    asio::co_spawn(
        rt.executor(), [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(task)); },
        asio::use_future)
        .get();
    return std::move(*out);
}

// A store kept until the process ends closes after the libraries it uses have run their exit handlers,
// which they registered when it first used them: closing it then must neither fail nor throw.
TEST(Close, AStoreKeptUntilExitClosesAfterItsLibraries) {
    TempDir dir;
    EXPECT_EXIT(
        {
            static std::optional<Store> kept; // its end comes after the handlers registered below
            static std::optional<live::Live<outbox::Queued>> queue;
            kept = testing::open_store(dir / "core.db");
            queue.emplace(*kept->observe_blocking(outbox::Queue{}));
            (void)enqueue(*kept, entry("a"));
            auto reader = kept->reader(); // an idle reader too
            kept->give_back(std::move(*reader));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Async, PoolEntryPointsAndClose) {
    TempDir dir;
    wemb_runtime::Runtime rt("store-test", 1);
    wemb_runtime::BlockingPool pool("store-pool", 2);
    auto store = testing::open_store(dir / "core.db");

    auto live = run_on(rt, store.observe(pool, outbox::Queue{}));
    ASSERT_TRUE(live);
    auto added = run_on(rt, store.write(pool, [](Connection &c) { return outbox::enqueue(c, entry("a")); }));
    EXPECT_EQ(added, true);
    auto batch = live->changes.try_recv();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->size(), 1u);
    auto rows = run_on(rt, store.read(pool, [](Connection &c) { return outbox::list(c); }));
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, std::vector<outbox::Queued>{entry("a")});
    auto thrown =
        run_on(rt, store.read(pool, [](Connection &) -> Result<int> { throw std::runtime_error("x"); }));
    ASSERT_FALSE(thrown);
    EXPECT_TRUE(thrown.error().is<error::Io>());
    live = fail(StoreError::io("dropped"));

    // Another handle keeps the database open past the limit.
    auto other = std::make_optional(store);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(run_on(rt, Store::close(store, pool, 300ms)));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);

    // Once the other handle goes, the waiting close finishes at a later poll, well within its limit.
    Store last = store;
    store = testing::open_store(dir / "other.db"); // release the test's own copy
    auto closing =
        std::async(std::launch::async, [&] { return run_on(rt, Store::close(std::move(last), pool, 20s)); });
    EXPECT_EQ(closing.wait_for(100ms), std::future_status::timeout) << "closed with another handle open";
    other.reset();
    EXPECT_TRUE(closing.get());
}

} // namespace
} // namespace wemb_store
