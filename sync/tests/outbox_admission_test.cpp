// Admission into the send queue: the checks of a record, the write with its limit and ordering, and
// the handle's answers through a running actor.

#include "sync/tests/support/outbox.hpp"

#include "sync/send_admission.hpp"

namespace wemb_sync::send {
namespace {

using namespace testing;
namespace outbox = wemb_store::outbox;

// The keys go in as given, one item per key and in that order, so a caller can pass a short list,
// a long one or one with repeats.
Op album(std::int64_t chat, std::vector<std::string> keys) {
    Op op;
    op.mutable_send_album()->set_conversation_id(chat);
    for (auto &k : keys)
        op.mutable_send_album()->add_items()->set_client_message_id(k);
    return op;
}

// Gives item i the message id i + 1 and key(i + 1), so no key repeats. With n = 0 the op still
// counts as a forward, with its chat set and no items, which is what the lower limit needs.
Op forward(std::int64_t chat, int n) {
    Op op;
    op.mutable_forward_messages()->set_conversation_id(chat);
    for (int i = 0; i < n; ++i) {
        auto *item = op.mutable_forward_messages()->add_items();
        item->set_message_id(i + 1);
        item->set_client_message_id(key(i + 1));
    }
    return op;
}

// Distinct keys from key(100) up. They must not repeat, or an album of 11 could be refused for its
// keys and not for its count.
std::vector<std::string> keys(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(key(100 + i));
    return out;
}

TEST(OutboxIdentify, TableOfRecords) {
    const std::string bad_count = "Слишком много или слишком мало сообщений сразу.";
    const std::string bad_key = "Некорректный ключ сообщения.";
    Op ping;
    // Touching the mutable accessor is enough to select the op; no field needs a value.
    ping.mutable_ping();
    // An empty refusal means the record is accepted; otherwise the error text must match exactly.
    // The braces and non-ASCII rows are still 36 bytes long, so a check of length alone would let
    // them through. The last two rows fix the order of checks: a record with both a bad key and
    // chat 0 is refused for its key.
    struct Case {
        const char *name;
        Op op;
        std::optional<std::string> refusal;
    } cases[] = {
        {"send", text_send(5, key(1)), std::nullopt},
        {"upper-case key", text_send(5, "ABCDEF01-0000-4000-8000-0000000000AB"), std::nullopt},
        {"other op", ping, "Это действие не отправляется через очередь."},
        {"album of 1", album(5, keys(1)), bad_count},
        {"album of 2", album(5, keys(2)), std::nullopt},
        {"album of 10", album(5, keys(10)), std::nullopt},
        {"album of 11", album(5, keys(11)), bad_count},
        {"forward of 0", forward(5, 0), bad_count},
        {"forward of 1", forward(5, 1), std::nullopt},
        {"forward of 100", forward(5, 100), std::nullopt},
        {"forward of 101", forward(5, 101), bad_count},
        {"braces", text_send(5, "{" + key(1).substr(1, 34) + "}"), bad_key},
        {"35 chars", text_send(5, key(1).substr(0, 35)), bad_key},
        {"37 chars", text_send(5, key(1) + "0"), bad_key},
        {"non-ASCII", text_send(5, key(1).substr(0, 34) + "\xd0\xb9"), bad_key},
        {"repeated album key", album(5, {key(1), key(1)}), bad_key},
        {"chat 0 after keys", text_send(0, key(1)), "Некорректный чат."},
        {"bad key before chat", text_send(0, "x"), bad_key},
    };
    for (auto &c : cases) {
        auto got = identify(c.op);
        if (c.refusal) {
            ASSERT_FALSE(got) << c.name;
            EXPECT_EQ(got.error(), *c.refusal) << c.name;
        } else {
            // The accepted rows are built for chat 5, so one expected chat serves them.
            ASSERT_TRUE(got) << c.name << ": " << got.error();
            EXPECT_EQ(got->chat, 5) << c.name;
        }
    }
    // An entry with several items goes by the key of its first one: for key(7) and key(8) that is
    // key(7).
    EXPECT_EQ(identify(album(5, {key(7), key(8)}))->key, key(7));
}

// Paths are relative to the folder that holds the entries' folders, with either slash. The path
// must name something below the entry's folder, so the bare key fails with or without a slash
// after it. In k/a/../../b the first step back returns to k and the second leaves it, so b lies
// outside.
TEST(OutboxInside, PathsOfAnEntrysFolder) {
    const std::string k = key(1);
    struct Case {
        std::string path;
        bool inside;
    } cases[] = {
        {k + "\\photo.txt", true}, {k + "/sub/a.bin", true},    {k + "//a.bin", true},
        {k + "/./a.bin", true},    {k + "/a/", true},           {k, false},
        {k + "/", false},          {key(2) + "/a.bin", false},  {"../" + k + "/a", false},
        {k + "/../x", false},      {"C:\\" + k + "\\a", false}, {"/" + k + "/a", false},
        {"\\" + k + "\\a", false}, {"./" + k + "/a", false},    {k + "/a/../../b", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(inside(k, c.path), c.inside) << c.path;
}

TEST(OutboxClock, BeforeTheEpochIsZero) {
    // Five seconds before the epoch gives 0, not -5000, so a badly set clock yields no negative
    // time.
    EXPECT_EQ(to_millis(std::chrono::system_clock::time_point(-std::chrono::seconds(5))), 0);
    EXPECT_EQ(to_millis(std::chrono::system_clock::time_point(std::chrono::milliseconds(1234))), 1234);
    // Guards the unit: a reading in seconds would be about a thousand times too small to pass.
    EXPECT_GT(now_millis(), 1600000000000);
}

TEST(OutboxAdmission, LimitOrderingAndRows) {
    Harness h;
    // Identifies the op and admits it inside one database write, with a limit of 5 and a time
    // chosen by the test. The op must be one that identify accepts, since its result is used
    // unchecked. The outer result tells whether the write worked, the value inside whether the
    // queue took the entry.
    auto admit_at = [&](const Op &op, std::vector<outbox::Upload> uploads, std::int64_t now) {
        Outgoing out{op, std::move(uploads), std::nullopt, std::nullopt};
        auto who = *identify(op);
        return h.db.write([&](wemb_store::Connection &c) { return admit(c, who, out, 5, now); });
    };
    // Same millisecond, then a clock set back: each sorts after the last.
    ASSERT_TRUE(*admit_at(text_send(1, key(1)), {}, 1000));
    ASSERT_TRUE(*admit_at(text_send(1, key(2)), {}, 1000));
    // This entry is for another chat and still sorts after the first two: the order runs across
    // the whole queue.
    ASSERT_TRUE(*admit_at(text_send(2, key(3)), {}, 10));
    outbox::Upload up{"u1", outbox::UploadKind::Photo, key(4) + "/photo.jpg", std::nullopt, false};
    ASSERT_TRUE(*admit_at(text_send(2, key(4)), {up}, 5000));
    auto rows = h.queued();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].queued_at, 1000);
    // A time not later than the last row's becomes that row's time plus one: the second 1000 turns
    // into 1001 and the 10 into 1002. The 5000 is already later and stays.
    EXPECT_EQ(rows[1].queued_at, 1001);
    EXPECT_EQ(rows[2].queued_at, 1002);
    EXPECT_EQ(rows[3].queued_at, 5000);
    // Only an entry with uploads gets a folder, and the folder is named by its key.
    EXPECT_EQ(rows[0].files, std::nullopt);
    EXPECT_EQ(rows[3].files, key(4));
    // A row starts as Uncertain, before any attempt to send it.
    EXPECT_EQ(rows[0].status, outbox::OutboxStatus::Uncertain);
    EXPECT_EQ(rows[0].format, outbox::OutboxFormat::Core);
    // The row holds the encoded op with its request id still 0.
    auto frame = wemb_proto::decode<Op>(std::string_view(*rows[0].request));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->id(), 0u);
    EXPECT_TRUE(wemb_proto::equal(*frame, text_send(1, key(1))));
    auto ups = h.db.read([&](wemb_store::Connection &c) { return outbox::uploads(c, key(4)); });
    EXPECT_EQ(*ups, std::vector<outbox::Upload>{up});
    EXPECT_TRUE(h.db.read([&](wemb_store::Connection &c) { return outbox::uploads(c, key(1)); })->empty());

