// The side columns over the real chat core and the demo server: a feed post's comments open and take a
// reply, a channel's threads are listed and opened; a message is pinned for both, the bar jumps to it
// and it is unpinned; the readers of an own group message; the search in a chat with its wait, its
// generations and a jump to a result; the shared column's pages; a deleted photo leaving them all. Each
// step leaves a screenshot.
#include "demo/state.hpp"
#include "shell/tests/support.hpp"
#include "shell/threads/side.hpp"
#include "shell/threads/threads.hpp"
#include "text/i18n.hpp"
#include "ui/root.hpp"

#include <QQuickItem>

#include <algorithm>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;

using testing::English;
using testing::shown;

QString text_of(ui::testing::Harness &h, const QString &id) {
    auto *item = h.find(id);
    return item ? item->property("text").toString() : QStringLiteral("<none>");
}

// One window over the demo, in the light or dark theme.
struct Scene : testing::DemoWindow {
    explicit Scene(bool light, ShellContext context = {}, QSize size = {1280, 800})
        : DemoWindow(light, std::move(context), size) {}

    struct Parts {
        Shell &shell;
        store::Store &store;
        ui::testing::Harness &h;
    };
    Parts parts() { return {*shell, store(), h}; }
    // Opens `chat` and waits for its history; false when the demo or the chat did not come up.
    bool open(std::int64_t chat) {
        if (!shell)
            return false;
        shell->open_chat(chat);
        return testing::until([&] { return store().lists.history_chat == chat; });
    }
    // The club's news channel, its rules accepted, with its post's comments open in the thread column.
    bool open_comments() {
        if (!shell)
            return false;
        shell->open_community(401);
        if (!testing::until([&] { return store().community && store().community->section(411); }))
            return false;
        bool accepted = false;
        store().accept_rules().then(shell->window(), [&](store::Ack) { accepted = true; });
        if (!testing::until([&] { return accepted; }))
            return false;
        shell->open_section(411);
        threads::Threads::of(*shell).open_thread(411, 950);
        return testing::until(
            [&] { return store().thread && store().thread->state == wemb::threads::Load::Ready; });
    }
};

