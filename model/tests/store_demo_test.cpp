// The store over the real chat core and the demo server, on a real encrypted database in a temporary
// folder: the chat list arrives, a chat opens with its rows, a sent message goes from pending to
// delivered, and a pushed message arrives as one inserted row.
#include "model/session_async.hpp"
#include "model/tests/store_demo_support.hpp"

#include <QSignalSpy>

namespace wemb::store {
namespace {

using namespace std::chrono_literals;
using testing::DemoStore;
using testing::until;
using testing::with_world;

std::string send_frame(std::int64_t chat, const std::string &key, const std::string &text) {
    v1::ClientFrame f;
    f.mutable_send()->set_conversation_id(chat);
    f.mutable_send()->set_client_message_id(key);
    f.mutable_send()->set_text(text);
    return wemb_proto::encode(f);
}

// The program hands the demo server in; a demo source without one says so instead of opening.
TEST(StoreDemo, ADemoSourceWithoutItsServerFailsWithAClearText) {
    testing::app();
    QTemporaryDir dir;
    StoreContext context;
    context.watch_network = false;
    Store store(bridge::DemoSource{dir.path().toStdString(), 1, std::nullopt}, QStringLiteral("Тимофей"),
                std::move(context));
    ASSERT_TRUE(until([&] { return store.link.state == Link::State::Failed; }));
    EXPECT_EQ(store.link.failure, QStringLiteral("Демонстрация недоступна."));
    EXPECT_FALSE(store.core);
}

TEST(StoreDemo, ChatListTimelineSendingAndPush) {
    DemoStore demo(1500ms);
    Store &store = *demo.store;
    ASSERT_TRUE(until([&] { return store.ready && !store.lists.chats.empty(); }))
        << "link " << static_cast<int>(store.link.state) << " " << store.link.failure.toStdString();
    EXPECT_EQ(store.link.state, Link::State::Open);
    EXPECT_EQ(store.chats_model()->rowCount(), static_cast<int>(store.lists.chats.size()));
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(demo.dir.path().toStdString())));

    constexpr std::int64_t chat = 205;
    store.open(chat);
    ASSERT_TRUE(until([&] { return store.lists.history_chat == chat && !store.lists.messages.empty(); }));
    auto *timeline = store.timeline_model();
    EXPECT_EQ(timeline->rowCount(), static_cast<int>(store.lists.messages.size()));

    // Every row that appears in the timeline, with its delivery state.
    std::vector<std::pair<int, QString>> inserted;
    int resets = 0;
    QObject::connect(timeline, &QAbstractItemModel::rowsInserted, &store,
                     [&](const QModelIndex &, int a, int b) {
                         for (int row = a; row <= b; ++row) {
                             const auto roles = timeline->roleNames();
                             const int delivery = roles.key("delivery"), text = roles.key("text");
                             inserted.emplace_back(timeline->index(row, 0).data(delivery).toInt(),
                                                   timeline->index(row, 0).data(text).toString());
                         }
                     });
    QObject::connect(timeline, &QAbstractItemModel::modelReset, &store, [&] { ++resets; });

    // The demo answers a message in this chat with a scripted reply, pushed after the reply delay.
    with_world(store, [chat](wemb_demo::state::State &s) {
        s.reply_rules[chat] = wemb_demo::state::ReplyRule{{"Ответ"}, 0, false};
    });

    const std::string key = "5e1a0c2b-8d4f-4a3e-9b7c-1f2e3d4c5b6a";
    // The core answers on its own thread; the answer is handed to this one through the event loop.
    std::optional<bridge::ChatResult<std::string>> queued;
    store.core->enqueue(send_frame(chat, key, "Привет из теста"), "{}", {},
                        [&](bridge::ChatResult<std::string> r) {
                            session::post_to_ui([&queued, r = std::move(r)] { queued = r; });
                        });
    ASSERT_TRUE(until([&] { return queued.has_value(); }));
    ASSERT_TRUE(queued->has_value()) << queued->error().text();

    auto delivered = [&] {
        return std::any_of(store.lists.messages.begin(), store.lists.messages.end(),
                           [](const Message &m) { return m.text == "Привет из теста"; }) &&
               store.lists.pending_entries().empty();
    };
    ASSERT_TRUE(until(delivered));
    const auto pending_seen = std::any_of(inserted.begin(), inserted.end(), [](const auto &row) {
        return row.first == static_cast<int>(Delivery::Sending) && row.second == "Привет из теста";
    });
    EXPECT_TRUE(pending_seen) << "the message showed as pending first";
    EXPECT_EQ(timeline->rowCount(), static_cast<int>(store.lists.messages.size()));

