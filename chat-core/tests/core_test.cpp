// The chat core over the demo server, on a real encrypted database in a temporary folder.
#include "chat-core/core.hpp"
#include "chat-core/tests/support/support.hpp"

#include "proto/codec.hpp"
#include "runtime/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>

namespace wemb_core::chat {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Runs one awaited core operation from a thread of the test's own.
class Caller {
public:
    template <class T> T wait(asio::awaitable<T> operation) {
        std::promise<T> promise;
        auto done = promise.get_future();
        asio::co_spawn(rt_.executor(), fulfil(std::move(operation), &promise), asio::detached);
        EXPECT_EQ(done.wait_for(20s), std::future_status::ready) << "the operation hung";
        return done.get();
    }

private:
    template <class T>
    static asio::awaitable<void> fulfil(asio::awaitable<T> operation, std::promise<T> *promise) {
        try {
            promise->set_value(co_await std::move(operation));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    }
    wemb_runtime::Runtime rt_{"test", 1};
};

class Recorder final : public ChatObserver {
public:
    void changed() override {
        std::lock_guard lock(mutex_);
        ++changes_;
        wake_.notify_all();
    }
    void frame(v1::ServerFrame frame) override {
        std::lock_guard lock(mutex_);
        frames_.push_back(std::move(frame));
        wake_.notify_all();
    }
    std::uint64_t changes() {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    // Waits until a frame satisfies the test.
    template <class F> bool saw_frame(F ok, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, limit, [&] {
            for (const auto &f : frames_)
                if (ok(f))
                    return true;
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t changes_ = 0;
    std::vector<v1::ServerFrame> frames_;
};

ChatConfig config_for(const std::filesystem::path &folder, const wemb_store::Key &key) {
    return ChatConfig{folder, "42", {}, std::nullopt, key};
}

wemb_demo::DemoOptions demo(std::chrono::milliseconds answer_delay = 0ms) {
    wemb_demo::DemoOptions o;
    o.answer_delay = answer_delay;
    o.read_delay = 30ms;
    o.reply_delay = 10s; // no scripted answer during a test
    return o;
}

// The lists as the front end holds them, kept by applying every batch's op records.
struct Mirror {
    std::vector<Json> conversations, archived, queue, history;
    std::optional<std::string> history_chat;
    Json connection;

    static void apply(std::vector<Json> &list, const Json &ops) {
        for (const auto &op : ops) {
            if (op.contains("reset")) {
                list.assign(op["reset"].begin(), op["reset"].end());
            } else if (op.contains("insert")) {
                const auto i = op["insert"]["index"].get<std::size_t>();
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), op["insert"]["row"]);
            } else if (op.contains("remove")) {
                list.erase(list.begin() +
                           static_cast<std::ptrdiff_t>(op["remove"]["index"].get<std::size_t>()));
            } else if (op.contains("update")) {
                list[op["update"]["index"].get<std::size_t>()] = op["update"]["row"];
            }
        }
    }
    // Every queue row a batch carried, also one that came and went between two pulls.
    std::vector<Json> queue_seen;

    void take(const std::string &text) {
        const auto batch = Json::parse(text);
        apply(conversations, batch["conversations"]);
        apply(archived, batch["archived"]);
        for (const auto &op : batch["queue"]) {
            if (op.contains("reset"))
                queue_seen.insert(queue_seen.end(), op["reset"].begin(), op["reset"].end());
            for (const char *kind : {"insert", "update"})
                if (op.contains(kind))
                    queue_seen.push_back(op[kind]["row"]);
        }
        apply(queue, batch["queue"]);
        if (!batch["history"].is_null()) {
            const auto &h = batch["history"];
            history_chat = h["conversation_id"].is_null()
                               ? std::nullopt
                               : std::optional(h["conversation_id"].get<std::string>());
            apply(history, h["messages"]);
        }
        connection = batch["connection"];
    }
};

// Pulls batches until the mirror satisfies the test.
template <class F> bool pull_until(Caller &caller, ChatCore &core, Mirror &mirror, F ok) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        auto batch = caller.wait(core.changes());
        EXPECT_TRUE(batch.has_value()) << (batch ? "" : batch.error().text());
        if (!batch)
            return false;
        mirror.take(*batch);
        if (ok(mirror))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::string send_frame(std::int64_t chat, const std::string &key, const std::string &text) {
    v1::ClientFrame f;
    auto *send = f.mutable_send();
    send->set_conversation_id(chat);
    send->set_client_message_id(key);
    send->set_text(text);
    return wemb_proto::encode(f);
}

const Json *row_with_key(const std::vector<Json> &queue, const std::string &key) {
    for (const auto &row : queue)
        if (row["key"] == key)
            return &row;
    return nullptr;
}

TEST(ChatCoreDemo, SendReadDraftAndReopen) {
    testing::TempDir dir;
    auto key = *wemb_store::Key::generate();
    Caller caller;
    auto observer = std::make_shared<Recorder>();
    const std::string message_key = "5e1a0c2b-8d4f-4a3e-9b7c-1f2e3d4c5b6a";
    constexpr std::int64_t chat = 205;
    {
        auto opened = caller.wait(
            ChatCore::open_with_demo(config_for(dir.path(), key), demo(100ms), observer, nullptr, nullptr));
        ASSERT_TRUE(opened.has_value()) << opened.error().text();
        auto core = std::move(*opened);
        Mirror mirror;
        // Right after opening the connection is stopped, with link number 0.
        ASSERT_TRUE(pull_until(caller, core, mirror, [](Mirror &m) { return !m.connection.is_null(); }));
        EXPECT_EQ(mirror.connection["state"], "stopped");
        EXPECT_EQ(mirror.connection["socket"], 0);

        core.start();
        ASSERT_TRUE(pull_until(caller, core, mirror, [](Mirror &m) {
            return m.connection["state"] == "connected" && !m.conversations.empty();
        }));

        core.focus(chat);
        ASSERT_TRUE(pull_until(caller, core, mirror, [&](Mirror &m) {
            return m.history_chat == std::to_string(chat) && !m.history.empty();
        }));
        EXPECT_LE(mirror.history.size(), 200u);

        // The queue row appears "uncertain", turns "sending", then leaves as the message arrives.
        auto queued = caller.wait(core.enqueue(send_frame(chat, message_key, "Привет из теста"), "{}", {}));
        ASSERT_TRUE(queued.has_value()) << queued.error().text();
        EXPECT_EQ(*queued, message_key);
        ASSERT_TRUE(pull_until(caller, core, mirror, [&](Mirror &m) {
            for (const auto &h : m.history)
                if (h.value("client_message_id", "") == message_key)
                    return row_with_key(m.queue, message_key) == nullptr;
            return false;
        }));
        std::vector<std::string> statuses;
        for (const auto &row : mirror.queue_seen)
            if (row["key"] == message_key)
                statuses.push_back(row["status"].get<std::string>());
        // The server answers after its delay, so the row is seen while it is being sent.
        ASSERT_FALSE(statuses.empty());
        EXPECT_TRUE(statuses.front() == "uncertain" || statuses.front() == "sending") << statuses.front();
        EXPECT_EQ(statuses.back(), "sending");

        // The other person reads it: a "read" push reaches the observer.
        EXPECT_TRUE(observer->saw_frame([&](const v1::ServerFrame &f) {
            return f.has_changed() && f.changed().event() == "read" && f.changed().conversation_id() == chat;
        }));

        auto drafted = caller.wait(core.draft(chat, "черновик"));
        ASSERT_TRUE(drafted.has_value()) << drafted.error().text();
        ASSERT_TRUE(pull_until(caller, core, mirror, [&](Mirror &m) {
            for (const auto &c : m.conversations)
                if (c["conversation"]["id"] == std::to_string(chat))
                    return c["draft"] == "черновик";
            return false;
        }));
        EXPECT_TRUE(caller.wait(ChatCore::shutdown(std::move(core))));
    }
    // Reopened, the data is there.
    auto reopened = caller.wait(
        ChatCore::open_with_demo(config_for(dir.path(), key), demo(), observer, nullptr, nullptr));
    ASSERT_TRUE(reopened.has_value()) << reopened.error().text();
    auto core = std::move(*reopened);
    Mirror mirror;
    core.focus(chat);
    ASSERT_TRUE(pull_until(caller, core, mirror, [&](Mirror &m) {
        bool drafted = false;
        for (const auto &c : m.conversations)
            if (c["conversation"]["id"] == std::to_string(chat))
                drafted = c["draft"] == "черновик";
        bool sent = false;
        for (const auto &h : m.history)
            sent = sent || h.value("client_message_id", "") == message_key;
        return drafted && sent;
    }));
    EXPECT_TRUE(caller.wait(ChatCore::shutdown(std::move(core))));
}

class ChatCoreOffline : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = caller.wait(
            ChatCore::open_with_demo(config_for(dir.path(), key), demo(), observer, nullptr, nullptr));
        ASSERT_TRUE(opened.has_value()) << opened.error().text();
        core.emplace(std::move(*opened));
    }
    void TearDown() override {
        if (core) {
            EXPECT_TRUE(caller.wait(ChatCore::shutdown(std::move(*core))));
        }
    }
    testing::TempDir dir;
    wemb_store::Key key = *wemb_store::Key::generate();
    Caller caller;
    std::shared_ptr<Recorder> observer = std::make_shared<Recorder>();
    std::optional<ChatCore> core;
};

TEST_F(ChatCoreOffline, RequestsThatCannotPassSayWhy) {
    v1::ClientFrame empty;
    v1::ClientFrame send;
    send.mutable_send()->set_conversation_id(1);
    v1::ClientFrame ping;
    ping.set_id(7);
    ping.mutable_ping();
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"\xff\xff\xff", "Некорректный кадр: ", false},
        {wemb_proto::encode(empty), "В кадре нет операции.", false},
        {wemb_proto::encode(send), "Отправка сообщений идёт через очередь ядра.", false},
        {wemb_proto::encode(ping), "Дождитесь подключения к чату.", true},
    };
    for (const auto &[bytes, text, connection] : cases) {
        auto answer = caller.wait(core->request(bytes));
        ASSERT_FALSE(answer.has_value()) << text;
        EXPECT_TRUE(answer.error().text().starts_with(text)) << answer.error().text();
        EXPECT_EQ(answer.error().connection, connection) << text;
    }
}