TEST(SideScenario, ThreadsOfACommunityOpenListAndTakeAReply) {
    for (const bool light : {false, true}) {
        std::optional<English> language;
        if (light)
            language.emplace();
        Scene scene(light);
        ASSERT_TRUE(scene.shell);
        auto [shell, store, h] = scene.parts();
        // The club's rules are accepted before anything is written there.
        ASSERT_TRUE(scene.open_comments());
        testing::settle();
        EXPECT_EQ(shell.column(), Shell::Thread);
        EXPECT_EQ(text_of(h, "thread-title"), light ? "Comments" : "Комментарии");
        EXPECT_EQ(shell.thread_input()->placeholder(), light ? "Write a comment" : "Написать комментарий");
        EXPECT_NE(h.find("row-950"), nullptr) << "the post first";
        EXPECT_NE(h.find("thread-divider"), nullptr);
        EXPECT_NE(h.find("row-957"), nullptr);
        EXPECT_NE(h.find("row-958"), nullptr);

        // A reply typed into the thread's input goes out with Enter and comes back as the thread's own.
        const QString reply = light ? QStringLiteral("Count me in") : QStringLiteral("Я в деле");
        if (h.find("thread-input")) {
            h.type(reply);
            testing::settle();
            ASSERT_EQ(shell.thread_input()->text(), reply);
            ASSERT_TRUE(h.press("enter"));
        } else {
            threads::Threads::of(shell).send_in_thread(reply);
        }
        auto replied = [&] {
            return store.thread && std::any_of(store.thread->messages.begin(), store.thread->messages.end(),
                                               [&](const store::Message &m) { return m.text == reply; });
        };
        ASSERT_TRUE(testing::until(replied));
        EXPECT_TRUE(shell.thread_input()->text().isEmpty());
        testing::settle();
        h.screenshot(light ? "threads-comments-light-en" : "threads-comments-dark-ru");

        // The follow toggle flips with the server's answer.
        ASSERT_TRUE(store.thread->summary);
        const bool following = store.thread->summary->following;
        ASSERT_TRUE(h.click("thread-follow"));
        ASSERT_TRUE(testing::until([&] { return store.thread->summary->following != following; }));

        // A text channel's threads: the list, then an entry opens its thread.
        shell.open_section(413);
        threads::Threads::of(shell).threads_button(413, false);
        ASSERT_TRUE(testing::until(
            [&] { return store.thread_list && store.thread_list->state == wemb::threads::Load::Ready; }));
        testing::settle();
        EXPECT_EQ(shell.column(), Shell::Threads);
        ASSERT_NE(h.find("thread-entry-951"), nullptr);
        h.screenshot(light ? "threads-list-light-en" : "threads-list-dark-ru");
        ASSERT_TRUE(h.click("threads-archived"));
        ASSERT_TRUE(testing::until([&] {
            return store.thread_list && store.thread_list->archived &&
                   store.thread_list->state == wemb::threads::Load::Ready;
        }));
        ASSERT_TRUE(h.click("threads-going"));
        ASSERT_TRUE(testing::until([&] { return h.find("thread-entry-951") != nullptr; }));
        ASSERT_TRUE(h.click("thread-entry-951"));
        ASSERT_TRUE(testing::until([&] { return store.thread && store.thread->root == 951; }));
        EXPECT_EQ(shell.thread_input()->placeholder(), light ? "Write in the thread" : "Написать в ветку");
        ASSERT_TRUE(testing::until([&] { return h.find("row-955") != nullptr; }));
        h.screenshot(light ? "threads-thread-light-en" : "threads-thread-dark-ru");
        ASSERT_TRUE(h.click("thread-close"));
        EXPECT_FALSE(store.thread);
        if (light)
            continue;

        // A new thread under a message: the dialog starts with its first line cut to 40 characters, and
        // the created thread opens in the column.
        threads::Threads::of(shell).ask_new_thread(413, 954);
        testing::settle();
        ASSERT_NE(h.find("new-thread"), nullptr);
        auto *draft =
            ui::RootItem::of(scene.window.window())->dialogs()->top()->findChild<threads::NewThread *>();
        ASSERT_NE(draft, nullptr);
        EXPECT_EQ(draft->title()->text(), "Демьян, нужен пятый в команду на субботу…");
        h.screenshot("threads-new-thread-dark-ru");
        ASSERT_TRUE(h.click("thread-create"));
        ASSERT_TRUE(testing::until([&] { return scene.dialogs() == 0; }));
        ASSERT_TRUE(store.thread);
        EXPECT_EQ(store.thread->root, 954);
        ASSERT_TRUE(testing::until(
            [&] { return text_of(h, "thread-title") == "Демьян, нужен пятый в команду на субботу…"; }));
    }
}

// At the window's least width a thread beside the channel would leave it a strip: the thread takes the
// chat's room, and closing it brings the channel back.
TEST(SideScenario, ANarrowWindowGivesTheThreadTheChatsRoom) {
    Scene scene(false, {}, {960, 600});
    ASSERT_TRUE(scene.shell);
    auto [shell, store, h] = scene.parts();
    ASSERT_TRUE(scene.open_comments());
    testing::settle();
    h.settle_layout();
    QQuickItem *column = h.find("thread-column");
    QQuickItem *chat = h.find("chat-column");
    ASSERT_NE(column, nullptr);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(column->width(), chat->width());
    EXPECT_FALSE(h.find("chat-body")->isVisible()) << "the channel gives way";
    EXPECT_TRUE(testing::shown(h, "thread-input") || testing::shown(h, "thread-messages"));
    h.screenshot("threads-narrow-window-dark-ru");
    ASSERT_TRUE(h.click("thread-close"));
    ASSERT_TRUE(testing::until([&] { return !store.thread; }));
    testing::settle();
    EXPECT_TRUE(h.find("chat-body")->isVisible());
    EXPECT_EQ(h.find("chat-body")->width(), chat->width());
}

