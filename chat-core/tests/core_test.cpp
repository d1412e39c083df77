// The chat core over the demo server, on a real encrypted database in a temporary folder.
#include "chat-core/core.hpp"
#include "chat-core/tests/support/demo_core.hpp"
#include "chat-core/tests/support/support.hpp"

#include "proto/codec.hpp"
#include "runtime/runtime.hpp"
#include "store/chats.hpp"
#include "store/drafts.hpp"
#include "store/messages.hpp"
#include "store/outbox.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>

namespace wemb_core::chat {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace testing;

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

// The answer to a deletion carries the message as it was: the store drops it then, and never keeps the
// copy of the answer, whichever of the answer and the server's push comes first.
TEST(ChatCoreDemo, ADeletionLeavesTheStoreWithItsAnswer) {
    testing::TempDir dir;
    auto key = *wemb_store::Key::generate();
    Caller caller;
    auto observer = std::make_shared<Recorder>();
    auto opened = caller.wait(
        ChatCore::open_with_demo(config_for(dir.path(), key), demo(), observer, nullptr, nullptr));
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    auto core = std::move(*opened);
    constexpr std::int64_t chat = 205;
    core.start();
    core.focus(chat);
    Mirror mirror;
    ASSERT_TRUE(pull_until(caller, core, mirror, [&](Mirror &m) {
        return m.history_chat == std::to_string(chat) && !m.history.empty();
    }));
    auto stored = [&](std::int64_t id) {
        auto has = core.database().read_blocking(
            [&](wemb_store::Connection &c) { return wemb_store::messages::has(c, chat, id); });
        return has.has_value() && *has;
    };
    auto id_of = [](const Json &row) {
        const auto &id = row["id"];
        return id.is_string() ? std::stoll(id.get<std::string>()) : id.get<std::int64_t>();
    };
    const std::int64_t id = id_of(mirror.history.back());
    ASSERT_TRUE(stored(id));
    v1::ClientFrame op;
    op.set_id(1);
    op.mutable_delete_()->set_message_id(id);
    auto answer = caller.wait(core.request(wemb_proto::encode(op)));
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    auto frame = wemb_proto::decode<v1::ServerFrame>(*answer);
    ASSERT_TRUE(frame && frame->response().has_delete_());
    EXPECT_FALSE(stored(id));
    // Nor does it come back once the server's push has reached the feed.
    ASSERT_TRUE(pull_until(caller, core, mirror, [&](Mirror &m) {
        return std::none_of(m.history.begin(), m.history.end(),
                            [&](const Json &row) { return id_of(row) == id; });
    }));
    EXPECT_FALSE(stored(id));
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
    v1::ClientFrame identify;
    identify.mutable_identify()->set_ticket("T-1");
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"\xff\xff\xff", "Некорректный кадр: ", false},
        {wemb_proto::encode(empty), "В кадре нет операции.", false},
        {wemb_proto::encode(send), "Отправка сообщений идёт через очередь ядра.", false},
        // The connection identifies itself; the server would never answer one sent on a ready link.
        {wemb_proto::encode(identify), "Вход в чат выполняет само соединение.", false},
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
    // The account's files are the user's alone.
    namespace fs = std::filesystem;
    auto mode = [](const fs::path &p) { return fs::status(p).permissions() & fs::perms::all; };
    EXPECT_EQ(mode(core->outbox_folder()), fs::perms::owner_all);
    EXPECT_EQ(mode(folder), fs::perms::owner_all);
    EXPECT_EQ(mode(folder / "0.bin"), fs::perms::owner_read | fs::perms::owner_write);
    // Still queued (nothing connects): a second call under the key succeeds and keeps the first files.
    std::vector<CoreAttachment> other = {{"v0", "{}", "replaced", 0}};
    auto again = caller.wait(core->enqueue(send_frame(205, k, "снова"), "{}", other));
    ASSERT_TRUE(again.has_value()) << again.error().text();
    std::ifstream first(folder / "0.bin");
    std::string content((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "zero");
}

TEST_F(ChatCoreOffline, ADraftMustBeText) {
    auto refused = caller.wait(core->draft(205, "\xff\xfe черновик"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "Черновик не сохранён: в тексте есть недопустимые символы.");
    EXPECT_FALSE(refused.error().connection);
    auto stored = core->database().read_blocking(
        [](wemb_store::Connection &c) { return wemb_store::drafts::get(c, 205); });
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->has_value()) << "nothing of it is kept";
    EXPECT_TRUE(caller.wait(core->draft(205, "черновик")).has_value());
}

// Two first sends under one key at the same time: the entry's folder always holds the files of the
// attempt that became the entry, and no attempt leaves its staging behind.
TEST_F(ChatCoreOffline, TwoFirstSendsUnderOneKeyKeepTheFilesOfTheEntry) {
    namespace fs = std::filesystem;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%08x-1111-4222-8333-444455556666", round);
        const std::string k = buf;
        std::vector<CoreAttachment> big = {{"ua", "{}", std::string(256 * 1024, 'a'), 1}};
        std::vector<CoreAttachment> small = {{"ub", "{}", "b", 1}};
        auto first = caller.start(core->enqueue(send_frame(205, k, "a"), "{}", big));
        auto second = caller.start(core->enqueue(send_frame(205, k, "b"), "{}", small));
        auto a = first.get();
        auto b = second.get();
        ASSERT_TRUE(a.has_value()) << a.error().text();
        ASSERT_TRUE(b.has_value()) << b.error().text();
        auto row = core->database().read_blocking(
            [&](wemb_store::Connection &c) { return wemb_store::outbox::get(c, k); });
        ASSERT_TRUE(row && *row);
        auto op = wemb_proto::decode<v1::ClientFrame>(*(*row)->request);
        ASSERT_TRUE(op);
        std::ifstream file(core->outbox_folder() / k / "0.bin", std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string &expected = op->send().text() == "a" ? big[0].bytes : small[0].bytes;
        EXPECT_TRUE(content == expected)
            << "the entry is \"" << op->send().text() << "\" but its folder holds " << content.size()
            << " bytes of another attempt";
        ASSERT_TRUE(caller.wait(core->remove(k)).has_value());
    }
    for (const auto &entry : fs::directory_iterator(core->outbox_folder()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(ChatCoreOffline, StopIsQuietAndFinalAndFocusAlwaysWakes) {
    const auto before = observer->changes();
    core->focus(205);
    core->focus(205);
    EXPECT_GE(observer->changes(), before + 2);
    auto failed = core->failed();
    core->stop();
    core->stop();
    quiet_for(100ms);
    EXPECT_EQ(failed.get(), std::nullopt);
    EXPECT_NE(core->connection_json().value("failed", false), true);
    // A stopped core stays stopped: its change feed has ended, so it would connect and report nothing.
    core->start();
    quiet_for(200ms);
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

// The focused chat's window reaches back to a kept message, and a later, narrower request does not
// take that back; another chat's request leaves it alone.
TEST_F(ChatCoreOffline, ShowingAKeptMessageWidensTheWindowOnly) {
    constexpr std::int64_t chat = 205;
    auto save = [&](std::int64_t first, std::int64_t last) {
        std::vector<v1::Message> list;
        for (std::int64_t id = first; id <= last; ++id) {
            v1::Message m;
            m.set_id(id);
            m.set_conversation_id(chat);
            m.set_sender_id(7);
            m.set_text("m" + std::to_string(id));
            list.push_back(std::move(m));
        }
        ASSERT_TRUE(core->database().write_blocking(
            [&](wemb_store::Connection &c) { return wemb_store::messages::save(c, list); }));
    };
    auto oldest = [](const Mirror &m) {
        std::int64_t low = INT64_MAX;
        for (const auto &h : m.history) {
            const auto &id = h["id"];
            low = std::min<std::int64_t>(low, id.is_string() ? std::stoll(id.get<std::string>())
                                                             : id.get<std::int64_t>());
        }
        return low;
    };
    save(1, 260);
    Mirror mirror;
    core->focus(chat);
    ASSERT_TRUE(pull_until(caller, *core, mirror, [&](Mirror &m) {
        return m.history_chat == std::to_string(chat) && m.history.size() == 200;
    }));
    EXPECT_EQ(oldest(mirror), 61) << "the newest 200 first";

    // Message 30 with the 20 before it: the window starts at 10 and is no longer capped.
    auto kept = caller.wait(core->show_if_kept(chat, 30));
    ASSERT_TRUE(kept.has_value() && *kept);
    ASSERT_TRUE(pull_until(caller, *core, mirror, [&](Mirror &m) { return m.history.size() == 251; }));
    EXPECT_EQ(oldest(mirror), 10);

    // A later point of the same chat, and any point of another chat, leave the window as it is: the
    // next message joins a window that still starts at 10.
    kept = caller.wait(core->show_if_kept(chat, 200));
    ASSERT_TRUE(kept.has_value() && *kept);
    EXPECT_FALSE(*caller.wait(core->show_if_kept(201, 5))) << "not kept in that chat";
    save(261, 261);
    ASSERT_TRUE(pull_until(caller, *core, mirror, [&](Mirror &m) { return m.history.size() == 252; }));
    EXPECT_EQ(oldest(mirror), 10);
}

// While nobody pulls, what the feed keeps stays bounded: a row updated again and again is kept once, and
// a list whose changes outgrow it is read anew, one reset in their place, from which the front end's
// lists end as the database holds them.
TEST_F(ChatCoreOffline, PendingChangesStayBoundedUntilAPullAndAResetStandsForTheirExcess) {
    Mirror mirror;
    ASSERT_TRUE(pull_until(caller, *core, mirror, [](Mirror &) { return true; }));
    auto write = [&](std::int64_t id, std::uint32_t last_at, std::int32_t unread) {
        auto chat = testing::conversation(id, last_at);
        chat.set_unread(unread);
        ASSERT_TRUE(core->database().write_blocking(
            [&](wemb_store::Connection &c) { return wemb_store::chats::upsert(c, chat); }));
    };
    // The kept changes of the chat list: how many, and whether a reset leads them.
    auto kept = [&] {
        auto pending = core->pending();
        EXPECT_TRUE(pending);
        const auto &changes = (***pending).conversations.changes();
        return std::pair{
            changes.size(),
            !changes.empty() &&
                std::holds_alternative<wemb_store::diff::Reset<wemb_store::chats::ChatRow>>(changes.front())};
    };
    write(1, 100, 0);
    write(2, 200, 0);
    ASSERT_TRUE(pull_until(caller, *core, mirror, [](Mirror &m) { return m.conversations.size() == 2; }));
    std::size_t most = 0;
    for (std::int32_t i = 1; i <= 300; ++i) {
        write(1, 100, i);
        most = std::max(most, kept().first);
    }
    EXPECT_EQ(most, 1u) << "updates of one row are kept once";

    // Two chats that swap places on every write: a remove and an insert each time, past the bound.
    std::size_t churned = 0;
    for (std::uint32_t i = 1; i <= 700; ++i) {
        write(i % 2 ? 1 : 2, 1000 + i, 0);
        churned = std::max(churned, kept().first);
    }
    EXPECT_LE(churned, 2 * 2 + kKeptSlack + 2);
    EXPECT_TRUE(wait_until([&] { return kept().second; })) << "a reset of the list is kept";

    auto stored = core->database().read_blocking(
        [](wemb_store::Connection &c) { return wemb_store::chats::ChatList{false}.run(c); });
    ASSERT_TRUE(stored);
    std::vector<std::pair<std::string, std::int64_t>> held;
    for (const auto &row : *stored)
        held.emplace_back(std::to_string(row.conversation.id()), row.conversation.last_at());
    ASSERT_TRUE(pull_until(caller, *core, mirror, [&](Mirror &m) {
        std::vector<std::pair<std::string, std::int64_t>> shown;
        for (const auto &row : m.conversations)
            shown.emplace_back(row["conversation"]["id"].get<std::string>(),
                               row["conversation"]["last_at"].get<std::int64_t>());
        return shown == held;
    }));
}

// A stored list longer than the rows a list shows: its first rows and a count of the rest, a chat from
// past them that becomes the newest among them, and the next rows once more are asked for.
TEST_F(ChatCoreOffline, AListShowsItsFirstChatsCountsTheRestAndShowsMoreOnRequest) {
    constexpr std::uint64_t stored = kChatsShown + 300;
    std::vector<v1::Conversation> list;
    for (std::uint64_t i = 0; i < stored; ++i)
        list.push_back(testing::conversation(std::int64_t(i + 1), std::uint32_t(100'000 - i)));
    ASSERT_TRUE(core->database().write_blocking(
        [&](wemb_store::Connection &c) { return wemb_store::chats::replace_list(c, list); }));
    Mirror mirror;
    ASSERT_TRUE(pull_until(caller, *core, mirror, [](Mirror &m) {
        return m.conversations.size() == kChatsShown && m.beyond["chats"] == 300;
    }));
    EXPECT_EQ(mirror.conversations.front()["conversation"]["id"], "1");
    EXPECT_EQ(mirror.conversations.back()["conversation"]["id"], std::to_string(kChatsShown));
    EXPECT_EQ(mirror.beyond["archived"], 0);

    // The last stored chat gets the newest message: it leads the rows, and the one before the rest
    // leaves them.
    auto last = list.back();
    last.set_last_at(200'000);
    ASSERT_TRUE(core->database().write_blocking(
        [&](wemb_store::Connection &c) { return wemb_store::chats::upsert(c, last); }));
    ASSERT_TRUE(pull_until(caller, *core, mirror, [&](Mirror &m) {
        return !m.conversations.empty() &&
               m.conversations.front()["conversation"]["id"] == std::to_string(stored);
    }));
    EXPECT_EQ(mirror.conversations.size(), kChatsShown);
    EXPECT_EQ(mirror.conversations.back()["conversation"]["id"], std::to_string(kChatsShown - 1));

    core->show_more_chats();
    ASSERT_TRUE(pull_until(caller, *core, mirror, [](Mirror &m) {
        return m.conversations.size() == stored && m.beyond["chats"] == 0;
    }));
    for (std::uint64_t i = 1; i < stored; ++i)
        ASSERT_EQ(mirror.conversations[i]["conversation"]["id"], std::to_string(i)) << i;
}

// The same of the shown chat's window: new messages that slide it, and outgrow it, leave one reset of
// the window read anew.
TEST_F(ChatCoreOffline, AWindowWhoseChangesOutgrowItIsReadAnew) {
    constexpr std::int64_t chat = 205;
    auto save = [&](std::int64_t id) {
        const std::vector<v1::Message> list{testing::message(chat, id, "m")};
        ASSERT_TRUE(core->database().write_blocking(
            [&](wemb_store::Connection &c) { return wemb_store::messages::save(c, list); }));
    };
    for (std::int64_t id = 1; id <= 5; ++id)
        save(id);
    Mirror mirror;
    core->focus(chat);
    ASSERT_TRUE(pull_until(caller, *core, mirror, [](Mirror &m) { return m.history.size() == 5; }));
    auto kept = [&] {
        auto pending = core->pending();
        EXPECT_TRUE(pending);
        const auto &history = (***pending).history;
        if (!history)
            return std::pair<std::size_t, bool>{0, false};
        const auto &changes = history->messages.changes();
        return std::pair{changes.size(),
                         !changes.empty() &&
                             std::holds_alternative<wemb_store::diff::Reset<v1::Message>>(changes.front())};
    };
    std::size_t most = 0;
    for (std::int64_t id = 6; id <= 900; ++id) {
        save(id);
        most = std::max(most, kept().first);
    }
    EXPECT_LE(most, 2 * kWindow + kKeptSlack + 2);
    EXPECT_TRUE(wait_until([&] { return kept().second; })) << "a reset of the window is kept";
    ASSERT_TRUE(pull_until(caller, *core, mirror, [](Mirror &m) {
        if (m.history.size() != kWindow)
            return false;
        for (std::size_t i = 0; i < m.history.size(); ++i)
            if (m.history[i]["id"] != std::to_string(701 + i))
                return false;
        return true;
    }));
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
