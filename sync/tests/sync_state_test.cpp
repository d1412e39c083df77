// The per-chat sync state keys, the error texts and the read and draft rules, on a real database.

#include "store/chats.hpp"
#include "store/drafts.hpp"
#include "store/messages.hpp"
#include "store/sync_state.hpp"
#include "sync/drafts.hpp"
#include "sync/read_marks.hpp"
#include "sync/sync_error.hpp"
#include "sync/sync_state.hpp"
#include "sync/tests/support/harness.hpp"

#include <gtest/gtest.h>

namespace wemb_sync {
namespace {

using testing::Database;
using wemb_store::Connection;
using wemb_store::Result;
namespace v1 = wemb_proto::v1;

std::optional<std::string> raw(Database &db, const std::string &key) {
    return *db.read([&](Connection &c) { return wemb_store::sync_state::get(c, key); });
}

TEST(SyncState, NumbersAndCursorsUseTheirKeysAndEncodings) {
    Database db;
    db.write([](Connection &c) -> Result<void> {
        WEMB_CHECK(state::set_number(c, state::kPts, 12, 1));
        WEMB_CHECK(state::set_number(c, state::kTop, -3, -2));
        WEMB_CHECK(state::set_cursor(c, 981, std::string("abc")));
        return state::set_cursor(c, 7, std::string());
    });
    EXPECT_EQ(raw(db, "pts/12"), std::string("\x01\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(raw(db, "top/-3"), std::string("\xfe\xff\xff\xff\xff\xff\xff\xff", 8));
    EXPECT_EQ(raw(db, "cursor/981"), "abc");
    EXPECT_EQ(raw(db, "cursor/7"), std::nullopt);

    // Damaged values read as absent, never as errors.
    db.write([](Connection &c) -> Result<void> {
        WEMB_CHECK(wemb_store::sync_state::put(c, "top/5", std::string("\1\2\3\4", 4)));
        return wemb_store::sync_state::put(c, "cursor/5", std::string("\xff\xfe"));
    });
    EXPECT_EQ(*db.read([](Connection &c) { return state::number(c, state::kTop, 5); }), std::nullopt);
    EXPECT_EQ(*db.read([](Connection &c) { return state::cursor(c, 5); }), std::nullopt);
    EXPECT_EQ(*db.read([](Connection &c) { return state::number(c, state::kTop, -3); }), -2);

    db.write([](Connection &c) { return state::set_number(c, state::kPts, 12, std::nullopt); });
    EXPECT_EQ(raw(db, "pts/12"), std::nullopt);
}

TEST(SyncState, StaleSetKeepsOrderAndDropsItselfWhenEmpty) {
    Database db;
    db.write([](Connection &c) -> Result<void> {
        WEMB_CHECK(state::add_stale(c, -3, 9));
        WEMB_CHECK(state::add_stale(c, -3, 5));
        return state::add_stale(c, -3, 9);
    });
    EXPECT_EQ(raw(db, "stale/-3"), "[9,5]");
    const std::int64_t absent[] = {3};
    db.write([&](Connection &c) { return state::remove_stale(c, -3, absent); });
    EXPECT_EQ(raw(db, "stale/-3"), "[9,5]");
    const std::int64_t both[] = {5, 9};
    db.write([&](Connection &c) { return state::remove_stale(c, -3, both); });
    EXPECT_EQ(raw(db, "stale/-3"), std::nullopt);

    struct Case {
        const char *stored;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {{"[1,2]", {1, 2}}, {" [ 1 , -2 ] ", {1, -2}},     {"[1,2.5]", {}}, {"[1,]", {}},
                          {"[1e3]", {}},     {"[9223372036854775808]", {}}, {"[\"1\"]", {}}, {"{}", {}},
                          {"[1] x", {}}};
    for (const auto &k : cases) {
        db.write([&](Connection &c) { return wemb_store::sync_state::put(c, "stale/4", k.stored); });
        EXPECT_EQ(*db.read([](Connection &c) { return state::stale(c, 4); }), k.ids) << k.stored;
    }
    db.write([](Connection &c) { return state::add_stale(c, 4, 4); });
    EXPECT_EQ(raw(db, "stale/4"), "[4]");

    // Removing the chat takes all of its keys.
    db.write([](Connection &c) -> Result<void> {
        WEMB_CHECK(wemb_store::chats::upsert(c, testing::conversation(4)));
        WEMB_CHECK(state::set_number(c, state::kPts, 4, 1));
        WEMB_CHECK(state::set_cursor(c, 4, std::string("c")));
        return wemb_store::chats::remove(c, 4);
    });
    for (const char *k : {"stale/4", "pts/4", "cursor/4"})
        EXPECT_EQ(raw(db, k), std::nullopt) << k;
}

TEST(SyncError, TextsComeFromTheFailureUnchanged) {
    using engine::SyncError;
    using wemb_net::error::RequestError;
    v1::Error empty;
    EXPECT_EQ(SyncError::from(RequestError(RequestError::Server{empty})), SyncError::request(""));
    EXPECT_EQ(SyncError::from(RequestError(RequestError::BadResponse{})), SyncError::bad_answer());
    EXPECT_EQ(SyncError::from(RequestError(RequestError::Stopped{})).text(), "Чат остановлен.");
    EXPECT_EQ(SyncError::stopped().text(), "Синхронизация остановлена.");
    auto db_error = SyncError::from(wemb_store::StoreError::database("disk I/O error"));
    EXPECT_TRUE(db_error.is<SyncError::Store>());
    EXPECT_EQ(db_error.text(), "database: disk I/O error");
}

TEST(ReadMarks, TargetFollowsTopSeenAndWhatTheServerHas) {
    using reading::read_target;
    EXPECT_EQ(read_target(std::nullopt, true, 5, std::nullopt), std::nullopt);
    EXPECT_EQ(read_target(120, true, std::nullopt, std::nullopt), 120);
    EXPECT_EQ(read_target(120, false, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(read_target(120, false, 95, std::nullopt), 95);
    EXPECT_EQ(read_target(120, false, 130, std::nullopt), 120);
    EXPECT_EQ(read_target(0, true, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(read_target(120, true, std::nullopt, 120), std::nullopt);
    EXPECT_EQ(read_target(120, true, std::nullopt, 100), 120);
}

TEST(ReadMarks, CursorsNeverMoveBackAndTheRecountOnlyLowers) {
    Database db;
    const std::int64_t me = 1;
    db.write([&](Connection &c) -> Result<void> {
        auto chat = testing::conversation(9);
        chat.set_read_id(60);
        chat.set_unread(5);
        WEMB_CHECK(wemb_store::chats::upsert(c, chat));
        std::vector<v1::Message> list;
        for (std::int64_t id : {65, 71, 72, 73})
            list.push_back(testing::message(9, id, id == 72 ? me : 7));
        return wemb_store::messages::save(c, list);
    });
    auto chat = [&] { return **db.read([](Connection &c) { return wemb_store::chats::get(c, 9); }); };

    db.write([&](Connection &c) { return reading::apply_read(c, 9, me, 50, me, true); });
    EXPECT_EQ(chat().read_id(), 60);
    EXPECT_EQ(chat().unread(), 5);

    db.write([&](Connection &c) { return reading::apply_read(c, 9, me, 70, me, true); });
    EXPECT_EQ(chat().read_id(), 70);
    EXPECT_EQ(chat().unread(), 2) << "71 and 73 are from others";

    db.write([&](Connection &c) { return reading::apply_read(c, 9, 7, 72, me, true); });
    EXPECT_EQ(chat().peer_read_id(), 72);
    EXPECT_EQ(chat().read_id(), 70);
    EXPECT_EQ(chat().unread(), 2);

    // A recount that would raise the counter keeps it.
    db.write([&](Connection &c) -> Result<void> {
        auto row = chat();
        row.set_unread(0);
        return wemb_store::chats::upsert(c, row);
    });
    db.write([&](Connection &c) { return reading::apply_read(c, 9, me, 71, me, true); });
    EXPECT_EQ(chat().unread(), 0);
    EXPECT_EQ(chat().read_id(), 71);

    db.write([&](Connection &c) { return reading::apply_read(c, 404, me, 71, me, true); });
    EXPECT_EQ(*db.read([](Connection &c) { return wemb_store::chats::get(c, 404); }), std::nullopt);
}

TEST(Drafts, MergeKeepsUnsentAndNewerLocalDrafts) {
    Database db;
    using wemb_store::drafts::Draft;
    db.write([](Connection &c) -> Result<void> {
        WEMB_CHECK(wemb_store::drafts::set(c, Draft{1, "local dirty", true, 0}));
        WEMB_CHECK(wemb_store::drafts::set(c, Draft{2, "same time", false, 123}));
        WEMB_CHECK(wemb_store::drafts::set(c, Draft{3, "old", false, 5}));
        WEMB_CHECK(wemb_store::drafts::set(c, Draft{4, "  word  ", false, 5}));
        WEMB_CHECK(wemb_store::drafts::set(c, Draft{5, " \t", false, 5}));
        WEMB_CHECK(wemb_store::drafts::set(c, Draft{7, "server", false, 5}));
        return {};
    });
    std::vector<v1::Conversation> listed;
    auto add = [&](std::int64_t id, std::optional<std::string> draft, double at) {
        auto c = testing::conversation(id);
        if (draft)
            c.set_draft(*draft);
        c.set_draft_at(at);
        listed.push_back(c);
    };
    add(1, "server", 9e9);
    add(2, "server", 0.1234);
    add(3, "server", 0.1236);
    add(4, "server", 1.0);
    add(6, std::nullopt, 0.0005);
    add(8, "never", -1.0);
    add(9, "never", std::numeric_limits<double>::quiet_NaN());
    add(10, "never", std::numeric_limits<double>::infinity());
    db.write([&](Connection &c) { return reading::merge_drafts(c, listed, std::int64_t(4), true); });

    auto get = [&](std::int64_t id) {
        return *db.read([&](Connection &c) { return wemb_store::drafts::get(c, id); });
    };
    EXPECT_EQ(get(1), (Draft{1, "local dirty", true, 0}));
    EXPECT_EQ(get(2), (Draft{2, "same time", false, 123}));
    EXPECT_EQ(get(3), (Draft{3, "server", false, 124}));
    // The focused chat keeps its word and, since the server has another text, uploads it.
    EXPECT_EQ(get(4), (Draft{4, "  word  ", true, 1000}));
    EXPECT_EQ(get(6), (Draft{6, "", false, 1}));
    for (std::int64_t id : {8, 9, 10})
        EXPECT_EQ(get(id), std::nullopt);

    // The focused chat with only blanks takes the server's text; the same text stays clean.
    listed.clear();
    add(5, "from server", 1.0);
    add(7, "server", 1.0);
    db.write([&](Connection &c) { return reading::merge_drafts(c, listed, std::int64_t(5), true); });
    EXPECT_EQ(get(5), (Draft{5, "from server", false, 1000}));
    db.write([&](Connection &c) -> Result<void> {
        WEMB_CHECK(wemb_store::drafts::set(c, Draft{7, "server", false, 5}));
        return reading::merge_drafts(c, listed, std::int64_t(7), true);
    });
    EXPECT_EQ(get(7), (Draft{7, "server", false, 1000}));

    // Without cloud drafts nothing changes.
    listed.clear();
    add(3, "ignored", 99.0);
    db.write([&](Connection &c) { return reading::merge_drafts(c, listed, std::nullopt, false); });
    EXPECT_EQ(get(3)->text, "server");
}

TEST(Drafts, SettlingCleansOnlyTheTextThatWasSent) {
    Database db;
    using wemb_store::drafts::Draft;
    db.write([](Connection &c) -> Result<void> {
        WEMB_CHECK(reading::store_local_draft(c, 1, "a"));
        WEMB_CHECK(wemb_store::drafts::set(c, Draft{2, "b", false, 50}));
        return reading::store_local_draft(c, 2, "b2");
    });
    auto get = [&](std::int64_t id) {
        return *db.read([&](Connection &c) { return wemb_store::drafts::get(c, id); });
    };
    EXPECT_EQ(get(1), (Draft{1, "a", true, 0}));
    EXPECT_EQ(get(2), (Draft{2, "b2", true, 50}));

    db.write([](Connection &c) { return reading::settle_refused(c, 2, "b"); });
    EXPECT_TRUE(get(2)->dirty);
    auto still = db.write([](Connection &c) { return reading::settle_saved(c, 2, "b", 40); });
    EXPECT_TRUE(*still);
    EXPECT_EQ(get(2), (Draft{2, "b2", true, 50}));
    still = db.write([](Connection &c) { return reading::settle_saved(c, 1, "a", 70); });
    EXPECT_FALSE(*still);
    EXPECT_EQ(get(1), (Draft{1, "a", false, 70}));
    db.write([](Connection &c) { return reading::settle_refused(c, 2, "b2"); });
    EXPECT_EQ(get(2), (Draft{2, "b2", false, 50}));
    still = db.write([](Connection &c) { return reading::settle_saved(c, 3, "x", 1); });
    EXPECT_FALSE(*still);
    EXPECT_EQ(get(3), std::nullopt);
}

} // namespace
} // namespace wemb_sync