// Reply on a comment of a feed post, whose channel has no composer of its own for the user: the strip
// waits over the thread column's composer, Escape drops it, and the next comment answers the message.
TEST(SideScenario, AReplyInAThreadWaitsOverTheThreadsComposerAndAnswersThere) {
    Scene scene(true);
    ASSERT_TRUE(scene.shell);
    auto [shell, store, h] = scene.parts();
    ASSERT_TRUE(scene.open_comments());
    ASSERT_TRUE(testing::until([&] { return shown(h, "message-957") && shown(h, "thread-input"); }));
    const store::Message *comment = nullptr;
    for (const auto &m : store.thread->messages)
        if (m.id == 957)
            comment = &m;
    ASSERT_NE(comment, nullptr);
    const QString sender = comment->sender_name.value_or(QString());

    auto reply_from_menu = [&] {
        ASSERT_TRUE(testing::right_click(h, "message-957"));
        ASSERT_TRUE(h.wait_until([&] { return shown(h, "entry-reply"); }));
        h.click(h.find("entry-reply"));
        testing::settle();
    };
    reply_from_menu();
    ASSERT_TRUE(shown(h, "thread-reply-strip"));
    EXPECT_EQ(text_of(h, "thread-reply-preview"), comment->text);
    EXPECT_FALSE(shown(h, "composing-strip")) << "nothing over the channel's own bar";
    ASSERT_NE(shell.composer_state(), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(shell.composer_state()->composing()));
    EXPECT_TRUE(shell.thread_input()->focused());
    h.screenshot("threads-reply-strip");

    ASSERT_TRUE(h.press("escape"));
    testing::settle();
    EXPECT_FALSE(shown(h, "thread-reply-strip"));
    EXPECT_EQ(store.thread->root, 950) << "Escape dropped the reply, not the thread";

    reply_from_menu();
    ASSERT_TRUE(shown(h, "thread-reply-strip"));
    const QString text = QStringLiteral("Отвечаю в ветке");
    h.type(text);
    testing::settle();
    ASSERT_TRUE(h.press("enter"));
    const store::Message *sent = nullptr;
    ASSERT_TRUE(testing::until([&] {
        sent = nullptr;
        for (const auto &m : store.thread->messages)
            if (m.text == text && m.id != 0)
                sent = &m;
        return sent != nullptr;
    }));
    ASSERT_TRUE(sent->reply);
    EXPECT_EQ(sent->reply->id, 957);
    EXPECT_EQ(sent->reply->sender_name, sender);
    testing::settle();
    EXPECT_FALSE(shown(h, "thread-reply-strip")) << "the reply went with the comment";
    h.screenshot("threads-reply-sent");
}

// With the server answering nothing the queue fills; the message it refuses gives its words and its
// reply back to the thread's input.
TEST(SideScenario, ARefusedMessageGivesItsWordsAndReplyBack) {
    Scene scene(false);
    ASSERT_TRUE(scene.shell);
    auto [shell, store, h] = scene.parts();
    ASSERT_TRUE(scene.open_comments());
    ASSERT_TRUE(testing::until([&] { return shown(h, "message-957") && shown(h, "thread-input"); }));
    ASSERT_TRUE(testing::with_world(store, [](wemb_demo::state::State &s) { s.answer_delay = 1h; }));
    // The queue holds five messages.
    for (int i = 1; i <= 5; ++i) {
        h.type(QStringLiteral("queued %1").arg(i));
        ASSERT_TRUE(h.press("enter"));
        ASSERT_TRUE(testing::until([&] { return shell.thread_input()->text().isEmpty(); })) << i;
    }
    // The queued rows come first, so that none moves the menu away from under the pointer.
    ASSERT_TRUE(testing::until([&] { return store.thread_pending().size() == 5; }));
    testing::settle();
    ASSERT_TRUE(testing::right_click(h, "message-957"));
    ASSERT_TRUE(h.wait_until([&] { return shown(h, "entry-reply"); }));
    h.click(h.find("entry-reply"));
    testing::settle();
    ASSERT_TRUE(shown(h, "thread-reply-strip"));
    const QString refused = QStringLiteral("one too many");
    h.type(refused);
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(testing::until([&] { return shell.thread_input()->text() == refused; }));
    EXPECT_TRUE(shown(h, "thread-reply-strip")) << "the reply came back with the words";
    EXPECT_FALSE(testing::toasts(h).isEmpty());
    h.screenshot("threads-refused-given-back");
}

