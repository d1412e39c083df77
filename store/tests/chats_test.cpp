/*
 * Tests how stored conversations behave when the whole list is replaced, when one is upserted and
 * when one is left out, and how live chat lists follow. Each test starts with its own database,
 * writes through the store and reads back both decoded records and raw columns, since the two are
 * stored side by side. One test adds a second connection with its own update hook to count the
 * rows a replacement really touches.
 */
#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/cut.hpp"
#include "store/chats.hpp"
#include "store/drafts.hpp"
#include "store/messages.hpp"
#include "store/store.hpp"
#include "store/sync_state.hpp"
#include "store/tests/records_support.hpp"
#include "store/tests/support.hpp"

namespace wemb_store::chats {
namespace {

using testing::conversation;
using testing::value;

class Chats : public ::testing::Test {
protected:
    // ASSERT_TRUE returns only from this helper, so after a failed write the test records the
    // failure and still runs on.
    template <class F> void write(F f) {
        auto done = store.write_blocking(f);
        ASSERT_TRUE(done) << done.error().message();
    }
    void replace(std::vector<Conversation> list) {
        write([&](Connection &c) { return replace_list(c, list); });
    }
    // The number is wrapped in a Result because read_blocking accepts only closures that return
    // one.
    std::int64_t scalar(const std::string &sql) {
        return value(store.read_blocking(
            [&](Connection &c) { return Result<std::int64_t>(testing::scalar(c, sql.c_str())); }));
    }
    // The columns kept beside the encoded record. pts is optional so that NULL stays distinct from
    // 0.
    struct Stored {
        std::int64_t archived, pinned, last_at, position;
        std::optional<std::int64_t> pts;
        bool operator==(const Stored &) const = default;
    };
    Stored stored(std::int64_t id) {
        return value(store.read_blocking([&](Connection &c) -> Result<Stored> {
            auto stmt = WEMB_TRY(c.prepare(
                "SELECT archived, pinned, last_at, position, pts FROM conversations WHERE id = ?1"));
            WEMB_CHECK(stmt.bind(id));
            if (!WEMB_TRY(stmt.step()))
                return fail(StoreError::database("no row"));
            return Stored{WEMB_TRY(stmt.int64(0)), WEMB_TRY(stmt.int64(1)), WEMB_TRY(stmt.int64(2)),
                          WEMB_TRY(stmt.int64(3)), WEMB_TRY(stmt.opt_int64(4))};
        }));
    }

