// The message actions over the real chat core and the demo server, in a shown window: a reaction set
// and taken back from the hover bar, a reply and an edit from the menu, deleting for the user and for
// everyone, three messages selected and forwarded to another chat, and a message reported; a reply made
// in another chat leading back there; a sticker's menu and set.
#include "shell/composer/composer.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/tests/support.hpp"
#include "ui/entries.hpp"

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using Actions = messages::MessageActions;

const store::Message *find(const store::Store &store, std::int64_t id) {
    for (const auto &m : store.lists.messages)
        if (m.id == id)
            return &m;
    return nullptr;
}

TEST(MessageActions, OverTheDemoServer) {
    testing::DemoWindow window;
    ASSERT_TRUE(window.shell);
    Shell &shell = *window.shell;
    auto &h = window.h;
    store::Store &store = window.store();
    Actions &actions = Actions::of(shell);
    const std::int64_t me = *store.lists.connection.user_id;

    ASSERT_GE(store.lists.chats.size(), 2u);
    const std::int64_t chat = store.lists.chats[0].id;
    const std::int64_t other = store.lists.chats[1].id;
    shell.open_chat(chat);
    ASSERT_TRUE(testing::until([&] { return store.lists.history_chat == chat; }));

    // Four messages of the user's own to act on.
    const std::vector<std::string> texts{"раз", "два", "три", "четыре"};
    for (const auto &t : texts) {
        store::Words words;
        words.text = t;
        store.send(chat, words);
    }
    std::vector<std::int64_t> ids;
    ASSERT_TRUE(testing::until([&] {
        ids.clear();
        for (const auto &t : texts)
            for (const auto &m : store.lists.messages)
                if (m.id != 0 && m.sender_id == me && m.text == QString::fromStdString(t))
                    ids.push_back(m.id);
        return ids.size() == texts.size() && store.lists.pending_entries().empty();
    }));
    testing::settle();

    // The menu's reply starts the composer's reply to the user's own message.
    {
        const auto entries = actions.menu(ids[3]);
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.back().value<ui::MenuEntry>().text, "Удалить");
        actions.chosen(messages::Action::Reply);
        ASSERT_TRUE(std::holds_alternative<Reply>(composer::Composer::of(shell).composing()));
        EXPECT_EQ(std::get<Reply>(composer::Composer::of(shell).composing()).message, ids[3]);
        EXPECT_EQ(std::get<Reply>(composer::Composer::of(shell).composing()).sender, "себе");
        composer::Composer::of(shell).cancel_composing();
    }

    // A reaction set from the hover bar's handler, then taken back.
    const QString like = QString::fromUtf8("👍");
    actions.react_to(ids[2], like);
    auto liked = [&] {
        const auto *m = find(store, ids[2]);
        return m && std::any_of(m->reactions.begin(), m->reactions.end(),
                                [&](const store::Reaction &r) { return r.emoji == like && r.me; });
    };
    QString failed;
    QObject::connect(&store, &store::Store::failure, [&](const QString &text) { failed = text; });
    ASSERT_TRUE(testing::until(liked)) << failed.toStdString();
    actions.react(*find(store, ids[2]), like);
    ASSERT_TRUE(testing::until([&] { return !liked(); }));

    // An edit from the menu fills the composer; sending changes the message.
    ASSERT_FALSE(actions.menu(ids[1]).isEmpty());
    actions.chosen(messages::Action::Edit);
    EXPECT_EQ(shell.composer()->text(), "два");
    shell.composer()->edited("два, исправлено", 15);
    composer::Composer::of(shell).send_with(chat, false);
    ASSERT_TRUE(testing::until([&] {
        const auto *m = find(store, ids[1]);
        return m && m->text == "два, исправлено";
    }));

    // Deleting for the user and for everyone through the confirmation's buttons.
    for (const auto &[index, button] : {std::pair{0, "delete-here"}, std::pair{1, "delete-everywhere"}}) {
        actions.menu(ids[std::size_t(index)]);
        actions.chosen(messages::Action::Delete);
        ASSERT_TRUE(h.wait_until([&] { return h.find(button) != nullptr; })) << button;
        if (index == 1)
            h.screenshot("message-delete-demo");
        ASSERT_TRUE(h.click(button));
        ASSERT_TRUE(testing::until([&] { return find(store, ids[std::size_t(index)]) == nullptr; }))
            << button;
    }
    testing::settle();

    // Three messages selected (one from the menu, two by clicks) and forwarded to the other chat.
    std::vector<std::int64_t> chosen;
    for (const auto &m : store.lists.messages)
        if (m.id != 0 && !m.service && !m.poll && !m.forward && !m.text.isEmpty())
            chosen.push_back(m.id);
    ASSERT_GE(chosen.size(), 3u);
    chosen.erase(chosen.begin(), chosen.end() - 3);
    actions.menu(chosen[0]);
    actions.chosen(messages::Action::Select);
    // The chat opened at its unread line, and the photo above made it taller: the newest rows are
    // brought into view before they are clicked.
    store.go_to_end();
    testing::settle();
    for (std::size_t i = 1; i < 3; ++i)
        ASSERT_TRUE(h.click("pick-" + QString::number(chosen[i])));
    ASSERT_TRUE(h.wait_until([&] { return messages::MessageActions::of(shell).selected().size() == 3; }));
    EXPECT_EQ(actions.bar().title, "Выбрано: 3");
    h.screenshot("message-selection-demo");
    std::vector<QString> forwarded;
    for (const auto &m : messages::MessageActions::of(shell).selected())
        forwarded.push_back(m.text);
    ASSERT_TRUE(h.click("selection-forward"));
    EXPECT_FALSE(shell.selection);
    ASSERT_TRUE(h.wait_until([&] { return h.find("forward-to-" + QString::number(other)) != nullptr; }));
    h.screenshot("message-forward-picker-demo");
    // As the picker's rows may be made again: clicked once one stays under the pointer.
    ASSERT_TRUE(h.wait_until([&] { return h.click("forward-to-" + QString::number(other)); }));
    EXPECT_EQ(shell.conversation(), other) << "the chosen chat opens at once";
    ASSERT_TRUE(testing::until([&] {
        if (store.lists.history_chat != other || store.lists.messages.size() < 3)
            return false;
        const auto &list = store.lists.messages;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto &m = list[list.size() - 3 + i];
            if (!m.forward || m.forward->text != forwarded[i])
                return false;
        }
        return true;
    }));

    // A report of another person's message, in the first chat that has one.
    const store::Message *theirs = nullptr;
    for (const auto &row : std::vector<store::Chat>(store.lists.chats)) {
        shell.open_chat(row.id);
        ASSERT_TRUE(testing::until([&] { return store.lists.history_chat == row.id; }));
        for (const auto &m : store.lists.messages)
            if (m.id != 0 && m.sender_id != me && !m.service)
                theirs = &m;
        if (theirs)
            break;
    }
    ASSERT_NE(theirs, nullptr);
    QString done;
    QObject::connect(&store, &store::Store::done, [&](const QString &text) { done = text; });
    const auto entries = actions.menu(theirs->id);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QVariant &e) {
        return e.value<ui::MenuEntry>().kind == ui::MenuEntry::Kind::Report;
    }));
    actions.reported("abuse");
    ASSERT_TRUE(testing::until([&] { return !done.isEmpty(); }));
    EXPECT_EQ(done, "Жалоба отправлена. Её рассмотрят в течение суток.");

    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

