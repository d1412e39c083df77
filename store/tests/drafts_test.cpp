/*
 * Writes drafts and sync state through a store on a temporary database and reads them back in
 * separate calls. A second write under the same id or key replaces the first, and a missing one
 * reads as an empty optional. The list of dirty drafts is ordered by time, not by id.
 */
#include <gtest/gtest.h>

#include "store/drafts.hpp"
#include "store/store.hpp"
#include "store/sync_state.hpp"
#include "store/tests/support.hpp"

namespace wemb_store {
namespace {

TEST(Drafts, SetReplacesAndDirtyListsOldestFirst) {
    testing::TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    EXPECT_EQ(testing::value(store.read_blocking([](Connection &c) { return drafts::get(c, 1); })),
              std::optional<drafts::Draft>());

    // The dirty drafts have times 2000, 2500 and 3000, so the order is 3, 4, 1; draft 4 is listed
    // although its text is empty.
    const std::vector<drafts::Draft> written = {
        {1, "one", true, 3000}, {2, "two", false, 1000}, {3, "three", true, 2000}, {4, "", true, 2500}};
    ASSERT_TRUE(store.write_blocking([&](Connection &c) -> Result<void> {
        for (const auto &d : written)
            WEMB_CHECK(drafts::set(c, d));
        return {};
    }));
    EXPECT_EQ(store.read_blocking([](Connection &c) { return drafts::dirty(c); }),
              (std::vector<drafts::Draft>{written[2], written[3], written[0]}));

    // The replacement is not dirty, so draft 3 leaves the list even though its time is now the
    // latest.
    drafts::Draft replaced{3, "changed", false, 9000};
    ASSERT_TRUE(store.write_blocking([&](Connection &c) { return drafts::set(c, replaced); }));
    EXPECT_EQ(testing::value(store.read_blocking([](Connection &c) { return drafts::get(c, 3); })),
              std::optional<drafts::Draft>(replaced));
    EXPECT_EQ(store.read_blocking([](Connection &c) { return drafts::dirty(c); }),
              (std::vector<drafts::Draft>{written[3], written[0]}));
}

TEST(SyncState, PutReplacesAndRemoveDeletes) {
    testing::TempDir dir;
    auto store = testing::open_store(dir / "core.db");
    auto get = [&](const char *key) {
        return testing::value(store.read_blocking([&](Connection &c) { return sync_state::get(c, key); }));
    };
    EXPECT_EQ(get("pts/1"), std::optional<Bytes>());
    // The length is passed because the literal starts with a zero byte.
    ASSERT_TRUE(store.write_blocking(
        [](Connection &c) { return sync_state::put(c, "pts/1", Bytes("\x00\x01", 2)); }));
    ASSERT_TRUE(
        store.write_blocking([](Connection &c) { return sync_state::put(c, "pts/1", Bytes("\x02", 1)); }));
    EXPECT_EQ(get("pts/1"), std::optional<Bytes>(Bytes("\x02", 1)));
    ASSERT_TRUE(store.write_blocking([](Connection &c) { return sync_state::put(c, "empty", Bytes()); }));
    // An empty stored value differs from a missing key, which gives an empty optional.
    EXPECT_EQ(get("empty"), std::optional<Bytes>(Bytes()));
    ASSERT_TRUE(store.write_blocking([](Connection &c) { return sync_state::remove(c, "pts/1"); }));
    EXPECT_EQ(get("pts/1"), std::optional<Bytes>());
}

} // namespace
} // namespace wemb_store
