// The facade's operations over the demo server: the demo entry, the results it keeps, refresh and
// older pages, queue edits, reveal, the demo's media, and a part of the core that ends by itself.
#include "chat-core/core.hpp"
#include "chat-core/tests/support/demo_core.hpp"
#include "chat-core/tests/support/support.hpp"

#include "demo/tests/hostile/server.hpp"
#include "net/tests/scripted_server.hpp"
#include "store/chats.hpp"
#include "store/messages.hpp"
#include "store/outbox.hpp"
#include "sync/sync_error.hpp"

#include <atomic>
#include <fstream>

namespace wemb_core::chat {
namespace {

using namespace testing;

std::string op_frame(const std::function<void(v1::ClientFrame &)> &fill) {
    v1::ClientFrame f;
    fill(f);
    return wemb_proto::encode(f);
}

v1::ServerFrame answer_of(const std::string &bytes) {
    auto frame = wemb_proto::decode<v1::ServerFrame>(bytes);
    EXPECT_TRUE(frame);
    return frame ? *frame : v1::ServerFrame{};
}

// A demo core entered the way the desktop would enter one, started and connected.
class DemoCore : public ::testing::Test {
protected:
    void SetUp() override { open("полный"); }
    void TearDown() override {
        if (core) {
            EXPECT_TRUE(caller.wait(ChatCore::shutdown(std::move(*core))));
        }
    }
    void open(const std::string &scenario, wemb_net::demo::Maker maker = wemb_demo::DemoServer::maker()) {
        auto opened = caller.wait(
            ChatCore::open_mobile(config_for(dir.path(), key), observer, scenario, std::move(maker)));
        ASSERT_TRUE(opened.has_value()) << opened.error().text();
        core.emplace(std::move(*opened));
        core->start();
        ASSERT_TRUE(pull_until(caller, *core, mirror, [](Mirror &m) {
            return m.connection["state"] == "connected" && !m.connection["session"].is_null();
        }));
    }
    std::optional<v1::Conversation> stored_chat(std::int64_t id) {
        auto row = core->database().read_blocking(
            [id](wemb_store::Connection &c) { return wemb_store::chats::get(c, id); });
        EXPECT_TRUE(row.has_value());
        return row && *row ? std::optional<v1::Conversation>(**row) : std::nullopt;
    }