// A reply made in another chat: its quote names the chat it came from, and a click on it opens that
// chat at the answered message.
TEST(MessageActions, AReplyMadeElsewhereOpensItsChatAtTheAnsweredMessage) {
    testing::DemoWindow window;
    ASSERT_TRUE(window.shell);
    Shell &shell = *window.shell;
    auto &h = window.h;
    store::Store &store = window.store();
    QStringList failures;
    QObject::connect(&store, &store::Store::failure, [&](const QString &text) { failures << text; });
    shell.open_chat(201);
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "message-903"); }));
    ASSERT_TRUE(testing::right_click(h, "message-903"));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "entry-reply-elsewhere"); }));
    h.click(h.find("entry-reply-elsewhere"));
    // The picker's rows may be made again as its list comes: a row that went as the pointer came over it
    // was not clicked, and the one made in its place is.
    ASSERT_TRUE(h.wait_until([&] { return h.click("forward-to-202"); }));
    ASSERT_TRUE(testing::until([&] { return store.lists.history_chat == 202; }));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "composer-area"); }));
    h.type(QStringLiteral("Давай"));
    ASSERT_TRUE(h.press("enter"));
    std::int64_t reply = 0;
    ASSERT_TRUE(testing::until([&] {
        for (const auto &m : store.lists.messages)
            if (m.id != 0 && m.reply && m.reply->id == 903)
                reply = m.id;
        return reply != 0;
    }));
    EXPECT_EQ(find(store, reply)->reply->conversation_id, 201);
    const QString quote = QStringLiteral("quote-%1").arg(reply);
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, quote); }));
    h.park_pointer();
    h.screenshot("message-reply-elsewhere-demo");

    ASSERT_TRUE(h.click(quote));
    ASSERT_TRUE(testing::until([&] { return shell.conversation() == 201 && store.highlight == 903; }))
        << failures.join(", ").toStdString();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();
    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

// A sticker's emoji are no words of its sender's: its menu has nothing to quote or copy; a click on it
// opens its set, the built-in one without asking the server.
TEST(MessageActions, AStickerOffersNoWordsAndOpensItsSet) {
    testing::DemoWindow window;
    ASSERT_TRUE(window.shell);
    Shell &shell = *window.shell;
    auto &h = window.h;
    shell.open_chat(201);
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "sticker-905"); }));
    ASSERT_TRUE(testing::right_click(h, "sticker-905"));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "entry-reply"); }));
    EXPECT_TRUE(testing::shown(h, "entry-forward"));
    for (const char *none : {"entry-quote", "entry-copy-text", "entry-edit"})
        EXPECT_FALSE(testing::shown(h, none)) << none;
    ASSERT_TRUE(h.press("escape"));
    ASSERT_TRUE(h.wait_until([&] { return !testing::shown(h, "entry-reply"); }));

    ASSERT_TRUE(h.click("sticker-905"));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "sticker-set-count"); }));
    EXPECT_EQ(h.find("sticker-set-title")->property("text").toString(), "Wemb");
    EXPECT_EQ(h.find("sticker-set-count")->property("text").toString(), "13 стикеров");
    EXPECT_EQ(h.find_all("sticker-set-cell-").size(), 13);
    EXPECT_FALSE(testing::shown(h, "sticker-set-keep")) << "the panel always has the built-in set";
    h.park_pointer();
    h.screenshot("message-sticker-set-demo");
    ASSERT_TRUE(h.click("sticker-set-close"));
    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

} // namespace
} // namespace wemb::shell
