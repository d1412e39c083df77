// The running queue: jobs per chat within the limit, retry, and the attachment folders it collects.

#include "base/text.hpp"
#include "sync/tests/support/outbox.hpp"

#include <fstream>

namespace wemb_sync::send {
namespace {

using namespace testing;
namespace outbox = wemb_store::outbox;
namespace fs = std::filesystem;

// Holds every upload until released.
class GateUploader : public Uploader {
public:
    std::atomic<int> calls{0};
    void open() { open_.publish(true); }
    asio::awaitable<UploadResult> upload(UploadJob) override {
        ++calls;
        auto opened = open_.subscribe();
        while (!opened.get())
            if (!co_await opened.changed())
                break;
        co_return UploadResult{};
    }

private:
    wemb_runtime::Watch<bool> open_{false};
};

Outgoing with_upload(std::int64_t chat, const std::string &k) {
    return outgoing_of(text_send(chat, k), {upload_of("u-" + k, k + "/a.bin")});
}

void touch(const fs::path &p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

TEST(OutboxActor, ThreeJobsAtOnceAndOneChatInOrder) {
    Harness h;
    h.run([](Harness &h) -> asio::awaitable<void> {
        std::atomic<int> id{0};
        auto gate = std::make_shared<GateUploader>();
        auto box = co_await h.start_outbox(gate);
        CO_ASSERT(box);
        // Offline: queued entries wait.
        {
            auto answer = co_await box->send(with_upload(1, key(1)));
            CO_ASSERT(answer);
        }
        {
            auto answer = co_await box->send(with_upload(2, key(2)));
            CO_ASSERT(answer);
        }
        {
            auto answer = co_await box->send(with_upload(3, key(3)));
            CO_ASSERT(answer);
        }
        {
            auto answer = co_await box->send(with_upload(4, key(4)));
            CO_ASSERT(answer);
        }
        {
            auto answer = co_await box->send(outgoing_of(text_send(1, key(5))));
            CO_ASSERT(answer);
        }
        co_await quiet();
        EXPECT_EQ(gate->calls, 0);
        {
            Handler responder1 = [&](const v1::ClientFrame &f) { return ack_send(f, ++id); };
            auto answer = co_await h.connect({}, std::move(responder1));
            CO_ASSERT(answer);
        }
        auto sending = [](const std::vector<outbox::Queued> &rows) {
            int n = 0;
            for (auto &r : rows)
                n += r.status == outbox::OutboxStatus::Sending;
            return n;
        };
        {
            auto answer = co_await h.until_queued([&](auto &rows) { return sending(rows) == 3; });
            EXPECT_TRUE(answer);
        }
        co_await quiet();
        auto rows = h.queued();
        EXPECT_EQ(sending(rows), 3);
        for (auto &r : rows)
            EXPECT_EQ(r.status == outbox::OutboxStatus::Sending, r.conversation_id <= 3 && r.key != key(5))
                << r.key;
        gate->open();
        {
            auto answer = co_await h.until_queued([](auto &rows) { return rows.empty(); });
            EXPECT_TRUE(answer);
        }
        auto reqs = h.requests();
        CO_ASSERT(reqs.size() == 5);
        std::vector<std::string> chat1;
        for (auto &r : reqs)
            if (r.send().conversation_id() == 1)
                chat1.push_back(r.send().client_message_id());
        EXPECT_EQ(chat1, (std::vector<std::string>{key(1), key(5)}));
    });
}

TEST(OutboxActor, FailedEntriesWaitForRetryAndDoNotHoldTheChat) {
    Harness h;
    h.run([](Harness &h) -> asio::awaitable<void> {
        std::atomic<bool> refuse_first{true};
        {
            Handler responder2 = [&](const v1::ClientFrame &f) -> std::optional<v1::Response> {
                if (f.send().client_message_id() == key(1) && refuse_first)
                    return refuse(400, "нельзя");
                return ack_send(f, 10);
            };
            auto answer = co_await h.connect({}, std::move(responder2));
            CO_ASSERT(answer);
        }
        auto box = co_await h.start_outbox();
        CO_ASSERT(box);
        {
            auto answer = co_await box->send(outgoing_of(text_send(1, key(1))));
            CO_ASSERT(answer);
        }
        {
            auto answer = co_await box->send(outgoing_of(text_send(1, key(2))));
            CO_ASSERT(answer);
        }
        {
            auto answer = co_await h.until_queued([](auto &rows) {
                return rows.size() == 1 && rows[0].status == outbox::OutboxStatus::Failed;
            });
            EXPECT_TRUE(answer);
        }
        EXPECT_EQ(h.queued()[0].key, key(1));
        EXPECT_EQ(h.queued()[0].error, std::string("нельзя"));
        refuse_first = false;
        {
            auto answer = co_await box->retry(key(1));
            CO_ASSERT(answer);
        }
        {
            auto answer = co_await h.until_queued([](auto &rows) { return rows.empty(); });
            EXPECT_TRUE(answer);
        }
    });
}

// A send on which the server closes the link every time is failed after a few links, so one entry
// never keeps the chat offline; the user can still retry it.
TEST(OutboxActor, ASendTheServerAnswersByClosingTheLinkFailsAfterAFewLinks) {
    Harness h;
    const Op op = text_send(1, key(1));
    const auto who = *identify(op);
    ASSERT_TRUE(h.db.write(
        [&](wemb_store::Connection &c) { return admit(c, who, outgoing_of(op), 5, now_millis()); }));
    v1::ServerFrame ready;
    ready.mutable_ready()->set_user_id(42);
    auto links = std::make_shared<wemb_net::testing::LinkLoop>(
        h.server, ready, [](const v1::ClientFrame &f) -> std::optional<v1::Response> {
            if (f.has_send())
                return std::nullopt;
            return v1::Response{};
        });
    h.run([&](Harness &h) -> asio::awaitable<void> {
        (void)wemb_runtime::spawn(co_await asio::this_coro::executor,
                                  wemb_net::testing::LinkLoop::serve(links));
        auto box = co_await h.start_outbox();
        CO_ASSERT(box);
        h.client().start();
        const bool failed = co_await h.until_queued(
            [](const auto &rows) {
                return rows.size() == 1 && rows[0].status == outbox::OutboxStatus::Failed;
            },
            10s);
        EXPECT_TRUE(failed) << "still " << (h.queued().empty() ? "gone" : "waiting") << " after "
                            << links->opened() << " links";
        EXPECT_EQ(links->refused(), 3);
        if (failed) {
            EXPECT_EQ(h.queued()[0].error, std::string(kLinkRefusedText));
        }
        links->stop();
    });
}

// A step reads the queue of the chats it touches: an entry that cannot be read holds its own chat only,
// where a read of the whole queue kept the outbox from starting or from sending anything.
TEST(OutboxActor, AnEntryThatCannotBeReadHoldsOnlyItsOwnChat) {
    Harness h;
    const Op broken = text_send(2, key(2));
    ASSERT_TRUE(h.db.write([&](wemb_store::Connection &c) -> wemb_store::Result<void> {
        WEMB_TRY(admit(c, *identify(broken), outgoing_of(broken), 10, now_millis()));
        WEMB_CHECK(c.execute_batch("PRAGMA ignore_check_constraints = ON"));
        WEMB_CHECK(c.execute_batch("UPDATE outbox SET status = 'sent'"));
        return c.execute_batch("PRAGMA ignore_check_constraints = OFF");
    }));
    h.run([](Harness &h) -> asio::awaitable<void> {
        auto box = co_await h.start_outbox();
        CO_ASSERT(box);
        {
            Handler acks = [](const v1::ClientFrame &f) { return ack_send(f, 7); };
            auto server = co_await h.connect({}, std::move(acks));
            CO_ASSERT(server);
        }
        {
            auto answer = co_await box->send(outgoing_of(text_send(1, key(1))));
            CO_ASSERT(answer);
        }
        auto left = [&] {
            auto keys =
                h.db.read([](wemb_store::Connection &c) -> wemb_store::Result<std::vector<std::string>> {
                    auto stmt = WEMB_TRY(c.prepare("SELECT key FROM outbox ORDER BY key"));
                    std::vector<std::string> out;
                    while (WEMB_TRY(stmt.step()))
                        out.push_back(WEMB_TRY(stmt.text(0)));
                    return out;
                });
            return keys ? *keys : std::vector<std::string>{"unreadable"};
        };
        EXPECT_TRUE(co_await eventually([&] { return left() == std::vector<std::string>{key(2)}; }));
        std::vector<std::string> sent;
        for (const auto &r : h.requests())
            if (r.has_send())
                sent.push_back(r.send().client_message_id());
        EXPECT_EQ(sent, std::vector<std::string>{key(1)});
    });
}

TEST(OutboxFolders, StartUpCleanUpKeepsWhatRowsName) {
    Harness h;
    // A key with letters, so that its upper-case twin is another name.
    const std::string kept = key(0xab);
    const auto root = h.outbox_config.folder;
    touch(root / ".hidden" / "f");
    touch(root / key(2) / "sub" / "b.bin");
    const std::string upper = wemb_base::ascii_upper(kept);
    touch(root / upper / "c.bin");
    touch(root / "stray.txt");
    h.run([&](Harness &h) -> asio::awaitable<void> {
        auto box = co_await h.start_outbox();
        CO_ASSERT(box);
        // Its folder is written before the entry, and the entry keeps it.
        touch(root / kept / "a.bin");
        {
            auto answer = co_await box->send(with_upload(1, kept));
            CO_ASSERT(answer);
        }
        co_return;
    });
    Harness later(h.dir());
    later.outbox_config = h.outbox_config;
    later.run([&](Harness &later) -> asio::awaitable<void> {
        auto box = co_await later.start_outbox();
        CO_ASSERT(box);
        EXPECT_TRUE(fs::exists(root / ".hidden" / "f"));
        EXPECT_TRUE(fs::exists(root / kept / "a.bin"));
        EXPECT_FALSE(fs::exists(root / key(2)));
        EXPECT_FALSE(fs::exists(root / upper));
        EXPECT_TRUE(fs::exists(root / "stray.txt"));
    });
    // A missing folder is no failure.
    Harness bare;
    bare.run([](Harness &bare) -> asio::awaitable<void> {
        {
            auto answer = co_await bare.start_outbox();
            EXPECT_TRUE(answer);
        }
    });
}

TEST(OutboxFolders, AnEntryThatLeavesTakesOnlyItsOwnFolder) {
    // One pool thread removes the folders in the order their entries left: once the last one is gone,
    // the removals before it have run.
    Harness h({}, 1);
    const auto root = h.outbox_config.folder;
    touch(h.dir() / "outside" / "keep.txt");
    h.run([&](Harness &h) -> asio::awaitable<void> {
        auto box = co_await h.start_outbox();
        CO_ASSERT(box);
        // The attachments are written after the start-up clean-up, as the core writes them.
        touch(root / key(1) / "a.bin");
        touch(root / key(2) / "a.bin");
        {
            auto answer = co_await box->send(with_upload(1, key(1)));
            CO_ASSERT(answer);
        }
        {
            auto answer = co_await box->send(with_upload(2, key(2)));
            CO_ASSERT(answer);
        }
        // A row whose folder value is not one plain name must never reach outside.
        outbox::Queued odd;
        odd.key = key(3);
        odd.conversation_id = 3;
        odd.status = outbox::OutboxStatus::Failed;
        odd.queued_at = 1;
        odd.files = "../outside";
        odd.request = wemb_proto::encode(text_send(3, key(3)));
        CO_ASSERT(h.db.write([&](wemb_store::Connection &c) { return outbox::enqueue(c, odd); }));
        // Changed in place: kept.
        {
            auto answer = co_await box->retry(key(2));
            CO_ASSERT(answer);
        }
        h.db.write([&](wemb_store::Connection &c) {
            return outbox::set_status(c, key(2), outbox::OutboxStatus::Failed, std::string("x"));
        });
        {
            auto answer = co_await box->remove(key(3));
            CO_ASSERT(answer);
        }
        {
            auto answer = co_await box->remove(key(1));
            CO_ASSERT(answer);
        }
        EXPECT_TRUE(co_await eventually([&] { return !fs::exists(root / key(1)); }));
        EXPECT_TRUE(fs::exists(root / key(2) / "a.bin"));
        EXPECT_TRUE(fs::exists(h.dir() / "outside" / "keep.txt"));
    });
}

} // namespace
} // namespace wemb_sync::send
