/*
 * Checks how a batch, the JSON text that carries list changes to the front end, is built and what
 * it reads from the database. Pending changes go through encode_sections and then write_batch,
 * which adds the cursor, connection, sync, folders and spaces. The uploads and the cursor come
 * from batch_read_blocking, run on a real test database, and batch_cursor turns that read into the
 * cursor member. The plain tests feed hand-made changes, the BatchReading fixture covers the read
 * alone, and one test joins both halves in the order a caller needs.
 */
#include "chat-core/batch.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "chat-core/core.hpp"
#include "chat-core/rows.hpp"
#include "chat-core/state_json.hpp"
#include "chat-core/tests/support/support.hpp"
#include "proto/rules/folders.hpp"
#include "store/chats.hpp"
#include "store/drafts.hpp"
#include "store/messages.hpp"
#include "store/outbox.hpp"
#include "store/sync_state.hpp"

namespace wemb_core::chat {
namespace {

namespace diff = wemb_store::diff;
using testing::ok;
using wemb_store::chats::ChatRow;
using wemb_store::outbox::Queued;
using wemb_store::outbox::Upload;
using wemb_store::outbox::UploadKind;

// Rows made here differ only in their key, so a test can tell them apart by it alone.
Queued queued(std::string key) {
    return Queued{std::move(key),
                  7,
                  wemb_store::outbox::OutboxFormat::Phone,
                  wemb_store::outbox::OutboxStatus::Uncertain,
                  std::nullopt,
                  1,
                  std::nullopt,
                  "{}",
                  std::nullopt};
}

// Only folders and spaces vary here. An absent `spaces` is written as null and an empty vector as
// [], so a reader of the batch can tell "not loaded" from "none".
std::string empty_batch(const std::optional<std::vector<Json>> &spaces, std::span<const Json> folders = {}) {
    return write_batch(ok(encode_sections(Pending{}, {}, schema())), std::nullopt,
                       connection_json({}, std::nullopt), sync_json({}), folders, spaces);
}

// The raw text is compared rather than parsed JSON, so member order, nulls and default values are
// all pinned: changing any of them breaks this test.
TEST(Batch, NothingPendingStillWritesAllTenMembersInOrder) {
    EXPECT_EQ(empty_batch(std::nullopt),
              R"({"conversations":[],"archived":[],"queue":[],"history":null,"cursor":null,)"
              R"("connection":{"state":"stopped","message":"","socket":0,"moving":false,"session":null},)"
              R"("sync":{"busy":false,"error":null,"pass":0},"folders":[],"spaces":null,)"
              R"("beyond":{"chats":0,"archived":0}})");

    // A folder with nothing set still writes its fields, and its 64-bit id becomes the string "0",
    // not a number.
    const std::vector<Json> folders{ok(proto_json(schema(), wemb_proto::v1::Folder()))};
    const std::string loaded = empty_batch(std::vector<Json>{}, folders);
    EXPECT_NE(loaded.find(R"("folders":[{"id":"0","name":"")"), std::string::npos) << loaded;
    EXPECT_TRUE(loaded.ends_with(R"("spaces":[],"beyond":{"chats":0,"archived":0}})")) << loaded;
}

// Both lists are filled past their caps, and the checks show that the surplus is cut from the end
// rather than the call failing.
TEST(Batch, TheExtrasKeepTheFoldersAReaderMayMakeAndTheRailsFirstCommunities) {
    namespace rules = wemb_proto::rules::folders;
    wemb_proto::v1::FoldersResult folders;
    for (std::size_t i = 0; i < rules::kMaxFolders + 5; ++i) {
        auto &f = *folders.add_folders();
        f.set_id(std::int64_t(i + 1));
        // The count has to exceed kMaxChats, or the cut inside a folder would go untested.
        for (std::size_t c = 0; c < 10'000; ++c)
            f.add_conversation_ids(std::int64_t(c));
    }
    const auto kept = folders_json(schema(), folders.folders());
    ASSERT_EQ(kept.size(), rules::kMaxFolders);
    for (const Json &f : kept)
        EXPECT_EQ(f["conversation_ids"].size(), rules::kMaxChats);
    // Ids start at 1, so a last kept id equal to the cap proves that the first folders stayed, in
    // order, and the five extra ones were dropped.
    EXPECT_EQ(kept.back()["id"], std::to_string(rules::kMaxFolders));

    wemb_proto::v1::ListResult list;
    for (std::size_t i = 0; i < kSpacesKept + 10; ++i)
        list.add_spaces()->set_id(std::int64_t(i + 1));
    const auto spaces = spaces_json(schema(), list.spaces());
    ASSERT_EQ(spaces.size(), kSpacesKept);
    EXPECT_EQ(spaces.front()["id"], "1");
}

// The reset gives a and b, the insert c, the update a again, and the removal nothing, since it
// carries only a position. Repeats are left in; the read of uploads copes with them.
TEST(Batch, QueueKeysAreTheRowsThatChangesCarry) {
    const diff::Batch<Queued> changes{diff::Reset<Queued>{{queued("a"), queued("b")}},
                                      diff::Insert<Queued>{2, queued("c")}, diff::Remove{0},
                                      diff::Update<Queued>{0, queued("a")}};
    EXPECT_EQ(queue_keys(changes), (std::vector<std::string>{"a", "b", "c", "a"}));
    EXPECT_TRUE(queue_keys({diff::Remove{1}, diff::Remove{0}}).empty());
}

// Each test gets its own database, seeds it with stored() and then reads it the way a batch does.
class BatchReading : public ::testing::Test {
protected:
    // Chat 1 with `count` messages (ids 1..count), and a queued entry "a" with two uploads.
    void stored(int count) {
        db.write([count](wemb_store::Connection &conn) -> wemb_store::Result<void> {
            std::vector<wemb_proto::v1::Message> list;
            for (int id = 1; id <= count; ++id)
                list.push_back(testing::message(1, id));
            WEMB_CHECK(wemb_store::messages::save(conn, list));
            WEMB_CHECK(wemb_store::outbox::enqueue(conn, queued("a")));
            const std::vector<Upload> uploads{{"u1", UploadKind::Photo, "a/0.bin", std::nullopt, false},
                                              {"u2", UploadKind::Media, "a/1.bin", std::nullopt, false}};
            return wemb_store::outbox::set_uploads(conn, "a", uploads);
        });
    }
    wemb_store::Result<chat::BatchRead> read(std::vector<std::string> keys, View view) {
        return db.read([&](wemb_store::Connection &conn) { return batch_read_blocking(conn, keys, view); });
    }

    testing::Database db;
};

// A repeated key yields one entry, and a key with no stored row yields an empty list, not an
// error.
TEST_F(BatchReading, ReadsTheUploadsOfEveryKeyAskedFor) {
    stored(0);
    auto result = read({"a", "missing", "a"}, View{});
    ASSERT_TRUE(result) << result.error().message();
    // The size is checked before the lookups below, because operator[] on a map would itself add a
    // missing key and hide its absence.
    ASSERT_EQ(result->uploads_by_key.size(), 2u);
    ASSERT_EQ(result->uploads_by_key["a"].size(), 2u);
    EXPECT_EQ(result->uploads_by_key["a"][1].id, "u2");
    EXPECT_TRUE(result->uploads_by_key["missing"].empty());
    EXPECT_FALSE(result->focus_cursor);
    EXPECT_FALSE(result->more_kept);
}

// Both possible sources of a cursor are present, a stored one for chat 1 and 50 messages beyond
// the newest 200, yet a view without a chat takes neither.
TEST_F(BatchReading, WithoutAFocusedChatTheCursorIsNullWhateverIsStored) {
    stored(250);
    db.write(
        [](wemb_store::Connection &conn) { return wemb_store::sync_state::put(conn, "cursor/1", "older"); });
    auto result = read({}, View{std::nullopt, std::nullopt});
    ASSERT_TRUE(result);
    EXPECT_EQ(batch_cursor(*result), std::nullopt);
}

// A stored cursor comes first; without one, "kept" tells that the database holds messages older
// than the window; otherwise the cursor is null.
TEST_F(BatchReading, TheCursorSaysWhetherOlderMessagesExist) {
    stored(250);
    struct Case {
        const char *name;
        std::optional<std::string> stored_cursor;
        View view;
        std::optional<std::string> cursor;
    };
    // With 250 messages, the newest 200 leave 50 unseen, and a window from 51 also shows 250 - 51
    // + 1 = 200, so both give "kept". A window from 1 leaves none. The first case has unseen
    // messages too, which shows that the stored cursor outranks them. The one that is not text
    // counts as absent.
    const std::vector<Case> cases = {
        {"stored cursor wins", "c-17", View{1, std::nullopt}, "c-17"},
        {"250 stored, 200 shown", std::nullopt, View{1, std::nullopt}, "kept"},
        {"window from 51 shows 200", std::nullopt, View{1, 51}, "kept"},
        {"window from 1 shows all", std::nullopt, View{1, 1}, std::nullopt},
        {"cursor that is not text", std::string("\xff\xfe", 2), View{1, 1}, std::nullopt},
        {"another chat, nothing stored", std::nullopt, View{2, std::nullopt}, std::nullopt},
    };
    for (const auto &c : cases) {
        // The cases share one database, so a case without a cursor must remove the key; otherwise
        // "c-17" from the first case would answer for the second. Every case needs a chat, as the
        // key is built from it.
        db.write([&](wemb_store::Connection &conn) -> wemb_store::Result<void> {
            const std::string key = "cursor/" + std::to_string(*c.view.chat);
            if (c.stored_cursor)
                return wemb_store::sync_state::put(conn, key, *c.stored_cursor);
            return wemb_store::sync_state::remove(conn, key);
        });
        auto result = read({}, c.view);
        ASSERT_TRUE(result) << c.name << ": " << result.error().message();
        EXPECT_EQ(batch_cursor(*result), c.cursor) << c.name;
    }
}

// 150 messages fit under the cap of 200, so shown() returns the number of rows that exist, not the
// cap, and nothing older remains.
TEST_F(BatchReading, AFullWindowOfAShortChatKeepsNothingMore) {
    stored(150);
    auto result = read({}, View{1, std::nullopt});
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->more_kept);
    auto shown = db.read([](wemb_store::Connection &conn) { return View{1, std::nullopt}.shown(conn, 1); });
    EXPECT_EQ(shown, 150u);
}

TEST_F(BatchReading, RunsOnTheBlockingPool) {
    stored(250);
    wemb_runtime::Runtime rt("core-test", 1);
    wemb_runtime::BlockingPool pool("core-test-pool", 1);
    std::optional<wemb_store::Result<chat::BatchRead>> result;
    std::vector<std::string> keys{"a"};
    // get() holds the test thread until the coroutine ends, which keeps the locals captured by
    // reference alive, and rethrows anything it threw.
    boost::asio::co_spawn(
        rt.executor(),
        [&]() -> boost::asio::awaitable<void> {
            result.emplace(co_await batch_read(db.store(), pool, std::move(keys), View{1, std::nullopt}));
        },
        boost::asio::use_future)
        .get();
    // The outer optional tells that the coroutine reached its end, the inner result that the read
    // succeeded.
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((**result).uploads_by_key["a"].size(), 2u);
    EXPECT_EQ(batch_cursor(**result), "kept");
}

TEST(ViewShown, CapsOnlyTheNewestWindow) {
    testing::Database db;
    db.write([](wemb_store::Connection &conn) {
        std::vector<wemb_proto::v1::Message> list;
        for (int id = 1; id <= 250; ++id)
            list.push_back(testing::message(1, id));
        return wemb_store::messages::save(conn, list);
    });
    auto shown = [&](View view) {
        // A failed read counts as 0, which none of the expected sizes equals, so it cannot pass
        // unnoticed.
        return db.read([&](wemb_store::Connection &conn) { return view.shown(conn, 1); }).value_or(0);
    };
    // Without a start the window stops at 200 of the 250 messages. With a start at 11 it runs to
    // the newest, 250 - 11 + 1 = 240, past that cap.
    EXPECT_EQ(shown(View{1, std::nullopt}), 200u);
    EXPECT_EQ(shown(View{1, 11}), 240u);

    // The live window holds exactly what the view counts as shown.
    EXPECT_FALSE(View{}.window());
    for (const View &view : {View{1, std::nullopt}, View{1, 11}}) {
        auto rows = db.read([&](wemb_store::Connection &conn) { return view.window()->run(conn); });
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->size(), shown(view));
        // Rows run from oldest to newest, so both windows end at message 250 wherever they start.
        EXPECT_EQ(rows->back().id(), 250);
    }
}

// The first batch after opening: each list's first rows as a reset, from the database.
TEST(Batch, EncodesTheFirstRowsOfEachListFromTheDatabase) {
    testing::Database db;
    db.write([](wemb_store::Connection &conn) -> wemb_store::Result<void> {
        WEMB_CHECK(wemb_store::chats::upsert(conn, testing::conversation(1, 100)));
        auto archived = testing::conversation(2, 50);
        archived.set_is_archived(true);
        WEMB_CHECK(wemb_store::chats::upsert(conn, archived));
        WEMB_CHECK(wemb_store::outbox::enqueue(conn, queued("a")));
        const std::vector<Upload> uploads{
            {"u1", UploadKind::Photo, "a/0.bin", R"({"encoding":"base64"})", false}};
        return wemb_store::outbox::set_uploads(conn, "a", uploads);
    });
    auto list = db.store().observe_blocking(wemb_store::chats::ChatList{false});
    auto archive = db.store().observe_blocking(wemb_store::chats::ChatList{true});
    auto queue = db.store().observe_blocking(wemb_store::outbox::Queue{});
    ASSERT_TRUE(list && archive && queue);

    // The rows each observation starts with are put in as resets, so the front end can build its
    // lists from nothing.
    Pending pending;
    pending.conversations.reset(list->rows);
    pending.archived.reset(archive->rows);
    pending.queue.reset(queue->rows);
    // The keys must be taken from the pending queue before encode_sections below, which is given
    // `pending` by move.
    auto read = db.read([&](wemb_store::Connection &conn) {
        return batch_read_blocking(conn, queue_keys(pending.queue.changes()), View{});
    });
    ASSERT_TRUE(read);
    auto sections = ok(encode_sections(std::move(pending), read->uploads_by_key, schema()));
    auto batch = Json::parse(write_batch(std::move(sections), batch_cursor(*read),
                                         connection_json({}, std::nullopt), sync_json({}), {}, std::nullopt));
    std::vector<std::string> keys;
    for (auto it = batch.begin(); it != batch.end(); ++it)
        keys.push_back(it.key());
    // The order still holds after parsing because Json keeps members in the order they were
    // written, not sorted by name.
    EXPECT_EQ(keys, (std::vector<std::string>{"conversations", "archived", "queue", "history", "cursor",
                                              "connection", "sync", "folders", "spaces", "beyond"}));
    EXPECT_EQ(batch["conversations"][0]["reset"][0]["conversation"]["id"], "1");
    EXPECT_EQ(batch["archived"][0]["reset"][0]["conversation"]["id"], "2");
    // The upload's meta is stored as JSON text but arrives as a nested object, so the front end
    // need not parse it again.
    EXPECT_EQ(batch["queue"][0]["reset"][0]["uploads"][0]["meta"]["encoding"], "base64");
    EXPECT_EQ(batch["history"], nullptr);
}

// A row that cannot be encoded gives an error for the whole call, not a batch lacking that row.
// Two causes are tried: a schema without the row's type, and a stored request that does not
// decode.
TEST(Batch, TheFirstRowThatDoesNotEncodeFailsTheBatch) {
    const Schema *partial = testing::other_schema(
        testing::descriptor_set_with([](auto &file) { return file.name() == "account.proto"; }));
    ASSERT_TRUE(partial);
    Pending pending;
    // The bad row sits in the archived list while the other lists are empty, so a failure in one
    // section is enough.
    pending.archived.keep({diff::Insert<ChatRow>{0, ChatRow{testing::conversation(3), std::nullopt}}});
    auto failed = encode_sections(std::move(pending), {}, *partial);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "В схеме нет Conversation.");

    Pending corrupt;
    auto row = queued("k");
    row.request = std::string("\xff", 1);
    corrupt.queue.reset({row});
    auto bad = encode_sections(std::move(corrupt), {}, schema());
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("corrupt data: ")) << bad.error().message;
}

// Unlike a corrupt request, a bad byte in a draft is tolerated: 0xFF becomes U+FFFD, the bytes EF
// BF BD, and the text around it survives, so the batch stays valid JSON.
TEST(Batch, TextThatIsNotUtf8DoesNotStopTheBatch) {
    Pending pending;
    pending.conversations.reset({ChatRow{testing::conversation(3), std::string("a\xff", 2)}});
    auto text = write_batch(ok(encode_sections(std::move(pending), {}, schema())), std::nullopt,
                            connection_json({}, std::nullopt), sync_json({}), {}, std::nullopt);
    EXPECT_EQ(Json::parse(text)["conversations"][0]["reset"][0]["draft"], "a\xEF\xBF\xBD");
}

} // namespace
} // namespace wemb_core::chat
