#include <gtest/gtest.h>

#include "store/outbox.hpp"
#include "store/store.hpp"
#include "store/tests/support.hpp"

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

} // namespace
} // namespace wemb_store::outbox