    // The demo's scripted answer arrives pushed: one inserted row, no reset.
    const auto before = store.lists.messages.size();
    inserted.clear();
    ASSERT_TRUE(until([&] { return store.lists.messages.size() > before; }));
    EXPECT_EQ(resets, 0);
    ASSERT_EQ(inserted.size(), store.lists.messages.size() - before);
    EXPECT_EQ(inserted.back().first, static_cast<int>(Delivery::Sent));
    EXPECT_NE(store.lists.messages.back().sender_id, store.lists.connection.user_id.value_or(0));
}

// Group and community pictures and the built-in faces are keyed; a person without a picture fails.
TEST(StoreDemo, KeyedPicturesArrive) {
    DemoStore demo;
    Store &store = *demo.store;
    ASSERT_TRUE(until([&] { return store.ready; }));
    const std::vector<std::pair<std::string, PhotoState::State>> cases = {
        {"group:206:demo-group", PhotoState::State::Ready}, {"group:401:demo-club", PhotoState::State::Ready},
        {"person:104", PhotoState::State::Ready},           {"person:102", PhotoState::State::Failed},
        {"group:206", PhotoState::State::Failed},
    };
    for (const auto &[id, _] : cases)
        store.photo(id);
    for (const auto &[id, state] : cases) {
        EXPECT_TRUE(until([&] { return store.photo(id).state != PhotoState::State::Loading; })) << id;
        EXPECT_EQ(store.photo(id).state, state) << id;
    }
}

TEST(StoreDemo, UnreadDividerOlderPagesAndAJumpToAQuotedMessage) {
    DemoStore demo;
    Store &store = *demo.store;
    ASSERT_TRUE(until([&] { return store.ready && !store.lists.chats.empty(); }));

    // Chat 202 gets 300 older messages than the window of 200 holds, and a new message quoting the
    // oldest of them.
    constexpr std::int64_t chat = 202;
    std::int64_t quoting = 0;
    with_world(store, [&](wemb_demo::state::State &s) {
        for (int i = 0; i < 300; ++i) {
            v1::Message m;
            m.set_id(300 + i);
            m.set_conversation_id(chat);
            m.set_sender_id(103);
            m.set_text("старое " + std::to_string(i));
            m.set_created_at(1'600'000'000u + static_cast<std::uint32_t>(i));
            s.append(std::move(m));
        }
        v1::Message reply;
        reply.set_id(s.next_id());
        reply.set_conversation_id(chat);
        reply.set_sender_id(103);
        reply.set_text("Помнишь это?");
        reply.set_created_at(s.now());
        reply.set_reply_to_id(300);
        reply.mutable_reply_preview()->set_id(300);
        reply.mutable_reply_preview()->set_text("старое 0");
        quoting = s.append(std::move(reply)).id();
    });

    // Chat 201 opens at its unread line: four messages from Rowan after what the user read.
    const Chat *row = nullptr;
    ASSERT_TRUE(until([&] {
        row = store.lists.find_chat(201);
        return row && row->unread > 0;
    }));
    const auto unread = row->unread;
    store.open(201);
    ASSERT_TRUE(until([&] { return store.placed && store.lists.history_chat == 201; }));
    ASSERT_TRUE(store.unread_mark);
    std::vector<std::int64_t> others;
    for (const auto &m : store.lists.messages)
        if (m.sender_id != store.lists.connection.user_id)
            others.push_back(m.id);
    ASSERT_GE(static_cast<std::int64_t>(others.size()), unread);
    EXPECT_EQ(*store.unread_mark, others[others.size() - static_cast<std::size_t>(unread)]);

    // Chat 202 shows its newest page; scrolling to the top pages older ones in.
    store.open(chat);
    ASSERT_TRUE(until([&] { return store.lists.history_chat == chat && !store.lists.messages.empty(); }));
    ASSERT_TRUE(until([&] { return store.lists.has_older; }));
    const auto oldest = store.lists.messages.front().id;
    store.scrolled(0, true);
    ASSERT_TRUE(
        until([&] { return !store.lists.messages.empty() && store.lists.messages.front().id < oldest; }));
    ASSERT_TRUE(until([&] { return !store.loading_older; }));

    // The quoting message is the newest; its quote leads to the oldest message, which is revealed.
    ASSERT_TRUE(until([&] { return store.lists.messages.back().id == quoting; }));
    const auto &last = store.lists.messages.back();
    ASSERT_TRUE(last.reply);
    QSignalSpy reveal(&store, &Store::reveal_row);
    store.jump(chat, last.reply->id);
    ASSERT_TRUE(until([&] { return store.highlight == 300; }));
    EXPECT_EQ(store.lists.messages.front().id, 300) << "the window reaches back to the quoted message";
    EXPECT_GE(reveal.count(), 1);
    EXPECT_TRUE(store.scrolled_away);
}

} // namespace
} // namespace wemb::store