TEST(SideScenario, PinForBothJumpFromTheBarUnpinAndReadersOfAGroupMessage) {
    Scene scene(false);
    ASSERT_TRUE(scene.open(203));
    auto [shell, store, h] = scene.parts();
    threads::Threads::of(shell).ask_pin(203, 803);
    testing::settle();
    ASSERT_NE(h.find("pin"), nullptr);
    EXPECT_TRUE(text_of(h, "pin-1").startsWith("Закрепить у меня и у "));
    h.screenshot("threads-pin-direct");
    ASSERT_TRUE(h.click("pin-1"));
    auto pinned = [&] {
        const store::Chat *c = store.lists.find_chat(203);
        return c ? c->pinned_count : -1;
    };
    ASSERT_TRUE(testing::until([&] { return pinned() == 1; }));
    EXPECT_EQ(scene.dialogs(), 0);

    // The bar's click jumps to the pinned message.
    store.highlight.reset();
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "pin-bar"); }));
    ASSERT_TRUE(h.click("pin-bar"));
    ASSERT_TRUE(testing::until([&] { return store.highlight == 803; }));

    const store::Chat *row = store.lists.find_chat(203);
    threads::Threads::of(shell).ask_unpin(203, 803, row->is_group, row->is_saved);
    testing::settle();
    EXPECT_EQ(text_of(h, "unpin") == "<none>", false);
    ASSERT_TRUE(h.click("unpin-confirm"));
    ASSERT_TRUE(testing::until([&] { return pinned() == 0; }));

    // Readers of an own message in the group: three people, in the server's order.
    shell.open_chat(206);
    threads::Threads::of(shell).show_readers(863);
    testing::settle();
    ASSERT_NE(h.find("readers-popup"), nullptr);
    ASSERT_TRUE(testing::until([&] { return text_of(h, "readers-title") == "Прочитали · 3"; }));
    // The list makes its rows at the window's next layout.
    EXPECT_TRUE(h.wait_until([&] { return h.find_all("reader-").size() == 3; }));
    // A reader with a photo shows it, as the chat list does, not a tile in a colour of its own.
    EXPECT_TRUE(testing::until([&] {
        const auto faces = h.find_all("face-of-reader-");
        return std::any_of(faces.begin(), faces.end(), [](QQuickItem *face) {
            const QVariant picture = face->property("picture");
            return picture.isValid() && !picture.isNull();
        });
    }));
    h.screenshot("threads-readers");
    ASSERT_TRUE(ui::RootItem::of(scene.window.window())->dialogs()->close_top());
    // Someone else's message: the server refuses, the popup says so.
    threads::Threads::of(shell).show_readers(861);
    ASSERT_TRUE(
        testing::until([&] { return text_of(h, "readers-line") == "Не удалось узнать, кто прочитал"; }));
}

TEST(SideScenario, SearchWaitsForTheLastKeystrokeDropsStaleAnswersAndJumps) {
    auto clock = std::make_shared<store::VirtualClock>();
    ShellContext context;
    context.clock = clock;
    Scene scene(false, context);
    ASSERT_TRUE(scene.open(202));
    auto [shell, store, h] = scene.parts();
    ASSERT_TRUE(shell.find_in_chat());
    testing::settle();
    ASSERT_NE(h.find("search-column"), nullptr);
    EXPECT_EQ(text_of(h, "search-close") == "<none>", false);

    // Three letters, then three more within the wait: one request, for all six.
    TextInput &input = *shell.chat_search_input();
    input.edited(QStringLiteral("мет"), 3);
    clock->advance(100ms);
    input.edited(QStringLiteral("методи"), 6);
    clock->advance(249ms);
    EXPECT_FALSE(store.chat_search) << "still waiting";
    clock->advance(1ms);
    ASSERT_TRUE(store.chat_search);
    EXPECT_EQ(store.chat_search->generation, 1u);
    EXPECT_EQ(store.chat_search->query, "методи");
    ASSERT_TRUE(testing::until([&] { return !store.chat_search->loading; }));
    ASSERT_FALSE(store.chat_search->hits.empty());
    testing::settle();
    EXPECT_EQ(text_of(h, "found-count"), QStringLiteral("Найдено: %1").arg(store.chat_search->hits.size()));
    h.screenshot("threads-search-dark-ru");

    // A click on a result makes the timeline jump to it; the column stays.
    const std::int64_t target = store.chat_search->hits.front().message;
    // The highlight lasts a moment, which a loaded machine can spend inside one pass of the loop:
    // every change of the store is looked at.
    bool lit = false;
    QObject life;
    QObject::connect(&store, &store::Store::changed, &life, [&] { lit = lit || store.highlight == target; });
    ASSERT_TRUE(h.click(QStringLiteral("hit-%1").arg(target)));
    ASSERT_TRUE(testing::until([&] { return lit; }));
    EXPECT_TRUE(shell.search_shown);

    // A query of blanks sends nothing and shows the hint.
    input.edited(QStringLiteral("   "), 3);
    clock->advance(250ms);
    EXPECT_FALSE(store.chat_search->loading);
    EXPECT_TRUE(store.chat_search->hits.empty());

    // A page asked for in one chat and answered after the switch to another is dropped unseen.
    input.edited(QStringLiteral("лаб"), 3);
    clock->advance(250ms);
    ASSERT_TRUE(store.chat_search && store.chat_search->loading);
    shell.open_chat(203);
    EXPECT_FALSE(shell.search_shown);
    EXPECT_TRUE(input.text().isEmpty());
    testing::until([] { return false; }, 600ms);
    EXPECT_FALSE(store.chat_search) << "the old chat's page did not land";
}

