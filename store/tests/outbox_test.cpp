#include <gtest/gtest.h>

#include "store/outbox.hpp"
#include "store/store.hpp"
#include "store/tests/support.hpp"

#include <sqlite3.h>

namespace wemb_store::outbox {
namespace {

using testing::TempDir;

Queued core(std::string key, std::int64_t queued_at = 1, OutboxStatus status = OutboxStatus::Uncertain) {
    Queued e;
    e.key = std::move(key);
    e.conversation_id = 3;
    e.status = status;
    e.queued_at = queued_at;
    e.request = Bytes("\x0a\x00\x01", 3);
    return e;
}

Upload upload(std::string id, UploadKind kind = UploadKind::Photo) {
    Upload u;
    u.id = id;
    u.kind = kind;
    u.file = id + ".bin";
    return u;
}

class Outbox : public ::testing::Test {
protected:
    template <class F> auto write(F f) { return store.write_blocking(f); }
    template <class F> auto read(F f) { return store.read_blocking(f); }
    std::optional<Queued> entry(const char *key) {
        return testing::value(read([&](Connection &c) { return get(c, key); }));
    }
    Result<std::vector<Queued>> all() {
        return read([](Connection &c) { return list(c); });
    }
    void hand_write(const char *sql) {
        ASSERT_TRUE(write([&](Connection &c) -> Result<void> {
            WEMB_CHECK(c.execute_batch("PRAGMA ignore_check_constraints = ON"));
            WEMB_CHECK(c.execute_batch(sql));
            return c.execute_batch("PRAGMA ignore_check_constraints = OFF");
        }));
    }

    TempDir dir;
    Store store = testing::open_store(dir / "core.db");
};

TEST_F(Outbox, ListsInQueueOrderAndKeepsTheFirstEntryOfAKey) {
    EXPECT_EQ(all(), std::vector<Queued>{});
    for (const auto &e : {core("b", 5), core("c", 5), core("a", 5), core("z", 1)})
        ASSERT_EQ(write([&](Connection &c) { return enqueue(c, e); }), true);
    auto rows = all();
    ASSERT_TRUE(rows);
    std::vector<std::string> keys;
    for (const auto &r : *rows)
        keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "b", "c"}));

    auto other = core("a", 99, OutboxStatus::Failed);
    other.error = "x";
    EXPECT_EQ(write([&](Connection &c) { return enqueue(c, other); }), false);
    EXPECT_EQ(entry("a"), std::optional<Queued>(core("a", 5)));
    EXPECT_EQ(entry("missing"), std::optional<Queued>());
}

TEST_F(Outbox, AnEntryThatBreaksTheChecksIsAnError) {
    Queued no_request = core("a");
    no_request.request.reset();
    Queued no_manifest = core("b");
    no_manifest.format = OutboxFormat::Phone;
    Queued desktop_no_manifest = no_manifest;
    desktop_no_manifest.key = "c";
    desktop_no_manifest.format = OutboxFormat::Desktop;
    for (const auto &e : {no_request, no_manifest, desktop_no_manifest}) {
        SCOPED_TRACE(e.key);
        auto added = write([&](Connection &c) { return enqueue(c, e); });
        ASSERT_FALSE(added);
        EXPECT_TRUE(added.error().is<error::Database>());
        EXPECT_NE(added.error().message().find("CHECK constraint failed"), std::string::npos);
    }
    EXPECT_EQ(all()->size(), 0u);

    Queued imported = core("p");
    imported.format = OutboxFormat::Phone;
    imported.request.reset();
    imported.manifest = "{\"text\":\"hi\"}";
    imported.files = "p";
    EXPECT_EQ(write([&](Connection &c) { return enqueue(c, imported); }), true);
    EXPECT_EQ(entry("p"), std::optional<Queued>(imported));
}

