// The message actions as a user reaches them, through the window's own views over the demo server: the
// thread column's menu, hover bar and chips act on the thread's own messages; a message of several lines
// keeps its line breaks; every entry a message menu shows does something; a thread waits for the
// community's rules as its channel does; a refused comment says why.
#include "demo/state.hpp"
#include "shell/composer/composer.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/schedule/schedule.hpp"
#include "shell/sidebar/sidebar.hpp"
#include "shell/tests/support.hpp"
#include "shell/threads/threads.hpp"
#include "shell/timeline/view.hpp"
#include "shell/timeline/words_text.hpp"
#include "ui/entries.hpp"
#include "ui/root.hpp"
#include "ui/toasts.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

namespace wemb::shell {
namespace {

using testing::right_click;
using timeline::TimelineView;

const store::Message *in(const std::vector<store::Message> &list, std::int64_t id) {
    for (const auto &m : list)
        if (m.id == id)
            return &m;
    return nullptr;
}

// Clicks the entry `id` of the open menu once it is shown.
bool choose(ui::testing::Harness &h, const QString &id) {
    if (!h.wait_until([&] {
            auto *item = h.find(id);
            return item && item->isVisible();
        }))
        return false;
    h.click(h.find(id));
    testing::settle();
    return true;
}

// Every toast the window shows from now on, while this lives.
struct Heard {
    std::vector<QString> texts;
    QObject life;
    explicit Heard(QQuickWindow *window) {
        auto *toasts = ui::RootItem::of(window)->toasts();
        QObject::connect(
            toasts, &QAbstractItemModel::rowsInserted, &life,
            [this, toasts](const QModelIndex &, int first, int) { texts.push_back(toasts->text(first)); });
    }
    std::size_t count(const QString &text) const {
        return std::size_t(std::count(texts.begin(), texts.end(), text));
    }
};

// What a look at the channel sees of its messages: each one's id, text and reactions.
using Seen = std::vector<std::tuple<std::int64_t, QString, std::vector<store::Reaction>>>;
Seen seen(const std::vector<store::Message> &list) {
    Seen out;
    for (const auto &m : list)
        out.emplace_back(m.id, m.text, m.reactions);
    return out;
}

// A club channel's thread, open in its column, with the rules of the club accepted.
struct Club : testing::DemoWindow {
    bool open_thread(bool accept = true) {
        if (!shell)
            return false;
        shell->open_community(401);
        if (!testing::until([&] { return store().community && store().community->section(411); }))
            return false;
        if (accept) {
            bool accepted = false;
            store().accept_rules().then(shell->window(), [&](store::Ack) { accepted = true; });
            if (!testing::until([&] { return accepted; }))
                return false;
        }
        shell->open_section(411);
        if (!testing::until([&] { return store().lists.history_chat == 411; }))
            return false;
        threads::Threads::of(*shell).open_thread(411, 950);
        const bool ready = testing::until(
            [&] { return store().thread && store().thread->state == wemb::threads::Load::Ready; });
        testing::settle();
        return ready;
    }
    // Types a reply into the thread's field and sends it with Enter.
    void reply(const QString &text) {
        ASSERT_NE(h.find("thread-input"), nullptr);
        shell->thread_input()->focus();
        testing::settle();
        h.type(text);
        testing::settle();
        ASSERT_TRUE(h.press("enter"));
    }
};

TEST(ThreadColumn, ItsMenuBarAndChipsActOnTheThreadsOwnMessages) {
    Club club;
    ASSERT_TRUE(club.open_thread());
    Shell &shell = *club.shell;
    store::Store &store = club.store();
    auto &h = club.h;

    const QString mine = QStringLiteral("Мой ответ в ветке");
    club.reply(mine);
    std::int64_t id = 0;
    ASSERT_TRUE(testing::until([&] {
        for (const auto &m : store.thread->messages)
            if (m.text == mine && m.id != 0)
                id = m.id;
        return id != 0;
    }));
    testing::settle();
    const Seen channel = seen(store.lists.messages);
    ASSERT_FALSE(channel.empty());
    const QString reply = QStringLiteral("message-%1").arg(id);
    ASSERT_NE(h.find(reply), nullptr);

    // The hover bar's reaction lands on the reply, and its chip takes it back.
    TimelineView::of_thread(shell)->hover(id, true);
    const QString like = QString::fromUtf8("👍");
    ASSERT_TRUE(h.wait_until([&] { return h.find(QStringLiteral("react-%1-").arg(id) + like) != nullptr; }));
    h.click(h.find(QStringLiteral("react-%1-").arg(id) + like));
    auto reacted = [&](bool on) {
        const auto *m = in(store.thread->messages, id);
        return m && std::any_of(m->reactions.begin(), m->reactions.end(),
                                [&](const store::Reaction &r) { return r.emoji == like && r.me; }) == on;
    };
    ASSERT_TRUE(testing::until([&] { return reacted(true); })) << "the reaction went to the reply";
    testing::settle();
    EXPECT_EQ(seen(store.lists.messages), channel);
    h.screenshot("thread-reply-reacted");

    // Its menu edits the reply, through the composer's edit.
    ASSERT_TRUE(right_click(h, reply));
    ASSERT_TRUE(choose(h, "entry-edit"));
    const auto *edit = std::get_if<Edit>(&composer::Composer::of(shell).composing());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->message, id);
    const QString fixed = QStringLiteral("Исправленный ответ");
    shell.composer()->edited(fixed, int(fixed.size()));
    composer::Composer::of(shell).send_with(411, false);
    ASSERT_TRUE(testing::until([&] {
        const auto *m = in(store.thread->messages, id);
        return m && m->text == fixed;
    }));
    EXPECT_EQ(seen(store.lists.messages), channel);

