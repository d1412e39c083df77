// Delivery of one entry over the scripted server: settlement by the answer, uploads and their resume,
// and the forward sent item by item.

#include "sync/tests/support/outbox.hpp"

#include "store/messages.hpp"
#include "sync/send_delivery.hpp"

namespace wemb_sync::send {
namespace {

using namespace testing;
namespace outbox = wemb_store::outbox;
using wemb_net::error::RequestError;

// Album for chat 1 with keys from key(10) up and no upload ids; a test that needs upload slots
// sets them itself.
Op album_op(int items) {
    Op op;
    op.mutable_send_album()->set_conversation_id(1);
    for (int i = 0; i < items; ++i)
        op.mutable_send_album()->add_items()->set_client_message_id(key(10 + i));
    return op;
}

TEST(OutboxTimeout, ByKindAndSize) {
    OutboxConfig c; // the chat core's values
    Op photo = text_send(1, key(1));
    photo.mutable_send()->set_photo_upload_id("p");
    Op file = text_send(1, key(1));
    // An empty file is enough: its presence, not its content, selects the longer timeout.
    file.mutable_send()->mutable_file();
    Op fwd;
    fwd.mutable_forward_messages();
    EXPECT_EQ(c.timeout(text_send(1, key(1))), 45s);
    EXPECT_EQ(c.timeout(photo), 90s);
    EXPECT_EQ(c.timeout(file), 90s);
    // The album values fit 60 s plus 30 s per item: 2 items give 120 s, 3 give 150 s and 10 give
    // 360 s.
    EXPECT_EQ(c.timeout(album_op(2)), 120s);
    EXPECT_EQ(c.timeout(album_op(3)), 150s);
    EXPECT_EQ(c.timeout(album_op(10)), 360s);
    EXPECT_EQ(c.timeout(fwd), 45s);
}

// place_file looks for the slot that waits for this upload id, puts the file there and clears the
// id. Its result tells whether a slot was found.
TEST(OutboxPlaceFile, SlotsByUploadId) {
    v1::MediaFile f;
    f.set_object("obj");
    Op send = text_send(1, key(1));
    send.mutable_send()->set_photo_upload_id("AbC");
    // An id that matches no slot gives false. The next call differs from the stored id only in
    // letter case and does match.
    EXPECT_FALSE(place_file(send, "abd", f));
    EXPECT_TRUE(place_file(send, "aBc", f));
    EXPECT_FALSE(send.send().has_photo_upload_id());
    EXPECT_EQ(send.send().file().object(), std::string("obj"));

    Op album = album_op(2);
    album.mutable_send_album()->mutable_items(0)->set_media_upload_id("u");
    album.mutable_send_album()->mutable_items(1)->set_media_upload_id("u");
    // Both items wait for the same id, yet one call fills only the first; the second keeps its id
    // and has no file.
    EXPECT_TRUE(place_file(album, "U", f));
    EXPECT_TRUE(album.send_album().items(0).has_file());
    EXPECT_FALSE(album.send_album().items(1).has_file());
    EXPECT_TRUE(album.send_album().items(1).has_media_upload_id());
    Op fwd;
    fwd.mutable_forward_messages();
    // A forward has no upload slots, so there is nowhere to put a file.
    EXPECT_FALSE(place_file(fwd, "u", f));
}

// sent checks that the answer carries the result kind of the op and at least one message, and
// returns those messages. Anything else is BadResponse, so an entry is not settled by an answer
// that proves nothing about it.
TEST(OutboxSent, OnlyAResultOfItsOwnKindSettles) {
    Op fwd;
    fwd.mutable_forward_messages();
    v1::Response send_ok;
    *send_ok.mutable_send()->mutable_message() = message_for(1, 7, key(1));
    v1::Response send_empty;
    // Selects the send result without a message, unlike the response further down that has no
    // result at all.
    send_empty.mutable_send();
    v1::Response album_one;
    *album_one.mutable_send_album()->add_messages() = message_for(1, 8, key(10));
    v1::Response album_none;
    album_none.mutable_send_album();
    v1::Response fwd_one;
    *fwd_one.mutable_forward_messages()->add_messages() = message_for(1, 9, key(1));
    v1::Response nothing;
    // The album of two answered with a single message counts as sent: the number of messages need
    // not match the number of items.
    struct Case {
        const char *name;
        Op op;
        std::optional<v1::Response> answer;
        int messages; // -1: BadResponse
    } cases[] = {
        {"send", text_send(1, key(1)), send_ok, 1},
        {"send without message", text_send(1, key(1)), send_empty, -1},
        {"no response", text_send(1, key(1)), std::nullopt, -1},
        {"no result", text_send(1, key(1)), nothing, -1},
        {"send answered as album", text_send(1, key(1)), album_one, -1},
        {"album", album_op(2), album_one, 1},
        {"album with no messages", album_op(2), album_none, -1},
        {"album answered as send", album_op(2), send_ok, -1},
        {"forward", fwd, fwd_one, 1},
        {"forward answered as album", fwd, album_one, -1},
    };
    for (auto &c : cases) {
        auto got = sent(c.op, c.answer);
        if (c.messages < 0) {
            ASSERT_FALSE(got) << c.name;
            EXPECT_TRUE(got.error().is<RequestError::BadResponse>()) << c.name;
        } else {
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(static_cast<int>(got->size()), c.messages) << c.name;
        }
    }
}

// Admits a text send for chat 1 and returns its row.
outbox::Queued queue_one(Harness &h, const std::string &k, std::vector<outbox::Upload> uploads = {},
                         Op op = {}) {
    // Without an op of its own the caller gets a plain text send. A caller that passes one must
    // give its first key as k, because the row is read back by k.
    if (op.op_case() == Op::OP_NOT_SET)
        op = text_send(1, k);
    Outgoing out{op, std::move(uploads), std::nullopt, std::nullopt};
    auto who = *identify(op);
    // Uses the real clock and a limit of 5, so a test that queues many entries has to clear them
    // as it goes.
    EXPECT_TRUE(h.db.write([&](wemb_store::Connection &c) { return admit(c, who, out, 5, now_millis()); }));
    auto row = h.db.read([&](wemb_store::Connection &c) { return outbox::get(c, k); });
    // A failed read or a missing row gives an empty entry, not a dereference of nothing.
    return row && *row ? **row : outbox::Queued{};
}

// Codes 1, 403 and 499 are final refusals, while 0, -1 and 500 leave the outcome open, so the
// entry stays Uncertain and may be tried again. The cases sit on both edges of the range: 0
// against 1 and 499 against 500.
TEST(OutboxDeliver, RefusalsFailAndEverythingElseWaits) {
    struct Case {
        int code;
        outbox::OutboxStatus status;
        bool waits;
    } cases[] = {
        {1, outbox::OutboxStatus::Failed, false},    {403, outbox::OutboxStatus::Failed, false},
        {499, outbox::OutboxStatus::Failed, false},  {0, outbox::OutboxStatus::Uncertain, true},
        {-1, outbox::OutboxStatus::Uncertain, true}, {500, outbox::OutboxStatus::Uncertain, true},
    };
    Harness h;
    h.run([&](Harness &h) -> asio::awaitable<void> {
        int code = 0;
        {
            // Captures code by reference, so one connection serves the whole table and the loop
            // only changes the number.
            Handler responder1 = [&](const v1::ClientFrame &) { return refuse(code, "refused"); };
            auto answer = co_await h.connect({}, std::move(responder1));
            CO_ASSERT(answer);
        }
        int n = 0;
        for (auto &c : cases) {
            code = c.code;
            auto row = queue_one(h, key(++n));
            // A named local keeps the context alive until the awaited delivery has finished.
            const auto context5 = h.outbox_context();
            auto waits = co_await deliver(context5, row, {});
            CO_ASSERT(waits);
            // The result of deliver is true when the entry still waits for another attempt and
            // false when this run has finished with it, be it sent or failed.
            EXPECT_EQ(*waits, c.waits) << c.code;
            auto after = h.db.read([&](wemb_store::Connection &conn) { return outbox::get(conn, key(n)); });
            CO_ASSERT(after && *after);
            EXPECT_EQ((*after)->status, c.status) << c.code;
            // The server's text is kept on the row in both outcomes, not only for a failure.
            EXPECT_EQ((*after)->error, std::string("refused")) << c.code;
            // There are six cases and room for five rows; without this removal the sixth would not
            // be admitted.
            h.db.write([&](wemb_store::Connection &conn) { return outbox::remove(conn, key(n)); });
        }
    });
}

// One entry goes through the outcomes in turn: offline, a hollow acknowledgement, a real one, then
// the same key queued again. The order matters, since the repeat relies on the message stored by
// the real acknowledgement.
TEST(OutboxDeliver, SettlesByAnswerAndStoredState) {
    Harness h;
    h.run([](Harness &h) -> asio::awaitable<void> {
        // Offline: waits as uncertain with the connection's text.
        auto row = queue_one(h, key(1));
        const auto context6 = h.outbox_context();
        auto waits = co_await deliver(context6, row, {});
        CO_ASSERT(waits && *waits);
        EXPECT_EQ(h.queued()[0].error, std::string("Дождитесь подключения к чату."));

        // Lets the test switch the server's behaviour without a new connection; atomic because the
        // responder reads it while the test body writes it.
        std::atomic<bool> answer_empty{true};
        {
            Handler responder2 = [&](const v1::ClientFrame &f) -> std::optional<v1::Response> {
                if (answer_empty) {
                    v1::Response r;
                    // The right kind of result, but with no message in it.
                    r.mutable_send();
                    return r;
                }
                return ack_send(f, 77);
            };
            auto answer = co_await h.connect({}, std::move(responder2));
            CO_ASSERT(answer);
        }
        // An acknowledgement without its message leaves the entry waiting.
        const auto context7 = h.outbox_context();
        waits = co_await deliver(context7, row, {});
        CO_ASSERT(waits && *waits);
        EXPECT_EQ(h.queued()[0].error, std::string("Некорректный ответ сервера."));
        answer_empty = false;
        const auto context8 = h.outbox_context();
        waits = co_await deliver(context8, row, {});
        // False with an empty queue means sent: the row is gone and the message with the server's
        // id 77 is stored under its key.
        CO_ASSERT(waits && !*waits);
        EXPECT_TRUE(h.queued().empty());
        auto saved = h.db.read(
            [](wemb_store::Connection &c) { return wemb_store::messages::by_client_id(c, key(1)); });
        CO_ASSERT(saved && *saved);
        EXPECT_EQ((*saved)->id(), 77);

        // A message already stored under the key: deleted without a request.
        const auto before = h.requests().size();
        auto again = queue_one(h, key(1));
        const auto context9 = h.outbox_context();
        waits = co_await deliver(context9, again, {});
        CO_ASSERT(waits && !*waits);
        EXPECT_TRUE(h.queued().empty());
        // The unchanged request count shows that the stored message alone settled the entry.
        EXPECT_EQ(h.requests().size(), before);

        // An unreadable request fails; a pending upload without uploader fails.
        auto broken = queue_one(h, key(2));
        h.db.write([&](wemb_store::Connection &c) { return outbox::replace_request(c, key(2), "\xff\xff"); });
        // The stored row and the copy passed to deliver are both spoiled, so the request is
        // unreadable whichever of them is used.
        broken.request = "\xff\xff";
        const auto context10 = h.outbox_context();
        waits = co_await deliver(context10, broken, {});
        CO_ASSERT(waits && !*waits);
        // The entry is finished but its row stays, carrying the reason. That is why the next
        // entry's error is found at index 1.
        EXPECT_EQ(h.queued()[0].error, std::string("Не удалось прочитать сохранённое сообщение."));
        auto with_upload = queue_one(h, key(3), {upload_of("u", key(3) + "/a", outbox::UploadKind::Photo)});
        const auto context11 = h.outbox_context();
        waits = co_await deliver(context11, with_upload, {});
        CO_ASSERT(waits && !*waits);
        EXPECT_EQ(h.queued()[1].error, std::string("Вложения здесь недоступны."));
        // Both failures were decided locally: no request has gone out since the count was taken.
        EXPECT_EQ(h.requests().size(), before);
    });
}

TEST(OutboxDeliver, UploadsResumeAfterTheLastFinishedOne) {
    Harness h;
    h.run([](Harness &h) -> asio::awaitable<void> {
        {
            Handler responder3 = [](const v1::ClientFrame &f) { return ack_send(f, 5); };
            auto answer = co_await h.connect({}, std::move(responder3));
            CO_ASSERT(answer);
        }
        // Shared by both runs, so its list of ids shows the uploads tried over the whole test.
        auto uploader = std::make_shared<FakeUploader>();
        // Counts down the failures left for the second upload: the first try sees 1 and fails, the
        // next sees 0 and succeeds.
        int fail_second = 1;
        uploader->answer = [&](const UploadJob &job) -> UploadResult {
            if (job.id == "PHOTO") {
                v1::MediaFile f;
                f.set_object("stored-photo");
                return f;
            }
            // A retryable error keeps the entry waiting; it does not fail it.
            if (fail_second-- > 0)
                return std::unexpected(UploadError::retry("сеть"));
            // Success without a file: the upload is finished and there is nothing to place in the
            // request.
            return std::nullopt;
        };
        Op op = text_send(1, key(1));
        // The slot says photo and the upload PHOTO, so the run also depends on ids matching
        // without regard to case.
        op.mutable_send()->set_photo_upload_id("photo");
        op.mutable_send()->set_media_upload_id("MEDIA");
        auto row =
            queue_one(h, key(1),
                      {upload_of("PHOTO", key(1) + "/p.jpg", outbox::UploadKind::Photo),
                       upload_of("MEDIA", key(1) + "/m.bin", outbox::UploadKind::Media, std::string("{}"))},
                      op);
        const auto context12 = h.outbox_context(uploader);
        auto waits = co_await deliver(context12, row, {});
        CO_ASSERT(waits && *waits);
        EXPECT_EQ(h.queued()[0].error, std::string("сеть"));
        EXPECT_EQ(h.queued()[0].status, outbox::OutboxStatus::Uncertain);
        auto ups = h.db.read([](wemb_store::Connection &c) { return outbox::uploads(c, key(1)); });
        CO_ASSERT(ups && ups->size() == 2);
        // Each upload has its own done mark in the database, so the photo stays finished although
        // the media upload failed. No request goes out while one upload is still pending.
        EXPECT_TRUE((*ups)[0].done);
        EXPECT_FALSE((*ups)[1].done);
        EXPECT_TRUE(h.requests().empty());

        // The second run skips the finished upload and sends the stored request with the file.
        auto stored = h.queued()[0];
        const auto context13 = h.outbox_context(uploader);
        waits = co_await deliver(context13, stored, {});
        CO_ASSERT(waits && !*waits);
        // PHOTO and the first MEDIA belong to the first run, the last MEDIA to the second.
        EXPECT_EQ(uploader->ids, (std::vector<std::string>{"PHOTO", "MEDIA", "MEDIA"}));
        auto reqs = h.requests();
        CO_ASSERT(reqs.size() == 1);
        // The second run did not upload the photo, so this file can only come from the request
        // that the first run had saved.
        EXPECT_EQ(reqs[0].send().file().object(), std::string("stored-photo"));
        EXPECT_FALSE(reqs[0].send().has_photo_upload_id());
        EXPECT_FALSE(reqs[0].send().has_media_upload_id()); // cleared together with the photo slot
        EXPECT_TRUE(h.queued().empty());
    });
}

TEST(OutboxDeliver, ForwardGoesItemByItemWithoutSelection) {
    Harness h;
    h.run([](Harness &h) -> asio::awaitable<void> {
        {
            Handler responder4 = [](const v1::ClientFrame &f) -> std::optional<v1::Response> {
                // The third of five items is refused with a code from the final range; the others
                // would be acknowledged.
                if (f.send().forward_message_id() == 3)
                    return refuse(404, "нет сообщения");
                return ack_send(f, 100 + f.send().forward_message_id());
            };
            auto answer = co_await h.connect({}, std::move(responder4));
            CO_ASSERT(answer);
        }
        Op fwd;
        fwd.mutable_forward_messages()->set_conversation_id(1);
        for (int i = 1; i <= 5; ++i) {
            auto *item = fwd.mutable_forward_messages()->add_items();
            item->set_message_id(i);
            item->set_client_message_id(key(i));
        }
        // The entry goes by the key of the first item, hence key(1).
        auto row = queue_one(h, key(1), {}, fwd);
        // With only this feature listed, the forward is split into single sends.
        const Features features{std::string("events")};
        const auto context14 = h.outbox_context();
        auto waits = co_await deliver(context14, row, features);
        CO_ASSERT(waits && !*waits);
        auto reqs = h.requests();
        // Items 1 and 2 are acknowledged and item 3 is refused; the refusal ends the run, so items
        // 4 and 5 are not requested.
        CO_ASSERT(reqs.size() == 3);
        for (int i = 0; i < 3; ++i) {
            // Each item travels as an ordinary send with the id of the message to forward, its own
            // key and an empty text.
            EXPECT_TRUE(reqs[i].has_send());
            EXPECT_EQ(reqs[i].send().forward_message_id(), i + 1);
            EXPECT_EQ(reqs[i].send().client_message_id(), key(i + 1));
            EXPECT_EQ(reqs[i].send().text(), std::string(""));
        }
        // One refused item fails the whole entry, and the item's text becomes the entry's error.
        EXPECT_EQ(h.queued()[0].status, outbox::OutboxStatus::Failed);
        EXPECT_EQ(h.queued()[0].error, std::string("нет сообщения"));
        auto saved = h.db.read(
            [](wemb_store::Connection &c) { return wemb_store::messages::by_client_id(c, key(2)); });
        // The lookup works but finds nothing: item 2 was acknowledged, yet its message is not
        // stored when a later item is refused.
        EXPECT_TRUE(saved && !*saved);
    });
}

} // namespace
} // namespace wemb_sync::send
