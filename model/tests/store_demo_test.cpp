// The store over the real chat core and the demo server, on a real encrypted database in a temporary
// folder: the chat list arrives, a chat opens with its rows, a sent message goes from pending to
// delivered, and a pushed message arrives as one inserted row.
#include "chat-core/runtime.hpp"
#include "model/tests/store_fake.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace wemb::store {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until the test holds, or fails after a generous hang guard.
template <class F> bool until(F ok, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (ok())
            return true;
        QThread::msleep(5);
    }
    return false;
}

struct DemoStore {
    QTemporaryDir dir;
    std::unique_ptr<Store> store;

    explicit DemoStore(std::chrono::milliseconds reply = 10s) {
        testing::app();
        wemb_demo::DemoOptions options;
        options.answer_delay = 150ms;
        options.read_delay = 30ms;
        options.reply_delay = reply;
        StoreContext context;
        context.watch_network = false;
        store = std::make_unique<Store>(bridge::DemoSource{dir.path().toStdString(), 1, options},
                                        QStringLiteral("Тимофей"), std::move(context));
    }
    ~DemoStore() {
        if (store && store->core)
            store->core->stop();
        store.reset();
        QCoreApplication::processEvents();
    }
};

std::string send_frame(std::int64_t chat, const std::string &key, const std::string &text) {
    v1::ClientFrame f;
    f.mutable_send()->set_conversation_id(chat);
    f.mutable_send()->set_client_message_id(key);
    f.mutable_send()->set_text(text);
    return wemb_proto::encode(f);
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
    {
        auto server = store.core->real()->demo_server();
        std::promise<void> ruled;
        auto rule = [](std::shared_ptr<wemb_demo::DemoServer> server, std::promise<void> *done,
                       std::int64_t chat) -> boost::asio::awaitable<void> {
            co_await server->with_state([chat](wemb_demo::state::State &s) {
                s.reply_rules[chat] = wemb_demo::state::ReplyRule{{"Ответ"}, 0, false};
            });
            done->set_value();
        };
        boost::asio::co_spawn(wemb_core::runtime::runtime().executor(), rule(server, &ruled, chat),
                              boost::asio::detached);
        ruled.get_future().wait();
    }

    const std::string key = "5e1a0c2b-8d4f-4a3e-9b7c-1f2e3d4c5b6a";
    std::optional<bridge::ChatResult<std::string>> queued;
    store.core->enqueue(send_frame(chat, key, "Привет из теста"), "{}", {},
                        [&](bridge::ChatResult<std::string> r) { queued = std::move(r); });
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

} // namespace
} // namespace wemb::store