    // And deletes it for everyone.
    ASSERT_TRUE(right_click(h, reply));
    ASSERT_TRUE(choose(h, "entry-delete"));
    ASSERT_TRUE(choose(h, "delete-everywhere"));
    ASSERT_TRUE(testing::until([&] { return in(store.thread->messages, id) == nullptr; }));
    testing::settle();
    EXPECT_EQ(seen(store.lists.messages), channel) << "the channel is untouched";
}

TEST(Composer, AMessageOfThreeLinesArrivesInThreeLines) {
    testing::DemoWindow window;
    ASSERT_TRUE(window.shell);
    Shell &shell = *window.shell;
    store::Store &store = window.store();
    auto &h = window.h;
    shell.open_chat(203);
    // The chat is named before its rows are read; the one-line message below is among them.
    ASSERT_TRUE(
        testing::until([&] { return store.lists.history_chat == 203 && in(store.lists.messages, 804); }));
    testing::settle();
    shell.composer()->focus();
    testing::settle();
    h.type("line one");
    ASSERT_TRUE(h.press("shift-enter"));
    h.type("line two");
    ASSERT_TRUE(h.press("shift-enter"));
    h.type("line three");
    testing::settle();
    ASSERT_TRUE(h.press("enter"));

    const QString sent = QStringLiteral("line one\nline two\nline three");
    std::int64_t id = 0;
    ASSERT_TRUE(testing::until([&] {
        for (const auto &m : store.lists.messages)
            if (m.id != 0 && m.text.startsWith(QStringLiteral("line one")))
                id = m.id;
        return id != 0;
    }));
    EXPECT_EQ(in(store.lists.messages, id)->text, sent) << "the store keeps the line breaks";
    // The row is the store's at once; its bubble is made at the list's next layout.
    const QString name = QStringLiteral("message-%1").arg(id);
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, name); }));
    QQuickItem *bubble = h.find(name);
    const auto words = bubble->findChildren<timeline::WordsText *>();
    ASSERT_FALSE(words.isEmpty());
    EXPECT_EQ(words.front()->plan().text, sent) << "and so does the bubble";
    // Drawn in three lines: three times as tall as a message of one line.
    QQuickItem *one = h.find("message-804");
    ASSERT_NE(one, nullptr);
    const auto single = one->findChildren<timeline::WordsText *>();
    ASSERT_FALSE(single.isEmpty());
    EXPECT_GE(words.front()->implicitHeight(), 2.5 * single.front()->implicitHeight());
    h.screenshot("composer-three-lines");
}