TEST_F(Outbox, UnknownStoredTextsAreCorrupt) {
    for (const auto &e : {core("a"), core("b"), core("c")})
        ASSERT_TRUE(write([&](Connection &c) { return enqueue(c, e); }));
    hand_write("UPDATE outbox SET status = 'sent' WHERE key = 'a'");
    hand_write("UPDATE outbox SET status = 'sent', format = 'tablet' WHERE key = 'b'");

    struct Case {
        const char *key;
        const char *text;
    };
    for (auto [key, text] :
         {Case{"a", "corrupt data: outbox status sent"}, Case{"b", "corrupt data: outbox format tablet"}}) {
        auto got = read([&](Connection &c) { return get(c, key); });
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), text);
    }
    EXPECT_FALSE(all());
    EXPECT_EQ(entry("c"), std::optional<Queued>(core("c")));

    ASSERT_TRUE(write([](Connection &c) { return set_uploads(c, "c", std::vector{upload("u")}); }));
    hand_write("UPDATE outbox_uploads SET kind = 'video'");
    auto ups = read([](Connection &c) { return uploads(c, "c"); });
    ASSERT_FALSE(ups);
    EXPECT_EQ(ups.error().message(), "corrupt data: upload kind video");
}

TEST_F(Outbox, StatusesAndResetOfSendingEntries) {
    auto failed = core("c", 3, OutboxStatus::Failed);
    failed.error = "too large";
    auto sending = core("b", 2, OutboxStatus::Sending);
    sending.error = "earlier";
    for (const auto &e : {core("a", 1, OutboxStatus::Sending), sending, failed, core("d", 4)})
        ASSERT_TRUE(write([&](Connection &c) { return enqueue(c, e); }));

    EXPECT_EQ(write([](Connection &c) { return reset_sending(c); }), 2u);
    auto rows = all();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 4u);
    EXPECT_EQ((*rows)[0].status, OutboxStatus::Uncertain);
    EXPECT_EQ((*rows)[1].status, OutboxStatus::Uncertain);
    EXPECT_EQ((*rows)[1].error, "earlier");
    EXPECT_EQ((*rows)[2].status, OutboxStatus::Failed);
    EXPECT_EQ((*rows)[2].error, "too large");
    EXPECT_EQ((*rows)[3].status, OutboxStatus::Uncertain);

    EXPECT_EQ(write([](Connection &c) { return set_status(c, "c", OutboxStatus::Sending, std::nullopt); }),
              true);
    EXPECT_EQ(entry("c")->error, std::nullopt);
    EXPECT_EQ(write([](Connection &c) { return set_status(c, "nope", OutboxStatus::Failed, "x"); }), false);
}

TEST_F(Outbox, SendingEntriesBecomeUncertainAtOpen) {
    auto sending = core("a", 1, OutboxStatus::Sending);
    sending.error = "kept";
    ASSERT_TRUE(write([&](Connection &c) { return enqueue(c, sending); }));
    store = testing::open_store(dir / "other.db"); // the first handle goes
    auto reopened = testing::open_store(dir / "core.db");
    auto got = reopened.read_blocking([](Connection &c) { return get(c, "a"); });
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->status, OutboxStatus::Uncertain);
    EXPECT_EQ((*got)->error, "kept");
}

TEST_F(Outbox, UploadsAreReplacedWholeAndGoWithTheirEntry) {
    ASSERT_TRUE(write([](Connection &c) { return enqueue(c, core("k")); }));
    auto first = std::vector{upload("p1"), upload("m1", UploadKind::Media), upload("p2")};
    auto second = std::vector{upload("m9", UploadKind::Media), upload("p9")};
    ASSERT_TRUE(write([&](Connection &c) { return set_uploads(c, "k", first); }));
    ASSERT_TRUE(write([&](Connection &c) { return set_request(c, "k", Bytes("new"), second); }));
    EXPECT_EQ(read([](Connection &c) { return uploads(c, "k"); }), second);
    EXPECT_EQ(entry("k")->request, Bytes("new"));
    EXPECT_EQ(read([](Connection &c) {
                  return Result<std::int64_t>(testing::scalar(c, "SELECT min(position) FROM outbox_uploads"));
              }),
              0);

    ASSERT_TRUE(write([](Connection &c) { return upload_done(c, "k", "p9"); }));
    ASSERT_TRUE(write([](Connection &c) { return upload_done(c, "k", "unknown"); }));
    auto ups = read([](Connection &c) { return uploads(c, "k"); });
    ASSERT_TRUE(ups);
    EXPECT_FALSE((*ups)[0].done);
    EXPECT_TRUE((*ups)[1].done);

    ASSERT_TRUE(write([](Connection &c) { return set_uploads(c, "k", std::vector<Upload>{}); }));
    EXPECT_EQ(read([](Connection &c) { return uploads(c, "k"); }), std::vector<Upload>{});

    // A missing entry: the request update is a no-op, uploads fail on the foreign key.
    EXPECT_TRUE(
        write([](Connection &c) { return set_request(c, "none", Bytes("r"), std::vector<Upload>{}); }));
    EXPECT_FALSE(
        write([](Connection &c) { return set_request(c, "none", Bytes("r"), std::vector{upload("x")}); }));

    ASSERT_TRUE(write([&](Connection &c) { return set_uploads(c, "k", first); }));
    EXPECT_EQ(write([](Connection &c) { return remove(c, "k"); }), true);
    EXPECT_EQ(read([](Connection &c) { return uploads(c, "k"); }), std::vector<Upload>{});
    EXPECT_EQ(write([](Connection &c) { return remove(c, "k"); }), false);
}

