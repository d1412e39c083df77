// The quit over the real chat core and the demo server, on a database that outlives one store as an
// account's does: a draft and a message sent just before the quit are there at the next start.
#include "model/tests/store_demo_support.hpp"

#include "base/files.hpp"

namespace wemb::store {
namespace {

using namespace std::chrono_literals;
using testing::until;

struct Kept {
    QTemporaryDir dir;
    std::filesystem::path folder = std::filesystem::path(dir.path().toStdString()) / "account";
    wemb_store::Key key = *wemb_store::Key::generate();

    std::unique_ptr<Store> start() {
        testing::app();
        wemb_demo::DemoOptions options;
        options.read_delay = 30ms;
        StoreContext context;
        context.watch_network = false;
        context.opener = [folder = folder, key = key, options](const bridge::Source &,
                                                               bridge::Done<bridge::Opened> done) {
            bridge::open_demo_in(folder, key, std::make_shared<wemb_demo::DemoServer>(options), 1,
                                 std::move(done));
        };
        return std::make_unique<Store>(bridge::DemoSource{folder, 1, options}, QStringLiteral("Тимофей"),
                                       std::move(context));
    }
};

TEST(StoreQuit, ADraftAndAQueuedMessageOutliveTheQuit) {
    Kept kept;
    ASSERT_TRUE(wemb_base::files::make_private_folder(kept.folder));
    constexpr std::int64_t drafted = 202, sent = 205;
    const QString draft = QStringLiteral("Черновик перед выходом");
    const std::string words = "Сообщение перед выходом";
    {
        auto store = kept.start();
        ASSERT_TRUE(until([&] { return store->ready && !store->lists.chats.empty(); }, 60s));
        store->save_draft(drafted, draft);
        ASSERT_TRUE(until([&] {
            const auto *chat = store->lists.find_chat(drafted);
            return chat && chat->draft == draft;
        }));
        // From here the server keeps what it is sent and answers none of it: the message is still in
        // the send queue when the quit comes, however long the quit takes.
        testing::with_world(*store, [](wemb_demo::state::State &s) { s.answer_delay = 1h; });
        Words typed;
        typed.text = words;
        EXPECT_FALSE(store->send(sent, typed).ready()) << "refused at once";
        // At once, as the quit after a signal comes: nothing handed to the core is lost.
        EXPECT_TRUE(store->finish());
        EXPECT_EQ(store->core, nullptr);
    }

    auto store = kept.start();
    ASSERT_TRUE(until([&] { return store->ready && store->lists.find_chat(drafted) != nullptr; }, 60s));
    EXPECT_EQ(store->lists.find_chat(drafted)->draft, draft);
    store->open(sent);
    EXPECT_TRUE(until(
        [&] {
            return std::any_of(store->lists.messages.begin(), store->lists.messages.end(),
                               [&](const Message &m) { return m.text.toStdString() == words; });
        },
        60s))
        << "the queued message did not come back";
    EXPECT_TRUE(store->finish());
}

// The server stalls while the chat's history is asked for, so that the sync engine waits on it: a draft
// typed then is kept by the quit that follows at once.
TEST(StoreQuit, ADraftTypedWhileTheServerStallsOutlivesTheQuit) {
    Kept kept;
    ASSERT_TRUE(wemb_base::files::make_private_folder(kept.folder));
    constexpr std::int64_t drafted = 202;
    const QString draft = QStringLiteral("Черновик при молчащем сервере");
    {
        auto store = kept.start();
        ASSERT_TRUE(until([&] { return store->ready && store->lists.find_chat(drafted) != nullptr; }, 60s));
        testing::with_world(*store, [](wemb_demo::state::State &s) { s.answer_delay = 1h; });
        store->open(drafted);
        store->save_draft(drafted, draft);
        // Within less than the core's request time-out, which the stalled history request runs into.
        EXPECT_TRUE(store->finish(5s));
    }

    auto store = kept.start();
    ASSERT_TRUE(until([&] { return store->ready && store->lists.find_chat(drafted) != nullptr; }, 60s));
    EXPECT_EQ(store->lists.find_chat(drafted)->draft, draft);
    EXPECT_TRUE(store->finish());
}

} // namespace
} // namespace wemb::store