TEST_F(ChatCoreOffline, EnqueueRefusalsLeaveNoFiles) {
    v1::ClientFrame album;
    album.mutable_send_album()->set_conversation_id(205);
    album.mutable_send_album()->add_items()->set_client_message_id("5e1a0c2b-8d4f-4a3e-9b7c-1f2e3d4c5b6a");
    v1::ClientFrame edit;
    edit.mutable_edit();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {wemb_proto::encode(album), "Слишком много или слишком мало сообщений сразу."},
        {wemb_proto::encode(edit), "Это действие не отправляется через очередь."},
        {send_frame(205, "short-key", "x"), "Некорректный ключ сообщения."},
    };
    for (const auto &[bytes, text] : cases) {
        auto answer = caller.wait(core->enqueue(bytes, "{}", {}));
        ASSERT_FALSE(answer.has_value()) << text;
        EXPECT_EQ(answer.error().text(), text);
    }
    EXPECT_FALSE(std::filesystem::exists(core->outbox_folder()) &&
                 !std::filesystem::is_empty(core->outbox_folder()));
}

TEST_F(ChatCoreOffline, AttachmentsAreFilesByPositionAndARepeatLeavesThemAlone) {
    const std::string k = "0f1e2d3c-4b5a-4968-8776-655443322110";
    std::vector<CoreAttachment> files = {
        {"u0", R"({"mime":"image/png"})", "zero", 0}, {"u1", "{}", "one", 1}, {"u2", "{}", "two", 1}};
    auto queued = caller.wait(core->enqueue(send_frame(205, k, "с файлами"), "{}", files));
    ASSERT_TRUE(queued.has_value()) << queued.error().text();
    const auto folder = core->outbox_folder() / k;
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(std::filesystem::exists(folder / (std::to_string(n) + ".bin"))) << n;
    // Still queued (nothing connects): a second call under the key succeeds and keeps the first files.
    std::vector<CoreAttachment> other = {{"v0", "{}", "replaced", 0}};
    auto again = caller.wait(core->enqueue(send_frame(205, k, "снова"), "{}", other));
    ASSERT_TRUE(again.has_value()) << again.error().text();
    std::ifstream first(folder / "0.bin");
    std::string content((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "zero");
}

TEST_F(ChatCoreOffline, StopIsQuietAndFinalAndFocusAlwaysWakes) {
    const auto before = observer->changes();
    core->focus(205);
    core->focus(205);
    EXPECT_GE(observer->changes(), before + 2);
    auto failed = core->failed();
    core->stop();
    core->stop();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(failed.get(), std::nullopt);
    EXPECT_NE(core->connection_json().value("failed", false), true);
    // A stopped core stays stopped: its change feed has ended, so it would connect and report nothing.
    core->start();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(core->connection_json()["state"], "stopped");
}

TEST_F(ChatCoreOffline, ShowFromOnlyWidensTheFocusedWindow) {
    core->focus(205);
    auto first = caller.wait(core->changes());
    ASSERT_TRUE(first.has_value());
    // Another chat, or no message: nothing changes.
    core->show_from(201, 5);
    core->show_from(205, std::nullopt);
    auto kept = caller.wait(core->show_if_kept(205, 123456789));
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(*kept);
}

TEST(ChatCoreOpening, WithoutATicketSourceItFailsAfterTheDatabase) {
    testing::TempDir dir;
    Caller caller;
    auto opened = caller.wait(ChatCore::open(config_for(dir.path(), *wemb_store::Key::generate()),
                                             std::make_shared<Recorder>(), nullptr, nullptr));
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().text(), "Нет источника билетов чата.");
    EXPECT_FALSE(opened.error().connection);
}

} // namespace
} // namespace wemb_core::chat