// The queue's step reads: a chat's next entry and the filed entries, against a queue whose other 5,000
// entries a step must not read. The virtual machine's steps stand for what a read touches.
TEST_F(Outbox, AChatsNextEntryAndTheFiledEntriesReadOnlyThemselves) {
    auto in = [](std::string key, std::int64_t chat, std::int64_t at, OutboxStatus status) {
        auto e = core(std::move(key), at, status);
        e.conversation_id = chat;
        return e;
    };
    ASSERT_TRUE(write([&](Connection &c) -> Result<void> {
        for (int i = 0; i < 5000; ++i)
            WEMB_TRY(
                enqueue(c, in("bulk" + std::to_string(i), 100 + i % 50, 10 + i, OutboxStatus::Uncertain)));
        auto filed = in("f", 3, 9, OutboxStatus::Failed);
        filed.files = "f";
        WEMB_TRY(enqueue(c, filed));
        WEMB_TRY(enqueue(c, in("b", 3, 8000, OutboxStatus::Uncertain)));
        WEMB_TRY(enqueue(c, in("c", 4, 1, OutboxStatus::Uncertain)));
        WEMB_TRY(enqueue(c, in("d", 5, 2, OutboxStatus::Failed)));
        return {};
    }));
    hand_write("UPDATE outbox SET status = 'sent' WHERE key = 'bulk7'"); // read, it would fail

    auto counted = [&](auto query) {
        using Value = typename decltype(query(std::declval<Connection &>()))::value_type;
        return read([&](Connection &c) -> Result<std::pair<Value, int>> {
            int steps = 0;
            sqlite3_progress_handler(
                c.raw(), 1, [](void *n) { return ++*static_cast<int *>(n), 0; }, &steps);
            auto got = query(c);
            sqlite3_progress_handler(c.raw(), 0, nullptr, nullptr);
            if (!got)
                return fail(std::move(got.error()));
            return std::pair(std::move(*got), steps);
        });
    };
    constexpr int kFew = 500; // a scan of the queue takes tens of thousands
    struct Case {
        std::int64_t chat;
        const char *key; // nullptr: nothing to send
    };
    for (auto [chat, key] : {Case{3, "b"}, Case{4, "c"}, Case{5, nullptr}, Case{6, nullptr}}) {
        SCOPED_TRACE(chat);
        auto next = counted([chat](Connection &c) { return next_to_send(c, chat); });
        ASSERT_TRUE(next);
        EXPECT_EQ(next->first ? std::optional(next->first->key) : std::nullopt,
                  key ? std::optional<std::string>(key) : std::nullopt);
        EXPECT_LT(next->second, kFew);
    }
    auto filed = counted([](Connection &c) { return FiledQueue{}.run(c); });
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->first, (std::vector<Filed>{{"f", "f"}}));
    EXPECT_LT(filed->second, kFew);

    auto chats = read([](Connection &c) { return chats_to_send(c); });
    ASSERT_TRUE(chats);
    ASSERT_EQ(chats->size(), 52u); // the 50 bulk chats, 3 and 4; chat 5 holds a failed entry only
    EXPECT_EQ(chats->front(), 4);
    EXPECT_EQ(chats->back(), 3);
}

} // namespace
} // namespace wemb_store::outbox