    // Members are destroyed in reverse order, so the store lets go of its database before dir is
    // destroyed.
    testing::TempDir dir;
    Store store = testing::open_store(dir / "core.db");
};

TEST_F(Chats, ListPositionsAndUpserts) {
    // Conversation 1 stands at indexes 0 and 3. The later one wins, so the positions stored are 1,
    // 2 and 3, and 0 stays unused.
    replace({conversation(1, 50), conversation(2), conversation(3, 10, true, false, {}, 77),
             conversation(1, 60)});
    // Listed twice: the values and the place of the last occurrence.
    EXPECT_EQ(stored(1), (Stored{0, 0, 60, 3, std::nullopt}));
    // A conversation without a last activity is stored with last_at 0, while a missing pts stays
    // NULL.
    EXPECT_EQ(stored(2), (Stored{0, 0, 0, 1, std::nullopt}));
    EXPECT_EQ(stored(3), (Stored{0, 1, 10, 2, 77}));

    replace({conversation(1), conversation(2), conversation(3)});
    EXPECT_EQ(stored(1).position, 0);

    // A conversation not yet in the list goes in front of it: the lowest position is 0, so the
    // first gets -1 and the next -2.
    write([](Connection &c) { return upsert(c, conversation(4)); });
    write([](Connection &c) { return upsert(c, conversation(5)); });
    EXPECT_EQ(stored(4).position, -1);
    EXPECT_EQ(stored(5).position, -2);

    // An upsert of a known conversation replaces its values but keeps its position, here 1.
    auto changed = conversation(2, 99, true, true, "group", 5);
    write([&](Connection &c) { return upsert(c, changed); });
    EXPECT_EQ(stored(2), (Stored{1, 1, 99, 1, 5}));
    auto got = value(store.read_blocking([](Connection &c) { return get(c, 2); }));
    ASSERT_TRUE(got);
    EXPECT_TRUE(wemb_proto::equal(*got, changed));
    // An unknown id gives an empty optional inside a successful result.
    EXPECT_FALSE(value(store.read_blocking([](Connection &c) { return get(c, 404); })));
}

TEST_F(Chats, RemovingAConversationRemovesWhatIsStoredForIt) {
    replace({conversation(42), conversation(7)});
    // Both conversations get the same kinds of rows, so the checks below show that only those of
    // 42 go.
    write([](Connection &c) -> Result<void> {
        std::vector<messages::Message> list{testing::message(42, 1, "gone"), testing::message(7, 1, "kept")};
        WEMB_CHECK(messages::save(c, list));
        WEMB_CHECK(drafts::set(c, {42, "d", true, 1}));
        WEMB_CHECK(drafts::set(c, {7, "d", true, 1}));
        WEMB_CHECK(c.execute_batch("INSERT INTO members VALUES (42, 1, x'00'), (7, 1, x'00');"
                                   "INSERT INTO scheduled VALUES (42, 1, x'00'), (7, 1, x'00');"
                                   "INSERT INTO people VALUES (1, x'00')"));
        // Only keys ending in "/42" belong to conversation 42. "pts/142" ends in the same digits
        // without the slash before them, and "42" has no slash at all, so both must stay.
        for (const char *key : {"pts/42", "cursor/42", "top/42", "stale/42", "pts/142", "42", "top/7"})
            WEMB_CHECK(sync_state::put(c, key, Bytes("v")));
        return {};
    });
    replace({conversation(7)});
    for (const char *table : {"messages", "drafts", "members", "scheduled"}) {
        EXPECT_EQ(scalar(std::string("SELECT count(*) FROM ") + table + " WHERE conversation_id = 42"), 0)
            << table;
        EXPECT_EQ(scalar(std::string("SELECT count(*) FROM ") + table + " WHERE conversation_id = 7"), 1)
            << table;
    }
    // scalar reads an integer, so the comparison is made in SQL and gives 1 when exactly these
    // three keys are left.
    EXPECT_EQ(scalar("SELECT group_concat(key, ' ') = '42 pts/142 top/7' FROM (SELECT key FROM sync_state "
                     "ORDER BY key)"),
              1);
    // The full-text index must lose the message too, or a search would still find its text.
    EXPECT_EQ(scalar("SELECT count(*) FROM messages_fts WHERE messages_fts MATCH 'gone'"), 0);
    // People belong to no single conversation, so removing one leaves them in place.
    EXPECT_EQ(scalar("SELECT count(*) FROM people"), 1);

    // An empty list is a valid list and removes every conversation with its data.
    replace({});
    for (const char *table : {"conversations", "messages", "drafts", "members", "scheduled"})
        EXPECT_EQ(scalar(std::string("SELECT count(*) FROM ") + table), 0) << table;
    EXPECT_EQ(scalar("SELECT count(*) FROM sync_state"),
              2); // the two keys of no conversation: 42 and pts/142
}

TEST_F(Chats, GroupsAreExactlyKindGroupAndCorruptRecordsFail) {
    // Only the exact text "group" counts: a capital letter or a trailing space rules out 4 and 5.
    // Conversation 6 is archived and still counts.
    replace({conversation(1, {}, false, false, "group"), conversation(2, {}, false, false, "channel"),
             conversation(3), conversation(4, {}, false, false, "Group"),
             conversation(5, {}, false, false, "group "), conversation(6, {}, false, true, "group")});
    EXPECT_EQ(value(store.read_blocking([](Connection &c) { return groups(c); })),
              (std::set<std::int64_t>{1, 6}));

    // The new data is a Protobuf field tag with no value after it, so the record cannot be
    // decoded.
    write(
        [](Connection &c) { return c.execute_batch("UPDATE conversations SET data = x'08' WHERE id = 3"); });
    auto check = [](const StoreError &e) {
        EXPECT_TRUE(e.is<error::Corrupt>());
        EXPECT_TRUE(e.message().starts_with("corrupt data: failed to decode Protobuf message: "))
            << e.message();
    };
    // One corrupt record fails the whole call, even though conversation 3 was not a group; no
    // partial set comes back.
    auto listed = store.read_blocking([](Connection &c) { return groups(c); });
    ASSERT_FALSE(listed);
    check(listed.error());
    auto one = store.read_blocking([](Connection &c) { return get(c, 3); });
    ASSERT_FALSE(one);
    check(one.error());
}

TEST_F(Chats, ChatListSendsDraftsAndMoves) {
    std::vector<Conversation> list;
    // Activity falls from 100 to 95 over ids 1 to 6, so id and row index stay one apart:
    // conversation 2 is row 1.
    for (int i = 0; i < 6; ++i)
        list.push_back(conversation(i + 1, 100 - i));
    // The archived conversation has the newest activity of all, yet must show only in the archive.
    list.push_back(conversation(50, 1000, false, true));
    replace(list);
    auto inbox = store.observe_blocking(ChatList{false});
    auto archive = store.observe_blocking(ChatList{true});
    ASSERT_TRUE(inbox && archive);
    ASSERT_EQ(inbox->rows.size(), 6u);
    ASSERT_EQ(archive->rows.size(), 1u);
    EXPECT_EQ(inbox->rows[0].conversation.id(), 1);

    using Batch = diff::Batch<ChatRow>;
    write([](Connection &c) { return drafts::set(c, {2, "later", true, 5}); });
    // The expected row is a copy of the first result with only the draft changed, so any other
    // difference fails the comparison.
    auto row = inbox->rows[1];
    row.draft = "later";
    EXPECT_EQ(testing::next(*inbox), std::optional<Batch>(Batch{diff::Update<ChatRow>{1, row}}));
    // The archive's own rows are the same as before, so it gets no batch.
    EXPECT_FALSE(archive->changes.try_recv());

    // Setting an empty draft takes it off the row; the row does not keep an empty string.
    write([](Connection &c) { return drafts::set(c, {2, "", false, 6}); });
    row.draft.reset();
    EXPECT_EQ(testing::next(*inbox), std::optional<Batch>(Batch{diff::Update<ChatRow>{1, row}}));

    // Newer activity moves the last chat to the top.
    auto moved = conversation(6, 500);
    write([&](Connection &c) { return upsert(c, moved); });
    // With activity 500 conversation 6 passes the 100 of conversation 1. A move is a removal at
    // the old index 5 followed by an insertion at 0.
    EXPECT_EQ(
        testing::next(*inbox),
        std::optional<Batch>(Batch{diff::Remove{5}, diff::Insert<ChatRow>{0, ChatRow{moved, std::nullopt}}}));

    // Sync state alone refreshes nothing.
    write([](Connection &c) { return sync_state::put(c, "pts/1", Bytes("x")); });
    EXPECT_FALSE(inbox->changes.try_recv());
}

// A server that sends its whole list again and again: the rows it sends as they stand change nothing, so
// the live chat lists over the table are not read anew; what did change still is written.
TEST_F(Chats, AListSentAgainChangesOnlyTheRowsThatDiffer) {
    std::vector<Conversation> list = {conversation(1, 50), conversation(2, 40, true),
                                      conversation(3, 30, false, false, "group", 7)};
    replace(list);
    // A separate connection carries the counting hook, so the store's own hook on its writer stays
    // in place.
    auto conn = Connection::open(dir / "core.db", testing::test_key(), OpenMode::ReadWrite);
    ASSERT_TRUE(conn) << conn.error().message();
    int changed = 0;
    // The hook runs once for each row changed, so the sum counts rows of conversations and leaves
    // out other tables.
    ASSERT_TRUE(conn->set_update_hook([&](std::string_view table) { changed += table == "conversations"; }));
    const auto relist = [&](const std::vector<Conversation> &again) {
        changed = 0;
        EXPECT_TRUE(replace_list(*conn, again));
        return changed;
    };
    // The same list again must write no row at all.
    EXPECT_EQ(relist(list), 0);
    // One change is to the name, inside the record, and the other to pts, which also has a column;
    // each must be noticed, giving two rows.
    list[1].set_name("Новое имя");
    list[2].set_pts(8);
    EXPECT_EQ(relist(list), 2);
    // A new order moves the rows it moves, a chat left out goes.
    EXPECT_EQ(relist({list[1], list[0]}), 3);
    // The three changes are conversation 2 moving from position 1 to 0, conversation 1 from 0 to
    // 1, and conversation 3 being deleted.
    EXPECT_EQ(stored(2).position, 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM conversations"), 2);
}

// A peer's conversation with a megabyte in every string: what is stored, and so every row the chat list
// makes of it, holds a line's worth of each and not the server's draft, by every write.
TEST_F(Chats, AConversationIsKeptWithItsStringsCutToALine) {
    // This is 1,048,576 characters, set below in every string field the test checks, including the
    // kind, the pinned text and a name in a map.
    const std::string huge(1 << 20, 'x');
    Conversation hostile = conversation(9, 40, true, false, huge, 3);
    hostile.set_name(huge);
    hostile.set_last_text(huge);
    hostile.set_username(huge);
    hostile.set_draft(huge);
    hostile.mutable_pinned()->set_id(5);
    hostile.mutable_pinned()->set_text(huge);
    (*hostile.mutable_last_service()->mutable_names())[4] = huge;
    // A name of exactly the permitted length is the longest that must come back without a cut.
    Conversation plain = conversation(10, 20);
    plain.set_name(std::string(wemb_proto::kLineCharacters, 'n'));

    // Runs after each way of writing, with how naming that way in any failure message.
    const auto check = [&](const char *how) {
        SCOPED_TRACE(how);
        // The whole record, with all its cut strings together, must stay under 4,096 bytes.
        EXPECT_LT(scalar("SELECT length(data) FROM conversations WHERE id = 9"), 4 * 1024);
        auto got = value(store.read_blocking([](Connection &c) { return get(c, 9); }));
        ASSERT_TRUE(got);
        // The ellipsis comes on top of the permitted characters, so a cut string is one character
        // longer than the longest uncut one.
        const std::string cut = std::string(wemb_proto::kLineCharacters, 'x') + "\u2026";
        EXPECT_EQ(got->kind(), cut);
        EXPECT_EQ(got->name(), cut);
        EXPECT_EQ(got->last_text(), cut);
        EXPECT_EQ(got->username(), cut);
        EXPECT_EQ(got->pinned().text(), cut);
        EXPECT_EQ(got->last_service().names().at(4), cut);
        // The draft is dropped altogether, not cut.
        EXPECT_FALSE(got->has_draft());
        // What is not a string is kept as it came.
        EXPECT_EQ(got->last_at(), 40u);
        EXPECT_TRUE(got->is_pinned());
        EXPECT_EQ(got->pts(), 3);
        EXPECT_EQ(got->pinned().id(), 5);
        // A line within the bound is kept whole.
        auto kept = value(store.read_blocking([](Connection &c) { return get(c, 10); }));
        ASSERT_TRUE(kept);
        EXPECT_TRUE(wemb_proto::equal(*kept, plain));
        // The query is run directly, without registering a live one, to check the rows a chat list
        // would hold.
        auto rows = value(store.read_blocking([](Connection &c) { return ChatList{}.run(c); }));
        for (const auto &row : rows)
            EXPECT_LT(wemb_proto::encode(row.conversation).size(), 4u * 1024);
    };
    replace({hostile, plain});
    check("listed");
    // The table is emptied so that the upserts insert new rows and cannot pass on values the
    // replacement had already cut.
    replace({});
    write([&](Connection &c) { return upsert(c, plain); });
    write([&](Connection &c) { return upsert(c, hostile); });
    check("one at a time");
}

} // namespace
} // namespace wemb_store::chats