TEST(SideScenario, SearchReadersAndPinInTheLightThemeAndEnglish) {
    Scene scene(true);
    English language;
    ASSERT_TRUE(scene.shell);
    // An own file without words, found by its name.
    std::int64_t file = 0;
    ASSERT_TRUE(testing::with_world(scene.store(), [&](wemb_demo::state::State &w) {
        wemb_proto::v1::Message m;
        m.set_id(w.next_id());
        m.set_conversation_id(206);
        m.set_sender_id(w.me);
        m.set_created_at(w.now());
        m.mutable_media()->set_id("00000000-0000-4000-8000-00000000f11e");
        m.mutable_media()->set_kind("file");
        m.mutable_media()->set_name("Матанализ, билеты.pdf");
        m.mutable_media()->set_size(2048);
        file = w.append(std::move(m)).id();
    }));
    ASSERT_TRUE(scene.open(206));
    auto [shell, store, h] = scene.parts();
    // Typed as a user does: Ctrl+F, then the words.
    ASSERT_TRUE(h.press("ctrl-f"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "search-column"); }));
    h.type(QStringLiteral("матанализ"));
    ASSERT_TRUE(testing::until([&] { return store.chat_search && !store.chat_search->hits.empty(); }));
    testing::settle();
    EXPECT_EQ(text_of(h, "found-count"), QStringLiteral("Found: %1").arg(store.chat_search->hits.size()));
    // The file's hit reads its name, the words marked, not "Attachment".
    const auto hit = std::find_if(store.chat_search->hits.begin(), store.chat_search->hits.end(),
                                  [&](const store::Hit &found) { return found.message == file; });
    ASSERT_NE(hit, store.chat_search->hits.end());
    EXPECT_EQ(hit->name, "You");
    EXPECT_EQ(hit->text, "Матанализ, билеты.pdf");
    ASSERT_TRUE(testing::until([&] { return h.find(QStringLiteral("hit-%1").arg(file)) != nullptr; }));
    const auto plan = threads::plan_hit(*hit, QStringLiteral("матанализ"), {});
    EXPECT_EQ(plan.marks, (QList<QPair<int, int>>{{0, 18}}));
    h.screenshot("threads-search-light-en");

    threads::Threads::of(shell).show_readers(863);
    ASSERT_TRUE(testing::until([&] { return text_of(h, "readers-title") == "Read by · 3"; }));
    h.screenshot("threads-readers-light-en");
    ASSERT_TRUE(ui::RootItem::of(scene.window.window())->dialogs()->close_top());
    testing::settle();

    threads::Threads::of(shell).ask_pin(206, 863);
    testing::settle();
    EXPECT_EQ(text_of(h, "pin-1"), "Pin and Notify Everyone");
    h.screenshot("threads-pin-light-en");
    ASSERT_TRUE(h.click("pin-cancel"));
}