    // A failed row counts toward the limit; a repeated key is accepted even when full.
    ASSERT_TRUE(*admit_at(text_send(3, key(5)), {}, 6000));
    h.db.write([&](wemb_store::Connection &c) {
        return outbox::set_status(c, key(5), outbox::OutboxStatus::Failed, std::string("no"));
    });
    // Five rows are stored, one of them Failed, so key(6) finds no room. That is a false inside a
    // write that worked, not a database error.
    EXPECT_FALSE(*admit_at(text_send(3, key(6)), {}, 7000));
    // The same key with another text is answered as accepted but adds no row, so the count below
    // stays at 5.
    EXPECT_TRUE(*admit_at(text_send(3, key(5), "other"), {}, 7000));
    EXPECT_EQ(h.queued().size(), 5u);
}

// Nothing connects to a server here, so accepted entries stay queued and can be counted.
TEST(OutboxAdmission, HandleAnswersThroughTheActor) {
    Harness h;
    h.run([](Harness &h) -> asio::awaitable<void> {
        auto box = co_await h.start_outbox();
        // The ASSERT macros of GoogleTest leave with a plain return, which a coroutine does not
        // allow; CO_ASSERT takes their place in coroutine bodies.
        CO_ASSERT(box);
        auto first = outgoing_of(text_send(1, key(1)), {}, std::string("{}"));
        auto ok = co_await box->send(std::move(first));
        CO_ASSERT(ok);
        EXPECT_EQ(*ok, key(1));
        // The entry is key(2) but its file lies in the folder of key(1), and the refusal names the
        // offending path.
        auto misplaced = outgoing_of(text_send(1, key(2)), {upload_of("u", key(1) + "/a.bin")});
        auto bad = co_await box->send(std::move(misplaced));
        CO_ASSERT(!bad);
        EXPECT_EQ(bad.error().text(),
                  "Вложение " + key(1) + "/a.bin должно лежать в папке своего сообщения.");
        // Here the path is right and only the upload id is empty, which is refused as well.
        auto unnamed = outgoing_of(text_send(1, key(2)), {upload_of("", key(2) + "/a.bin")});
        auto empty_id = co_await box->send(std::move(unnamed));
        EXPECT_TRUE(!empty_id && empty_id.error().is<OutboxError::Rejected>());
        // key(1) is already queued, so these four bring the queue to its five entries and the next
        // send is refused.
        for (int i = 2; i <= 5; ++i) {
            auto answer = co_await box->send(outgoing_of(text_send(1, key(i))));
            CO_ASSERT(answer);
        }
        auto full = co_await box->send(outgoing_of(text_send(1, key(6))));
        CO_ASSERT(!full);
        EXPECT_EQ(full.error().text(),
                  std::string("В очереди уже пять сообщений. Отправьте или уберите одно из них."));
        EXPECT_EQ(h.queued().front().manifest, std::string("{}"));
        {
            // Retrying or removing a key that is not queued succeeds, so a caller need not care
            // whether the entry has gone meanwhile.
            auto answer = co_await box->retry(key(99));
            EXPECT_TRUE(answer);
        }
        {
            auto answer = co_await box->remove(key(99));
            EXPECT_TRUE(answer);
        }
        {
            auto answer = co_await box->remove(key(5));
            EXPECT_TRUE(answer);
        }
        // Five entries less key(5); the removal of the unknown key changed nothing.
        EXPECT_EQ(h.queued().size(), 4u);
    });
}

} // namespace
} // namespace wemb_sync::send
