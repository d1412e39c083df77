#include "chat-core/history.hpp"

#include <gtest/gtest.h>

#include "chat-core/tests/support/support.hpp"
#include "store/messages.hpp"

namespace wemb_core::chat {
namespace {

namespace diff = wemb_store::diff;
using testing::message;
using testing::ok;
using Message = wemb_proto::v1::Message;

TEST(MessageJson, WritesAPlainTextMessage) {
    auto json = ok(message_json(message(5, (std::int64_t(1) << 53) + 1, "привет")));
    EXPECT_EQ(json["id"], "9007199254740993");
    EXPECT_EQ(json["conversation_id"], "5");
    EXPECT_TRUE(json["created_at"].is_number_integer());
    for (const char *list : {"reactions", "mentions", "entities", "forward_entities", "role_mentions"})
        EXPECT_EQ(json[list], Json::array()) << list;
    for (const char *absent : {"media", "poll", "service", "client_message_id", "edited_at", "thread_id"})
        EXPECT_FALSE(json.contains(absent)) << absent;
}

TEST(MessageJson, WritesTheNamesOfAServiceMessageByDecimalUserId) {
    auto m = message(5, 10);
    auto *service = m.mutable_service();
    service->set_type("join");
    service->add_users(1152921504606846977);
    (*service->mutable_names())[1152921504606846977] = "Аня";
    auto json = ok(message_json(schema(), m));
    EXPECT_EQ(json["service"].dump(),
              R"({"type":"join","users":["1152921504606846977"],"names":{"1152921504606846977":"Аня"}})");
}

TEST(HistoryJson, WritesTheChatAndItsOpRecords) {
    EXPECT_FALSE(ok(history_json(std::nullopt, schema())));

    auto none = ok(history_json(HistoryChanges{}, schema()));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->dump(), R"({"conversation_id":null,"messages":[]})");

    HistoryChanges two{5, {diff::Insert<Message>{0, message(5, 1)}, diff::Insert<Message>{1, message(5, 2)}}};
    auto json = ok(history_json(std::move(two), schema()));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["conversation_id"], "5");
    ASSERT_EQ((*json)["messages"].size(), 2u);
    EXPECT_EQ((*json)["messages"][1]["insert"]["index"], 1);
    EXPECT_EQ((*json)["messages"][1]["insert"]["row"], ok(message_json(message(5, 2))));
}

TEST(HistoryJson, AMessageThatDoesNotEncodeFailsTheSection) {
    const Schema *partial = testing::other_schema(
        testing::descriptor_set_with([](auto &file) { return file.name() == "account.proto"; }));
    ASSERT_TRUE(partial);
    auto failed = history_json(HistoryChanges{5, {diff::Reset<Message>{{message(5, 1)}}}}, *partial);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "В схеме нет Message.");
}

TEST(KeepHistory, KeepsOnlyTheFocusedChatsChanges) {
    const diff::Batch<Message> insert{diff::Insert<Message>{0, message(3, 1)}};
    struct Case {
        const char *name;
        std::optional<HistoryChanges> pending;
        std::optional<std::int64_t> focus;
        bool kept;
        std::size_t pending_changes;
    };
    std::vector<Case> cases;
    cases.push_back({"no focus", std::nullopt, std::nullopt, false, 0});
    cases.push_back({"another chat focused", std::nullopt, 4, false, 0});
    cases.push_back({"pending of another chat", HistoryChanges{4, {}}, 3, false, 0});
    cases.push_back({"pending without a chat", HistoryChanges{}, 3, false, 0});
    cases.push_back({"nothing pending", std::nullopt, 3, true, 1});
    cases.push_back({"pending of this chat", HistoryChanges{3, {diff::Remove{0}}}, 3, true, 2});
    for (auto &c : cases) {
        auto pending = c.pending;
        EXPECT_EQ(keep_history(pending, c.focus, 3, insert), c.kept) << c.name;
        if (c.kept) {
            ASSERT_TRUE(pending) << c.name;
            EXPECT_EQ(pending->conversation_id, 3) << c.name;
        }
        EXPECT_EQ(pending ? pending->messages.changes().size() : 0u, c.pending_changes) << c.name;
    }

    std::optional<HistoryChanges> pending;
    keep_history(pending, 3, 3,
                 {diff::Insert<Message>{0, message(3, 1)}, diff::Insert<Message>{1, message(3, 2)}});
    keep_history(pending, 3, 3, {diff::Reset<Message>{{message(3, 9)}}});
    ASSERT_EQ(pending->messages.changes().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<diff::Reset<Message>>(pending->messages.changes()[0]));
}

// The window of a chat as the database reports it, kept and written.
TEST(HistoryJson, EncodesTheWindowAsTheDatabaseReportsIt) {
    testing::Database db;
    auto live = db.store().observe_blocking(wemb_store::messages::Timeline{5, std::nullopt, 200});
    ASSERT_TRUE(live) << live.error().message();
    db.write([](wemb_store::Connection &conn) {
        const std::vector<Message> list{message(5, 1, "a"), message(5, 2, "b")};
        return wemb_store::messages::save(conn, list);
    });
    std::optional<HistoryChanges> pending;
    while (auto changes = live->changes.try_recv())
        EXPECT_TRUE(keep_history(pending, 5, 5, std::move(*changes)));
    auto json = ok(history_json(std::move(pending), schema()));
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["conversation_id"], "5");
    ASSERT_EQ((*json)["messages"].size(), 1u);
    // The first rows of an empty window arrive as a reset.
    ASSERT_EQ((*json)["messages"][0]["reset"].size(), 2u);
    EXPECT_EQ((*json)["messages"][0]["reset"][1]["text"], "b");
}

} // namespace
} // namespace wemb_core::chat
