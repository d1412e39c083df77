#include "chat-core/kept.hpp"
#include "chat-core/rows.hpp"

#include <gtest/gtest.h>

#include "chat-core/tests/support/support.hpp"
#include "store/chats.hpp"
#include "store/drafts.hpp"

namespace wemb_core::chat {
namespace {

namespace diff = wemb_store::diff;
using testing::ok;

ChatResult<Json> number_row(int row) {
    if (row < 0)
        return chat_fail("row " + std::to_string(row) + " does not encode");
    return Json{{"n", row}};
}

TEST(Operations, WritesOneRecordPerChangeInOrder) {
    struct Case {
        diff::Batch<int> changes;
        const char *json;
    };
    const std::vector<Case> cases = {
        {{}, "[]"},
        {{diff::Reset<int>{}}, R"([{"reset":[]}])"},
        {{diff::Reset<int>{{1, 2}}, diff::Insert<int>{2, 3}, diff::Remove{0}, diff::Update<int>{1, 4}},
         R"([{"reset":[{"n":1},{"n":2}]},{"insert":{"index":2,"row":{"n":3}}},{"remove":{"index":0}},)"
         R"({"update":{"index":1,"row":{"n":4}}}])"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ok(operations(c.changes, number_row)).dump(), c.json);
}

TEST(Operations, TheFirstRowThatFailsFailsTheWhole) {
    auto failed =
        operations(diff::Batch<int>{diff::Insert<int>{0, 1}, diff::Reset<int>{{5, -2, -3}}}, number_row);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "row -2 does not encode");
}

TEST(Keep, AResetDropsWhatWasPendingBeforeIt) {
    Kept<char> pending{diff::Update<char>{2, 'x'}, diff::Remove{0}};
    pending.keep({diff::Insert<char>{1, 'y'}, diff::Reset<char>{{'A', 'B'}}, diff::Update<char>{0, 'C'}});
    EXPECT_EQ(pending.changes(), (diff::Batch<char>{diff::Reset<char>{{'C', 'B'}}}));

    pending.keep({diff::Remove{1}});
    EXPECT_EQ(pending.changes().size(), 2u);
    pending.keep({});
    EXPECT_EQ(pending.changes().size(), 2u);
}

// Updates of a row merge into the change that last set it while no index moved; the merged changes
// give the list the changes one by one give.
TEST(Keep, UpdatesOfOneRowMergeAndLeaveTheListAsTheyWould) {
    using D = diff::Diff<char>;
    struct Case {
        const char *name;
        std::vector<diff::Batch<char>> incoming; // one batch a keep
        std::size_t kept;
    };
    const std::vector<Case> cases = {
        {"one row updated again and again",
         {{diff::Update<char>{0, 'a'}},
          {diff::Update<char>{0, 'b'}},
          {diff::Update<char>{1, 'c'}, diff::Update<char>{0, 'd'}}},
         2},
        {"an inserted row updated", {{diff::Insert<char>{1, 'n'}, diff::Update<char>{1, 'o'}}}, 1},
        {"a reset's row updated", {{diff::Reset<char>{{'A', 'B'}}}, {diff::Update<char>{1, 'Z'}}}, 1},
        {"a remove between", {{diff::Update<char>{0, 'a'}, diff::Remove{0}, diff::Update<char>{0, 'b'}}}, 3},
        {"an insert between",
         {{diff::Update<char>{1, 'a'}, diff::Insert<char>{0, 'i'}, diff::Update<char>{1, 'b'}}},
         3},
        {"past the reset's rows", {{diff::Reset<char>{{'A'}}, diff::Update<char>{3, 'q'}}}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> base = {'p', 'q', 'r'};
        std::vector<char> one_by_one = base, merged = base;
        Kept<char> kept;
        for (const auto &batch : c.incoming) {
            for (const D &change : batch)
                change.apply(one_by_one);
            kept.keep(batch);
        }
        for (const D &change : kept.changes())
            change.apply(merged);
        EXPECT_EQ(merged, one_by_one);
        EXPECT_EQ(kept.changes().size(), c.kept);
    }
}

TEST(Keep, KeptChangesPastTwiceTheListAndTheSlackAreOverTheCap) {
    Kept<char> kept;
    for (std::size_t i = 0; i < 2 * 10 + kKeptSlack; ++i)
        kept.keep({diff::Remove{0}});
    EXPECT_FALSE(over_cap(kept, 10));
    kept.keep({diff::Remove{0}});
    EXPECT_TRUE(over_cap(kept, 10));
    kept.reset(std::vector<char>(10, 'x'));
    EXPECT_FALSE(over_cap(kept, 10)) << "a reset weighs its rows";
}

TEST(ChatRowJson, WritesTheRecordAndTheLocalDraft) {
    auto c = testing::conversation(42);
    c.set_unread(3);
    c.set_draft("облако");
    auto row = ok(chat_row_json(schema(), {c, std::nullopt}));
    EXPECT_EQ(row.begin().key(), "conversation");
    EXPECT_EQ(row["conversation"]["id"], "42");
    EXPECT_EQ(row["conversation"]["unread"], 3);
    EXPECT_EQ(row["conversation"]["name"], "");
    EXPECT_EQ(row["conversation"]["draft"], "облако");
    EXPECT_FALSE(row["conversation"].contains("last_at"));
    EXPECT_EQ(row["draft"], "");
    EXPECT_EQ(ok(chat_row_json(schema(), {c, "здесь"}))["draft"], "здесь");
}

// The rows and changes of the chat list as the database reports them.
TEST(ChatRowJson, EncodesTheChatListAsTheDatabaseReportsIt) {
    testing::Database db;
    db.write([](wemb_store::Connection &conn) -> wemb_store::Result<void> {
        WEMB_CHECK(wemb_store::chats::upsert(conn, testing::conversation(1, 100)));
        WEMB_CHECK(wemb_store::chats::upsert(conn, testing::conversation(2, 200)));
        WEMB_CHECK(wemb_store::drafts::set(conn, {1, "черновик", true, 5}));
        return wemb_store::drafts::set(conn, {2, "", true, 5});
    });
    auto live = db.store().observe_blocking(wemb_store::chats::ChatList{false});
    ASSERT_TRUE(live) << live.error().message();
    auto encode = [](const wemb_store::chats::ChatRow &row) { return chat_row_json(schema(), row); };

    auto first = ok(operations(
        diff::Batch<wemb_store::chats::ChatRow>{diff::Reset<wemb_store::chats::ChatRow>{live->rows}},
        encode));
    ASSERT_EQ(first[0]["reset"].size(), 2u);
    EXPECT_EQ(first[0]["reset"][0]["conversation"]["id"], "2");
    EXPECT_EQ(first[0]["reset"][0]["draft"], "");
    EXPECT_EQ(first[0]["reset"][1]["conversation"]["id"], "1");
    EXPECT_EQ(first[0]["reset"][1]["draft"], "черновик");

    db.write([](wemb_store::Connection &conn) {
        return wemb_store::chats::upsert(conn, testing::conversation(3, 300));
    });
    auto changes = live->changes.try_recv();
    ASSERT_TRUE(changes);
    auto records = ok(operations(std::move(*changes), encode));
    EXPECT_EQ(records.dump().find(R"({"insert":{"index":0,"row":{"conversation":{"id":"3")"), 1u)
        << records.dump();
}

} // namespace
} // namespace wemb_core::chat