TEST(SideScenario, TheSharedColumnPagesAndShowsAnItemInTheChat) {
    for (const bool light : {false, true}) {
        std::optional<English> language;
        if (light)
            language.emplace();
        Scene scene(light);
        ASSERT_TRUE(scene.open(201));
        auto [shell, store, h] = scene.parts();
        threads::Threads::of(shell).shared_button(201, false);
        ASSERT_TRUE(testing::until([&] { return store.shared && !store.shared->loading; }));
        testing::settle();
        ASSERT_NE(h.find("shared-tile-904"), nullptr);
        EXPECT_FALSE(shown(h, "shared-more"));
        testing::until(
            [&] {
                return store.photo("00000000-0000-4000-8000-000000000904").state !=
                       store::PhotoState::State::Loading;
            },
            3s);
        testing::settle();
        h.screenshot(light ? "threads-shared-media-light-en" : "threads-shared-media-dark-ru");
        if (light)
            continue;

        // Twenty-one links, one after the other (the outbox takes a few at a time): a first page of
        // twenty with a further one, then the last.
        auto links = [&] {
            return std::count_if(
                store.lists.messages.begin(), store.lists.messages.end(),
                [](const store::Message &m) { return m.text.startsWith("https://wemb.example/"); });
        };
        for (int i = 0; i < 21; ++i) {
            store::Words words;
            words.text = "https://wemb.example/" + std::to_string(i);
            store.send(201, std::move(words));
            ASSERT_TRUE(
                testing::until([&] { return links() == i + 1 && store.lists.pending_entries().empty(); }));
        }
        ASSERT_TRUE(h.click("shared-links"));
        ASSERT_TRUE(testing::until(
            [&] { return store.shared && store.shared->category == "links" && !store.shared->loading; }));
        testing::settle();
        EXPECT_EQ(store.shared->items.size(), 20u);
        QList<QQuickItem *> rows = h.find_all("shared-link-");
        rows.removeIf([](QQuickItem *item) { return item->objectName().endsWith("-day"); });
        // The list makes the rows in sight and a few beyond them.
        EXPECT_GE(rows.size(), 10);
        EXPECT_LE(rows.size(), 20);
        // The day stands at the end of each row's line, not on a line of its own under the card.
        for (QQuickItem *row : rows) {
            QQuickItem *day = h.find(row->objectName() + "-day");
            ASSERT_NE(day, nullptr);
            EXPECT_NEAR(day->mapToItem(row, QPointF(0, day->height() / 2)).y(), row->height() / 2, 1)
                << row->objectName().toStdString();
            EXPECT_LE(row->height(), 48 + 1);
        }
        ASSERT_TRUE(shown(h, "shared-more"));
        h.screenshot("threads-shared-links-dark-ru");
        // The button lies below the fold: its handler is called as its click would.
        threads::Threads::of(shell).shared_more();
        ASSERT_TRUE(
            testing::until([&] { return store.shared->items.size() > 20 && !store.shared->loading; }));
        testing::settle();
        EXPECT_FALSE(shown(h, "shared-more")) << "the last page carried no cursor";

        // "Показать в чате" jumps to the message; the column stays.
        const std::int64_t first = store.shared->items.front().id;
        threads::Threads::of(shell).show_in_chat(first);
        ASSERT_TRUE(testing::until([&] { return store.highlight == first; }));
        EXPECT_TRUE(shell.shared_shown);
        ASSERT_TRUE(h.click("shared-close"));
        EXPECT_FALSE(store.shared);
    }
}

// A photo deleted leaves all that shows it: the chat page's shared block, the shared column, the viewer
// it is open in, and the picture cache.
TEST(SideScenario, ADeletedPhotoLeavesEveryViewAndCacheOfIt) {
    Scene scene(true);
    ASSERT_TRUE(scene.open(201));
    auto [shell, store, h] = scene.parts();
    const QString photo = QStringLiteral("00000000-0000-4000-8000-000000000904");
    ASSERT_TRUE(h.wait_until([&] { return shown(h, "chat-title"); }));
    ASSERT_TRUE(h.click("chat-title"));
    ASSERT_TRUE(h.wait_until([&] { return shown(h, "person-tile-904"); }));
    ASSERT_TRUE(h.click("person-media"));
    ASSERT_TRUE(h.wait_until([&] { return shown(h, "shared-tile-904"); }));
    ASSERT_TRUE(testing::until(
        [&] { return store.photo(photo.toStdString()).state == store::PhotoState::State::Ready; }));
    ASSERT_TRUE(h.wait_until([&] { return shown(h, "photo-" + photo); }));
    ASSERT_TRUE(h.click("photo-" + photo));
    ASSERT_TRUE(testing::until([&] { return shell.viewer_photo == photo; }));
    h.park_pointer();
    h.screenshot("threads-deleted-photo-open");

    // Deleted while open, as another device of the user would.
    store.delete_message(904, false);
    ASSERT_TRUE(testing::until([&] { return !shell.viewer_photo; })) << "the viewer closes";
    ASSERT_TRUE(h.wait_until([&] { return !shown(h, "shared-tile-904") && !shown(h, "photo-" + photo); }));
    testing::settle();
    EXPECT_FALSE(store.photos.contains(photo.toStdString())) << "its picture left the cache";
    EXPECT_FALSE(store.full_photo);
    ASSERT_TRUE(h.click("shared-close"));
    ASSERT_TRUE(h.wait_until([&] { return shown(h, "person-media"); }));
    EXPECT_FALSE(shown(h, "person-tile-904"));
    EXPECT_TRUE(std::none_of(store.preview->media.begin(), store.preview->media.end(),
                             [](const store::Message &m) { return m.id == 904; }));
    h.park_pointer();
    h.screenshot("threads-deleted-photo-gone");
}

} // namespace
} // namespace wemb::shell