    TempDir dir;
    wemb_store::Key key = *wemb_store::Key::generate();
    Caller caller;
    std::shared_ptr<Recorder> observer = std::make_shared<Recorder>();
    std::optional<ChatCore> core;
    Mirror mirror;
};

TEST_F(DemoCore, TheDemoEntryOpensTheChosenWorldWithAnEmptyProxySetting) {
    EXPECT_FALSE(core->proxy_setting().get()) << "the core never fills the proxy setting";
    ASSERT_TRUE(pull_until(caller, *core, mirror, [](Mirror &m) { return !m.conversations.empty(); }));
    ASSERT_TRUE(caller.wait(ChatCore::shutdown(std::move(*core))));
    core.reset();

    // "empty" selects the demo world without chats.
    TempDir other;
    auto opened = caller.wait(ChatCore::open_mobile(config_for(other.path(), key), observer, "empty",
                                                    wemb_demo::DemoServer::maker()));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    core.emplace(std::move(*opened));
    core->start();
    Mirror empty;
    ASSERT_TRUE(pull_until(caller, *core, empty, [](Mirror &m) {
        return m.connection["state"] == "connected" && !m.connection["session"].is_null();
    }));
    ASSERT_TRUE(caller.wait(core->refresh()).has_value());
    auto listed = core->database().read_blocking(
        [](wemb_store::Connection &c) { return wemb_store::chats::ChatList{false}.run(c); });
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(listed->empty());
}

TEST_F(DemoCore, AnsweredRequestsKeepWhatTheyChange) {
    ASSERT_TRUE(caller.wait(core->refresh()).has_value());
    ASSERT_TRUE(stored_chat(202));
    struct Case {
        const char *name;
        std::string frame;
        std::function<bool(const v1::Conversation &)> stored;
    } cases[] = {
        {"pin", op_frame([](auto &f) {
             f.mutable_pin()->set_conversation_id(202);
             f.mutable_pin()->set_pinned(true);
         }),
         [](const v1::Conversation &c) { return c.is_pinned(); }},
        {"mute", op_frame([](auto &f) {
             f.mutable_mute()->set_conversation_id(202);
             f.mutable_mute()->set_muted(true);
         }),
         [](const v1::Conversation &c) { return c.is_muted(); }},
        {"archive", op_frame([](auto &f) {
             f.mutable_archive()->set_conversation_id(202);
             f.mutable_archive()->set_archived(true);
         }),
         [](const v1::Conversation &c) { return c.is_archived() && !c.is_pinned(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = caller.wait(core->request(c.frame));
        ASSERT_TRUE(answer.has_value()) << answer.error().text();
        EXPECT_FALSE(answer_of(*answer).response().has_error());
        auto row = stored_chat(202);
        ASSERT_TRUE(row);
        EXPECT_TRUE(c.stored(*row)) << row->DebugString();
    }
    // Folders and spaces reach the batch from the kept results.
    auto folders = caller.wait(core->request(op_frame([](auto &f) { f.mutable_folders(); })));
    ASSERT_TRUE(folders.has_value()) << folders.error().text();
    ASSERT_TRUE(caller.wait(core->request(op_frame([](auto &f) { f.mutable_list(); }))).has_value());
    auto batch = caller.wait(core->changes());
    ASSERT_TRUE(batch.has_value());
    const auto json = Json::parse(*batch);
    EXPECT_TRUE(json["folders"].is_array());
    EXPECT_EQ(json["folders"].size(),
              static_cast<std::size_t>(answer_of(*folders).response().folders().folders_size()));
    EXPECT_TRUE(json["spaces"].is_array()) << "a list result makes the spaces present";
}

TEST_F(DemoCore, RefreshAndOlderPages) {
    core->focus(202);
    ASSERT_TRUE(caller.wait(core->refresh()).has_value());
    const auto before = observer->changes();
    ASSERT_TRUE(caller.wait(core->refresh()).has_value());
    EXPECT_GT(observer->changes(), before) << "a refresh ends with a change notice";
    ASSERT_TRUE(pull_until(caller, *core, mirror,
                           [](Mirror &m) { return m.history_chat == "202" && !m.history.empty(); }));
    // The demo chat's whole history fits in the window: the server is asked, and nothing older remains.
    auto older = caller.wait(core->older(202));
    ASSERT_TRUE(older.has_value()) << older.error().text();
    EXPECT_FALSE(*older);
    // Revealing a stored message is answered at once; one the history lacks after its oldest page.
    auto kept = caller.wait(core->reveal(202, 705));
    ASSERT_TRUE(kept.has_value()) << kept.error().text();
    EXPECT_TRUE(*kept);
    auto missing = caller.wait(core->reveal(202, 123456789));
    ASSERT_TRUE(missing.has_value()) << missing.error().text();
    EXPECT_FALSE(*missing);
}

// The whole list is asked for once by each refresh, each ready and each list request: its communities
// reach the batch from the sync engine's list, and a list just taken is not asked for again.
TEST_F(DemoCore, ARefreshAsksForTheListOnce) {
    ASSERT_TRUE(caller.wait(ChatCore::shutdown(std::move(*core))));
    core.reset();
    wemb_demo::hostile::Server server;
    const auto lists = [&] {
        const auto asked = server.asked();
        return std::count(asked.begin(), asked.end(), int(v1::ClientFrame::kList));
    };
    open("полный", server.maker());
    ASSERT_TRUE(pull_until(caller, *core, mirror, [](Mirror &m) { return !m.conversations.empty(); }));
    quiet_for(300ms);
    EXPECT_EQ(lists(), 1) << "the ready's pass and its extras";
    const auto before = lists();
    ASSERT_TRUE(caller.wait(core->refresh()).has_value());
    EXPECT_EQ(lists() - before, 1);
    auto batch = caller.wait(core->changes());
    ASSERT_TRUE(batch.has_value());
    const auto json = Json::parse(*batch);
    ASSERT_TRUE(json["spaces"].is_array()) << "the sync engine's list brings the communities";
    EXPECT_FALSE(json["spaces"].empty());
    // A list asked for through the core is not asked for again once its timer's gap has passed.
    const auto asked = lists();
    ASSERT_TRUE(caller.wait(core->request(op_frame([](auto &f) { f.mutable_list(); }))).has_value());
    quiet_for(1500ms);
    EXPECT_EQ(lists() - asked, 1);
}

// A server's list of a thousand calls under way: the core keeps the first fifty of them, in the server's
// order, and the number the server listed.
TEST_F(DemoCore, CallsUnderWayKeepTheirFirstAndTheServersCount) {
    ASSERT_TRUE(caller.wait(ChatCore::shutdown(std::move(*core))));
    core.reset();
    constexpr int kCalls = 1000;
    wemb_demo::hostile::Server server;
    server.rule(
        [](const v1::ClientFrame *request, const v1::ServerFrame &) -> std::optional<v1::ServerFrame> {
            if (!request || !request->has_call_active())
                return std::nullopt;
            v1::ServerFrame f;
            auto *active = f.mutable_response()->mutable_call_active();
            for (int i = 0; i < kCalls; ++i) {
                auto *call = active->add_calls();
                call->set_id("call-" + std::to_string(i));
                call->set_conversation_id("206");
                call->set_kind("group");
                call->set_state("active");
            }
            return f;
        });
    open("полный", server.maker());
    ASSERT_TRUE(wait_until([&] { return core->active_calls().total == std::size_t(kCalls); }))
        << core->active_calls().total << " calls counted";
    const ActiveCalls calls = core->active_calls();
    ASSERT_EQ(calls.kept.size(), ActiveCalls::kKept);
    EXPECT_EQ(calls.kept.front().id, "call-0");
    EXPECT_EQ(calls.kept.back().id, "call-49");
    EXPECT_EQ(calls.kept.back().chat, 206);
}

TEST_F(DemoCore, RetryAndRemoveOfQueuedEntries) {
    core->stop(); // offline: the entry stays queued
    // Once the connection says it is stopped, no delivery starts: the entry is admitted as "uncertain"
    // and nothing else writes it while the test does.
    ASSERT_TRUE(wait_until([&] { return core->connection_json()["state"] == "stopped"; }));
    const std::string k = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";
    auto queued = caller.wait(core->enqueue(send_frame(203, k, "в очереди"), "{}", {}));
    ASSERT_TRUE(queued.has_value()) << queued.error().text();
    auto status = [&] {
        auto row = core->database().read_blocking(
            [&](wemb_store::Connection &c) { return wemb_store::outbox::get(c, k); });
        return row && *row ? std::optional((*row)->status) : std::nullopt;
    };
    EXPECT_EQ(status(), wemb_store::outbox::OutboxStatus::Uncertain);
    // A retry of an entry that did not fail changes nothing; a failed one waits again.
    ASSERT_TRUE(caller.wait(core->retry(k)).has_value());
    EXPECT_EQ(status(), wemb_store::outbox::OutboxStatus::Uncertain);
    ASSERT_TRUE(core->database().write_blocking([&](wemb_store::Connection &c) {
        return wemb_store::outbox::set_status(c, k, wemb_store::outbox::OutboxStatus::Failed, "нет");
    }));
    ASSERT_TRUE(caller.wait(core->retry(k)).has_value());
    EXPECT_EQ(status(), wemb_store::outbox::OutboxStatus::Uncertain);
    ASSERT_TRUE(caller.wait(core->remove(k)).has_value());
    EXPECT_EQ(status(), std::nullopt);
    EXPECT_TRUE(caller.wait(core->remove(k)).has_value()) << "a key that is not queued is no error";
}

TEST_F(DemoCore, AttachmentsGoIntoTheDemoMedia) {
    const std::string k = "1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9";
    v1::ClientFrame f;
    f.mutable_send()->set_conversation_id(203);
    f.mutable_send()->set_client_message_id(k);
    f.mutable_send()->set_media_upload_id("voice-1");
    const std::string meta = R"({"mime":"audio/ogg","kind":"voice","width":5000000000,"duration":1.5,)"
                             R"("waveform":[1,-1,2.5,3,"x",4294967296]})";
    auto queued = caller.wait(core->enqueue(wemb_proto::encode(f), "{}", {{"voice-1", meta, "OggS", 1}}));
    ASSERT_TRUE(queued.has_value()) << queued.error().text();
    ASSERT_TRUE(pull_until(caller, *core, mirror, [&](Mirror &) {
        auto sent = core->database().read_blocking(
            [&](wemb_store::Connection &c) { return wemb_store::messages::by_client_id(c, k); });
        return sent && *sent;
    }));
    auto media = caller.wait(core->demo_media("VOICE-1"));
    ASSERT_TRUE(media.has_value());
    ASSERT_TRUE(media->has_value()) << "found under any case of its id";
    EXPECT_EQ((*media)->bytes, "OggS");
    EXPECT_EQ((*media)->mime, "audio/ogg");
    EXPECT_EQ((*media)->kind, "voice");
    EXPECT_EQ((*media)->width, std::nullopt);
    EXPECT_EQ((*media)->duration, 1.5);
    EXPECT_EQ((*media)->waveform, (std::vector<std::uint32_t>{1, 3}));

    ASSERT_TRUE(caller.wait(core->demo_put_photo("0123abcd", "JPEG")).has_value());
    auto photo = caller.wait(core->demo_media("0123abcd"));
    ASSERT_TRUE(photo.has_value() && photo->has_value());
    EXPECT_EQ((*photo)->mime, "image/jpeg");
    EXPECT_EQ((*photo)->kind, "photo");
    EXPECT_EQ((*photo)->bytes, "JPEG");
}

// The demo's link over the scripted server, so that a core talks to a server whose answers a test writes.
class ScriptedLink final : public wemb_net::demo::Link {
public:
    explicit ScriptedLink(std::shared_ptr<wemb_net::testing::ScriptedServer> server)
        : server_(std::move(server)) {}
    asio::awaitable<std::expected<wemb_net::transport::Endpoint, wemb_net::transport::TicketError>>
    ticket() override {
        co_return co_await server_->ticket();
    }
    asio::awaitable<std::expected<wemb_net::transport::Link, wemb_net::error::NetError>>
    connect(boost::urls::url url) override {
        co_return co_await server_->connect(std::move(url));
    }
    asio::awaitable<std::optional<wemb_net::demo::MediaObject>> fetch(std::string) const override {
        co_return std::nullopt;
    }
    asio::awaitable<void> keep(std::string, wemb_net::demo::MediaObject) const override { co_return; }
    asio::awaitable<std::expected<std::string, std::string>> keep_sticker(std::string,
                                                                          std::string) const override {
        co_return std::unexpected(std::string("no media here"));
    }

private:
    std::shared_ptr<wemb_net::testing::ScriptedServer> server_;
};

// A server whose older page leads to its own cursor again: a reveal of a message it never brings ends
// with the engine's error instead of paging for ever.
TEST(ChatCoreReveal, AHistoryWhosePagesLoopEndsTheRevealWithAnError) {
    TempDir dir;
    Caller caller;
    auto server = std::make_shared<wemb_net::testing::ScriptedServer>();
    v1::ServerFrame ready;
    ready.mutable_ready()->set_user_id(1);
    auto links = std::make_shared<wemb_net::testing::LinkLoop>(
        server, ready, [](const v1::ClientFrame &f) -> std::optional<v1::Response> {
            v1::Response r;
            if (f.has_list())
                r.mutable_list();
            if (f.has_messages()) {
                auto *page = r.mutable_messages();
                const std::int64_t first = f.messages().has_cursor() ? 8 : 10;
                for (std::int64_t id = first; id < first + 2; ++id)
                    *page->add_messages() = message(5, id);
                page->set_next_cursor("a");
            }
            return r;
        });
    auto serving = caller.start(wemb_net::testing::LinkLoop::serve(links));
    auto opened = caller.wait(ChatCore::open_with_demo(config_for(dir.path(), *wemb_store::Key::generate()),
                                                       std::make_shared<ScriptedLink>(server),
                                                       std::make_shared<Recorder>(), nullptr, nullptr));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    auto core = std::move(*opened);
    core.start();
    ASSERT_TRUE(wait_until([&] { return core.connection_json()["state"] == "connected"; }));

    auto revealed = caller.start(core.reveal(5, 1));
    const bool ended = revealed.wait_for(20s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the reveal still pages";
    if (ended) {
        auto outcome = revealed.get();
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().text(), wemb_sync::engine::kHistoryLoops);
    }
    EXPECT_TRUE(caller.wait(ChatCore::shutdown(std::move(core))));
    links->stop();
    EXPECT_EQ(serving.wait_for(20s), std::future_status::ready);
}

// An observer that fails once it is armed: the change feed's task ends by itself.
class FailingObserver final : public ChatObserver {
public:
    std::atomic<bool> armed{false};
    std::atomic<int> changes{0};
    void changed() override {
        ++changes;
        if (armed)
            throw std::runtime_error("the front end broke");
    }
    void frame(v1::ServerFrame) override {}
};

TEST(ChatCoreSupervision, APartThatEndsByItselfStopsTheChatAndLeavesANote) {
    TempDir dir;
    Caller caller;
    auto observer = std::make_shared<FailingObserver>();
    auto opened = caller.wait(ChatCore::open_mobile(config_for(dir.path(), *wemb_store::Key::generate()),
                                                    observer, "полный", wemb_demo::DemoServer::maker()));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    auto core = std::move(*opened);
    core.start();
    auto status = core.client().status;
    ASSERT_TRUE(wait_until([&] { return status.get().state == wemb_net::client::State::Connected; }));
    auto note = core.failed();
    EXPECT_EQ(note.get(), std::nullopt);
    observer->armed = true;
    // A change of the chat list: the feed's notice about it fails.
    ASSERT_TRUE(core.database().write_blocking([](wemb_store::Connection &c) {
        v1::Conversation chat;
        chat.set_id(777);
        chat.set_kind("personal");
        return wemb_store::chats::upsert(c, chat);
    }));
    EXPECT_TRUE(wait_until([&] { return note.get().has_value(); }));
    EXPECT_EQ(note.get(), std::optional<std::string>("the observer ended"));
    const auto connection = core.connection_json();
    EXPECT_EQ(connection["failed"], true);
    EXPECT_EQ(connection["state"], "stopped");
    EXPECT_TRUE(wait_until([&] { return status.get().state == wemb_net::client::State::Stopped; }));
    EXPECT_EQ(status.get().state, wemb_net::client::State::Stopped)
        << "the supervision stopped the connection";
    observer->armed = false;
    EXPECT_TRUE(caller.wait(ChatCore::shutdown(std::move(core))));
}

} // namespace
} // namespace wemb_core::chat
