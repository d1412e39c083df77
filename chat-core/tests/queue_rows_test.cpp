#include "chat-core/queue_rows.hpp"

#include <gtest/gtest.h>

#include "chat-core/tests/support/support.hpp"
#include "proto/codec.hpp"
#include "store/outbox.hpp"

namespace wemb_core::chat {
namespace {

using testing::ok;
using wemb_store::outbox::OutboxFormat;
using wemb_store::outbox::OutboxStatus;
using wemb_store::outbox::Queued;
using wemb_store::outbox::Upload;
using wemb_store::outbox::UploadKind;

constexpr const char *kKey = "0b5e6c8a-1f2d-4c3b-9a8e-7d6c5b4a3f21";

std::string send_request(std::int64_t chat) {
    wemb_proto::v1::ClientFrame frame;
    auto *send = frame.mutable_send();
    send->set_conversation_id(chat);
    send->set_text("привет");
    send->set_client_message_id(kKey);
    return wemb_proto::encode(frame);
}

std::vector<std::string> keys_of(const Json &object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Entries and uploads stored in the database, read back and written.
TEST(QueueJson, WritesStoredEntriesWithTheirUploads) {
    testing::Database db;
    db.write([](wemb_store::Connection &conn) -> wemb_store::Result<void> {
        Queued sent{kKey,
                    7,
                    OutboxFormat::Core,
                    OutboxStatus::Failed,
                    "Нет подтверждения от сервера.",
                    1700000000123,
                    send_request(7),
                    std::nullopt,
                    kKey};
        WEMB_CHECK(wemb_store::outbox::enqueue(conn, sent));
        const std::vector<Upload> uploads{
            {"u1", UploadKind::Photo, kKey + std::string("/0.bin"), R"({"w":640})", true},
            {"u2", UploadKind::Media, kKey + std::string("/1.bin"), "not json", false},
            {"u3", UploadKind::Media, kKey + std::string("/2.bin"), std::nullopt, false}};
        WEMB_CHECK(wemb_store::outbox::set_uploads(conn, kKey, uploads));
        Queued imported{"imported-1", 9, OutboxFormat::Phone, OutboxStatus::Uncertain,
                        std::nullopt, 5, std::nullopt,        R"({"text":"hi","files":[]})",
                        std::nullopt};
        WEMB_CHECK(wemb_store::outbox::enqueue(conn, imported));
        return {};
    });
    auto stored = db.read([](wemb_store::Connection &conn) { return wemb_store::outbox::list(conn); });
    ASSERT_TRUE(stored) << stored.error().message();
    ASSERT_EQ(stored->size(), 2u);
    auto uploads =
        db.read([](wemb_store::Connection &conn) { return wemb_store::outbox::uploads(conn, kKey); });
    ASSERT_TRUE(uploads);

    const Queued &imported = (*stored)[0];
    auto row = ok(queue_json(schema(), imported, {}));
    EXPECT_EQ(row.dump(),
              R"({"key":"imported-1","conversation_id":"9","format":"phone","status":"uncertain",)"
              R"("error":null,"queued_at":5,"request":null,"manifest":{"text":"hi","files":[]},)"
              R"("uploads":[]})");

    const Queued &sent = (*stored)[1];
    row = ok(queue_json(schema(), sent, *uploads));
    EXPECT_EQ(keys_of(row), (std::vector<std::string>{"key", "conversation_id", "format", "status", "error",
                                                      "queued_at", "request", "manifest", "uploads"}));
    EXPECT_EQ(row["conversation_id"], "7");
    EXPECT_TRUE(row["queued_at"].is_number_integer());
    EXPECT_EQ(row["queued_at"], 1700000000123);
    EXPECT_EQ(row["status"], "failed");
    EXPECT_EQ(row["error"], "Нет подтверждения от сервера.");
    EXPECT_EQ(row["manifest"], nullptr);
    EXPECT_EQ(row["request"]["id"], 0);
    EXPECT_EQ(row["request"]["send"]["conversation_id"], "7");
    EXPECT_EQ(row["request"]["send"]["client_message_id"], kKey);
    EXPECT_FALSE(row["request"]["send"].contains("reply_to_id"));
    EXPECT_EQ(row["uploads"].dump(),
              R"([{"id":"u1","kind":"photo","file":")" + std::string(kKey) +
                  R"(/0.bin","meta":{"w":640},"done":true},{"id":"u2","kind":"media","file":")" + kKey +
                  R"(/1.bin","meta":null,"done":false},{"id":"u3","kind":"media","file":")" + kKey +
                  R"(/2.bin","meta":null,"done":false}])");

    // Through the map of a batch: a key without an entry has no uploads.
    UploadsByKey by_key{{kKey, *uploads}};
    EXPECT_EQ(ok(queued_row_json(by_key, schema(), sent))["uploads"].size(), 3u);
    EXPECT_EQ(ok(queued_row_json(by_key, schema(), imported))["uploads"], Json::array());
}

TEST(QueueJson, ARequestThatDoesNotDecodeFailsTheRow) {
    Queued row{kKey,         7, OutboxFormat::Core,         OutboxStatus::Uncertain,
               std::nullopt, 1, std::string("\x0a\x05", 2), std::nullopt,
               std::nullopt};
    auto failed = queue_json(schema(), row, {});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message.starts_with("corrupt data: failed to decode Protobuf message: "))
        << failed.error().message;
    EXPECT_FALSE(failed.error().connection);
}

} // namespace
} // namespace wemb_core::chat