// Every entry the message, chat and composer menus show, chosen through the menu, makes something happen:
// a dialog, a mode of the composer, a selection, the clipboard, a toast, a change of the chat's row.
TEST(Menus, EveryShownEntryDoesSomething) {
    testing::DemoWindow window;
    ASSERT_TRUE(window.shell);
    Shell &shell = *window.shell;
    store::Store &store = window.store();
    auto &h = window.h;
    auto *root = ui::RootItem::of(window.window.window());
    shell.open_chat(206);
    ASSERT_TRUE(
        testing::until([&] { return store.lists.history_chat == 206 && in(store.lists.messages, 863); }));
    testing::settle();

    using Row = std::tuple<bool, bool, bool, bool, std::int64_t, bool>;
    auto row_of = [&](std::int64_t chat) {
        for (const auto *list : {&store.lists.chats, &store.lists.archived})
            for (const auto &c : *list)
                if (c.id == chat)
                    return Row{c.is_pinned, c.is_muted, c.is_archived, c.marked_unread, c.unread, true};
        return Row{};
    };
    struct State {
        int dialogs;
        std::size_t composing;
        bool selecting;
        QString clipboard;
        int toasts;
        Row chat;
        QString composer;
        bool operator==(const State &) const = default;
    };
    auto state = [&](std::int64_t chat) {
        return State{window.dialogs(),
                     composer::Composer::of(shell).composing().index(),
                     shell.selection.has_value(),
                     QGuiApplication::clipboard()->text(),
                     root->toasts()->count(),
                     row_of(chat),
                     shell.composer()->text()};
    };
    auto reset = [&] {
        root->dialogs()->close(root->dialogs()->count());
        composer::Composer::of(shell).cancel_composing();
        shell.end_selection();
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        testing::settle();
    };
    // Opens the menu, chooses `entry` and waits for a change.
    auto exercise = [&](std::int64_t chat, const std::function<bool()> &open, const QString &entry) {
        reset();
        const State before = state(chat);
        ASSERT_TRUE(open()) << entry.toStdString();
        ASSERT_TRUE(choose(h, entry)) << entry.toStdString();
        EXPECT_TRUE(h.wait_until([&] { return state(chat) != before; }))
            << "the entry " << entry.toStdString() << " did nothing";
    };

    // The message menu of the user's own message and of another member's, in a group the user administers.
    for (const std::int64_t id : {863, 861}) {
        std::vector<QString> entries;
        for (const auto &e : messages::MessageActions::of(shell).menu_for(*in(store.lists.messages, id)))
            if (e.kind == ui::MenuEntry::Kind::Action || e.kind == ui::MenuEntry::Kind::Destructive)
                entries.push_back(e.id);
        ASSERT_GE(entries.size(), 5u);
        for (const auto &entry : entries)
            exercise(
                206, [&] { return right_click(h, QStringLiteral("message-%1").arg(id)); }, entry);
    }

    // The chat menu of a sidebar row, its archiving last (the row leaves the list).
    std::vector<QString> entries;
    for (const auto &e : sidebar::Sidebar::of(shell).chat_menu(203)) {
        const auto entry = e.value<ui::MenuEntry>();
        if ((entry.kind == ui::MenuEntry::Kind::Action || entry.kind == ui::MenuEntry::Kind::Destructive) &&
            entry.enabled)
            entries.push_back(entry.id);
    }
    ASSERT_GE(entries.size(), 4u);
    std::stable_partition(entries.begin(), entries.end(),
                          [](const QString &e) { return e != u"chat-archive"; });
    for (const auto &entry : entries)
        exercise(
            203, [&] { return h.wait_until([&] { return right_click(h, "chat-203"); }); }, entry);

    // The composer's send menu, with words in the composer.
    shell.open_chat(201);
    ASSERT_TRUE(testing::until([&] { return store.lists.history_chat == 201; }));
    const QString words = QStringLiteral("Позже или тихо");
    shell.composer()->edited(words, int(words.size()));
    std::vector<QString> sends;
    for (const auto &e : scheduled::Scheduling::of(shell).send_menu(201))
        sends.push_back(e.value<ui::MenuEntry>().id);
    EXPECT_FALSE(sends.empty());
    for (const auto &send : sends) {
        reset();
        shell.composer()->edited(words, int(words.size()));
        testing::settle();
        exercise(
            201,
            [&] {
                return h.wait_until([&] { return h.find("send") && h.find("send")->isVisible(); }) &&
                       right_click(h, "send");
            },
            send);
    }
    reset();
}

TEST(ThreadColumn, TheRulesBarStandsInTheFieldsPlaceUntilTheRulesAreAccepted) {
    Club club;
    ASSERT_TRUE(club.open_thread(false));
    Shell &shell = *club.shell;
    store::Store &store = club.store();
    auto &h = club.h;
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "thread-rules-read"); }));
    EXPECT_FALSE(testing::shown(h, "thread-input"));
    h.park_pointer();
    h.screenshot("thread-rules-bar");
    // Enter in the hidden field sends nothing and keeps the words.
    shell.thread_input()->edited(QStringLiteral("Без правил"), 10);
    shell.thread_input()->enter(false, false);
    testing::settle();
    EXPECT_EQ(shell.thread_input()->text(), QStringLiteral("Без правил"));
    EXPECT_TRUE(std::none_of(store.lists.queue.begin(), store.lists.queue.end(),
                             [](const store::Queued &q) { return q.thread_id.has_value(); }));

    ASSERT_TRUE(h.click("thread-rules-read"));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "rules-accept"); }));
    h.screenshot("thread-rules-dialog");
    ASSERT_TRUE(h.click("rules-accept"));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "thread-input"); }));
    EXPECT_FALSE(testing::shown(h, "thread-rules-read"));
    EXPECT_TRUE(store.community->rules_accepted);
    h.screenshot("thread-rules-accepted");
}

TEST(ThreadColumn, ARefusedCommentSaysWhy) {
    Club club;
    ASSERT_TRUE(club.open_thread());
    Shell &shell = *club.shell;
    store::Store &store = club.store();
    auto &h = club.h;
    // The thread closed on the server while the column still shows it open: the server refuses.
    ASSERT_TRUE(
        testing::with_world(store, [](wemb_demo::state::State &s) { s.threads.at(950).locked = true; }));
    Heard heard(shell.window());
    club.reply(QStringLiteral("Без правил"));
    const auto failed = [&]() -> const store::Queued * {
        for (const auto &q : store.lists.queue)
            if (q.failed && q.thread_id)
                return &q;
        return nullptr;
    };
    ASSERT_TRUE(testing::until([&] { return failed() != nullptr; }));
    ASSERT_TRUE(failed()->error);
    const QString why = *failed()->error;
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(h.wait_until([&] { return heard.count(why) == 1; })) << why.toStdString();

    // The send menu of the failed row gives the reason first, then sending again says it again.
    const QString row = QStringLiteral("row-") + QString::fromStdString(failed()->key);
    auto *view = TimelineView::of_thread(shell);
    int index = -1;
    for (int i = 0; index < 0 && i < int(view->thread_count()); ++i)
        if (view->key(i, 0) == row)
            index = i;
    ASSERT_GE(index, 0);
    const auto menu = view->menu(index, 0);
    ASSERT_EQ(menu.size(), 3);
    EXPECT_EQ(menu[0].toMap().value("id").toString(), "send-reason");
    EXPECT_EQ(menu[0].toMap().value("text").toString(), why);
    view->send_again(QString::fromStdString(failed()->key));
    EXPECT_TRUE(h.wait_until([&] { return heard.count(why) == 2; })) << "a failed retry says why";
}

TEST(ThreadColumn, WithoutACoreTheFieldKeepsItsText) {
    testing::OfflineWindow shown;
    Shell &shell = shown.shell;
    shown.feed(testing::connected(7, testing::Json::array()));
    shown.store().thread = wemb::threads::Open{};
    shown.store().thread->chat = 411;
    shown.store().thread->root = 950;
    shown.show();
    Heard heard(shell.window());
    shell.thread_input()->edited(QStringLiteral("Не потерять"), 11);
    shell.thread_input()->enter(false, false);
    testing::settle();
    EXPECT_EQ(shell.thread_input()->text(), QStringLiteral("Не потерять"));
    EXPECT_EQ(heard.count(QStringLiteral("Нет соединения")), 1u);
}

} // namespace
} // namespace wemb::shell
