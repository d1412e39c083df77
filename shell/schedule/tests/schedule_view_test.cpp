// Scheduling over the real chat core and the demo server: a message sent later is listed, moved with the
// picker, sent now or deleted after its confirmation; the reminders of the saved-messages chat, a failed
// load with its retry, and the send button's menu. Each step leaves a screenshot.
#include "shell/composer/composer.hpp"
#include "shell/schedule/schedule.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"
#include "ui/dialogs.hpp"
#include "ui/entries.hpp"
#include "ui/root.hpp"
#include "ui/toasts.hpp"

#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using testing::English;

// The stack belongs to the window's root item. Neither the root nor its stack is checked for null,
// so the window must already have its root item.
ui::DialogStack &dialogs(testing::Window &window) {
    return *ui::RootItem::of(window.window())->dialogs();
}

// Reads an object-valued property of the topmost dialog. The result is null when no dialog is
// open, the property is absent or its object is not a T, so callers assert on it before use. Only
// the top counts: a dialog opened above hides the one below from this lookup.
template <class T> T *top_property(testing::Window &window, const char *name) {
    QObject *top = dialogs(window).top();
    return top ? qobject_cast<T *>(top->property(name).value<QObject *>()) : nullptr;
}

// Enters text through edited(), with the text's length as its second argument; the tests use
// set_text() only to empty the composer.
void type_into_composer(Shell &shell, const QString &text) {
    shell.composer()->edited(text, int(text.size()));
}

TEST(ScheduledView, SendLaterThenMoveSendNowAndDelete) {
    testing::DemoWindow shown;
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    testing::Window &window = shown.window;
    auto &h = shown.h;
    store::Store &store = shown.store();
    // There is no break, so the last chat that is neither saved nor a group wins. The pointer
    // leads into the store's own list, so only the id is kept for the steps that let the event
    // loop run.
    const store::Chat *chat_row = nullptr;
    for (const auto &c : store.lists.chats)
        if (!c.is_saved && !c.is_group)
            chat_row = &c;
    ASSERT_NE(chat_row, nullptr);
    const std::int64_t chat = chat_row->id;
    shell.open_chat(chat);
    // Opening is asynchronous. The test goes on only once the store's history belongs to this
    // chat.
    ASSERT_TRUE(testing::until([&] { return store.lists.history_chat == chat; }));

    // The send menu offers both entries with text in the composer, and "Отправить позже" opens the picker.
    type_into_composer(shell, QStringLiteral("  Купить билеты \n"));
    // The text typed above has blanks and a newline around it on purpose: the listing check
    // further down proves that they are trimmed.
    const QVariantList menu = scheduled::Scheduling::of(shell).send_menu(chat);
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[1].value<ui::MenuEntry>().text, "Отправить позже");
    // Choosing the entry pushes the picker onto the dialog stack, which is why the lookup on the
    // next line can find it as the top dialog.
    scheduled::Scheduling::of(shell).send_menu_chosen(scheduled::Scheduling::SendAction::Later, chat);
    auto *when = top_property<scheduled::When>(window, "when");
    ASSERT_NE(when, nullptr);
    EXPECT_EQ(when->title(), "Отправить позже");
    EXPECT_EQ(when->done_label(), "Отправить");
    when->choose_day(when->labels()[1]);
    when->set_time(QStringLiteral("09:30"));
    testing::settle();
    h.screenshot("schedule-picker");
    ASSERT_TRUE(h.click("when-done"));
    testing::settle();
    // A confirmed picker leaves no dialog behind and takes the text out of the composer, so the
    // next message starts from a blank one.
    EXPECT_EQ(dialogs(window).count(), 0);
    EXPECT_TRUE(shell.composer()->text().isEmpty());

    type_into_composer(shell, QStringLiteral("Второе"));
    // Skips the picker: send_later() takes the moment itself, here 7200 seconds or two hours after
    // the shell's clock.
    scheduled::Scheduling::of(shell).send_later(std::uint32_t(shell.wall_now() + 7200), chat);
    EXPECT_TRUE(shell.composer()->text().isEmpty());

    scheduled::Scheduling::of(shell).show_scheduled(chat);
    auto *listing = top_property<scheduled::Listing>(window, "listing");
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(listing->title(), "Отложенные сообщения");
    // The listing fills asynchronously. Both messages must be in before the code below indexes 0
    // and 1.
    ASSERT_TRUE(testing::until([&] { return listing->messages().size() == 2; }));
    testing::settle();
    // In the server's order; the later-sent one is first here (it goes sooner).
    const bool tickets_first = listing->messages()[0].text() == "Купить билеты";
    // These are copies, since both messages are still read after the listing has changed or
    // dropped its rows. Either order is accepted: if the tickets message sits at index 1, first
    // takes index 1 and second takes index 0.
    const auto first = listing->messages()[tickets_first ? 0 : 1];
    const auto second = listing->messages()[tickets_first ? 1 : 0];
    EXPECT_EQ(first.text(), "Купить билеты") << "scheduled without the blanks around it";
    EXPECT_EQ(second.text(), "Второе");
    // The list's rows are made in a later frame than the listing's messages.
    ASSERT_TRUE(
        h.wait_until([&] { return h.find(QStringLiteral("scheduled-menu-%1").arg(first.id())) != nullptr; }));
    // The hint goes with a filled list; after the last deletion below the same item is expected to
    // be hidden.
    ASSERT_NE(h.find("scheduled-hint"), nullptr);
    EXPECT_TRUE(h.find("scheduled-hint")->isVisible());
    h.screenshot("schedule-list");

    // Change the time through the row's menu: the picker starts at the planned moment.
    ASSERT_TRUE(h.click(QStringLiteral("scheduled-menu-%1").arg(first.id())));
    testing::settle();
    ASSERT_NE(h.find("scheduled-move"), nullptr);
    h.screenshot("schedule-row-menu");
    ASSERT_TRUE(h.click("scheduled-move"));
    testing::settle();
    // The picker now lies on top of the listing's dialog, so the top lookup finds this new one.
    auto *move = top_property<scheduled::When>(window, "when");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->title(), "Изменить время");
    EXPECT_EQ(move->done_label(), "Сохранить");
    // The picker works in whole minutes, so the seconds are cut off before comparing: a send_at of
    // 1030 gives 1030 - 10 = 1020.
    EXPECT_EQ(move->moment(), first.send_at() - first.send_at() % 60) << "the planned minute";
    move->choose_day(move->labels()[3]);
    // 18:05 differs from the 09:30 chosen earlier, so the new moment cannot equal the old one and
    // the wait below cannot pass before the move has happened.
    move->set_time(QStringLiteral("18:05"));
    // Read before the click, because confirming closes the picker and the object behind `move` may
    // go with it.
    const std::uint32_t moved = move->moment();
    ASSERT_TRUE(h.click("when-done"));
    // The message is looked up by id and not by index, since a new time may change its place in
    // the list.
    ASSERT_TRUE(testing::until([&] {
        for (const auto &m : listing->messages())
            if (m.id() == first.id())
                return m.send_at() == moved;
        return false;
    }));
    EXPECT_EQ(dialogs(window).count(), 1) << "the list stays open";

    // Send now acts at once; the message leaves the list.
    listing->row_chosen(scheduled::Listing::RowAction::Now, second.id());
    ASSERT_TRUE(testing::until([&] { return listing->messages().size() == 1; }));
    EXPECT_EQ(listing->messages()[0].id(), first.id());

    // Delete asks first; cancelling sends nothing.
    listing->row_chosen(scheduled::Listing::RowAction::Delete, first.id());
    testing::settle();
    // Two dialogs: the listing and the confirmation above it. The row is still there at this
    // point, as nothing is deleted before the answer.
    ASSERT_EQ(dialogs(window).count(), 2);
    h.screenshot("schedule-delete-confirm");
    ASSERT_TRUE(h.click("confirm-cancel"));
    testing::settle();
    EXPECT_EQ(dialogs(window).count(), 1);
    EXPECT_EQ(listing->messages().size(), 1u);
    // The same deletion is asked for again, which also shows that a cancelled confirmation leaves
    // the row usable.
    listing->row_chosen(scheduled::Listing::RowAction::Delete, first.id());
    testing::settle();
    ASSERT_TRUE(h.click("confirm-action"));
    // The row goes only after the request is answered, so the empty state is looked for after this
    // wait.
    ASSERT_TRUE(testing::until([&] { return listing->messages().empty(); }));
    testing::settle();
    ASSERT_NE(h.find("scheduled-empty"), nullptr);
    EXPECT_TRUE(h.find("scheduled-empty")->isVisible());
    EXPECT_FALSE(h.find("scheduled-hint")->isVisible());
    h.screenshot("schedule-list-empty");
    ASSERT_TRUE(h.click("scheduled-close"));
    testing::settle();
    EXPECT_EQ(dialogs(window).count(), 0);
}

TEST(ScheduledView, RemindersInTheSavedChatInBothLanguagesAndThemes) {
    // Both rounds share this demo while each gets its own window. The empty list expected in the
    // second round therefore depends on the first one scheduling nothing.
    testing::Demo demo;
    ASSERT_TRUE(demo.ready());
    for (bool light : {true, false}) {
        testing::DemoWindow shown(demo, light);
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        testing::Window &window = shown.window;
        // The saved-messages chat is the chat with oneself.
        std::optional<std::int64_t> opened;
        // The answer arrives later through the event loop and is written to the local `opened`, so
        // the wait below has to come before any use of the id.
        demo.store->chat_with(shell.own_id()).then(&shell, [&](std::optional<std::int64_t> id) {
            opened = id;
        });
        // Two things must arrive: the id and the chat's row in the store's list. The row must also
        // be marked as saved, since the reminder wording checked below belongs to that kind of
        // chat.
        ASSERT_TRUE(testing::until([&] {
            const store::Chat *row = opened ? demo.store->lists.find_chat(*opened) : nullptr;
            return row != nullptr && row->is_saved;
        }));
        const std::int64_t chat = *opened;
        type_into_composer(shell, QStringLiteral("Позвонить маме"));
        // The last entry is the one that reads "Отправить позже" in an ordinary chat; here the
        // saved chat turns it into a reminder.
        EXPECT_EQ(scheduled::Scheduling::of(shell).send_menu(chat).back().value<ui::MenuEntry>().text,
                  "Напомнить");
        // An hour from now, in the minute of the dialog's opening (the clock may pass a minute meanwhile).
        const auto before = shell.wall_now();
        scheduled::Scheduling::of(shell).ask_send_later(chat);
        auto *when = top_property<scheduled::When>(window, "when");
        ASSERT_NE(when, nullptr);
        EXPECT_EQ(when->title(), "Напомнить");
        EXPECT_EQ(when->done_label(), "Напомнить");
        // Both bounds are in whole minutes, taken before and after the opening. With before = 7199
        // the lower bound is 10799 / 60 = 179; a dialog opened at 7200 gives 10800 / 60 = 180,
        // which the upper bound, read later, still allows.
        EXPECT_GE(std::int64_t(when->moment()) / 60, (before + 3600) / 60);
        EXPECT_LE(std::int64_t(when->moment()) / 60, (shell.wall_now() + 3600) / 60);
        ASSERT_TRUE(window.harness.click("when-cancel"));
        testing::settle();
        EXPECT_EQ(shell.composer()->text(), "Позвонить маме") << "cancelling schedules nothing";

        // English starts only after the Russian texts above are checked, so those expectations
        // hold in both rounds. Being local to the loop body, it lasts until the round ends.
        std::optional<English> english;
        if (!light)
            english.emplace();
        scheduled::Scheduling::of(shell).show_scheduled(chat);
        auto *listing = top_property<scheduled::Listing>(window, "listing");
        ASSERT_NE(listing, nullptr);
        // Waits for the state and not for a count: a list that has not loaded yet has no messages
        // either, so its size would prove nothing.
        ASSERT_TRUE(testing::until([&] { return listing->state() == scheduled::Listing::State::Loaded; }));
        testing::settle();
        EXPECT_EQ(listing->title(), light ? "Напоминания" : "Reminders");
        EXPECT_TRUE(window.harness.find("scheduled-empty")->isVisible());
        window.harness.screenshot(light ? "schedule-reminders-empty-light-ru"
                                        : "schedule-reminders-empty-dark-en");
        // Takes the listing off the stack so that the picker's screenshot shows no dialog beneath
        // it; `listing` is not used after this.
        dialogs(window).close(1);
        scheduled::Scheduling::of(shell).ask_send_later(chat);
        testing::settle();
        window.harness.screenshot(light ? "schedule-picker-remind-light-ru"
                                        : "schedule-picker-remind-dark-en");
        dialogs(window).close(1);
        testing::settle();
    }
}

TEST(ScheduledView, AFailedLoadOffersRetryAndTheSendMenuShows) {
    testing::OfflineWindow shown(true, {}, {900, 640});
    Shell &shell = shown.shell;
    // The fed batch stands in for a server: it names the two features behind the send menu's
    // entries and brings in chat 7, the id that all later steps use.
    testing::Json batch =
        testing::connected(1, testing::Json::array({"silent_messages", "scheduled_messages"}));
    batch["conversations"] =
        testing::Json::array({testing::Json{{"reset", testing::Json::array({testing::chat_row(7, "Аня")})}}});
    shown.feed(batch);
    shown.show();
    auto &h = shown.h;
    // Attached before the first request, so the check at the end covers every failure signal of
    // the test.
    QSignalSpy failures(&shown.store(), &store::Store::failure);
    // The window's notices as they come: each shows for a few seconds only.
    ui::Toasts &toasts = *ui::RootItem::of(shown.window.window())->toasts();
    std::vector<QString> told;
    QObject::connect(&toasts, &QAbstractItemModel::rowsInserted, &toasts,
                     [&](const QModelIndex &, int first, int) { told.push_back(toasts.text(first)); });

    scheduled::Scheduling::of(shell).show_scheduled(7);
    auto *listing = top_property<scheduled::Listing>(shown.window, "listing");
    ASSERT_NE(listing, nullptr);
    ASSERT_TRUE(testing::until([&] { return listing->state() == scheduled::Listing::State::Failed; }));
    testing::settle();
    EXPECT_EQ(listing->failure(), "Нет соединения");
    ASSERT_NE(h.find("scheduled-retry"), nullptr);
    EXPECT_TRUE(h.find("scheduled-retry")->isVisible());
    h.screenshot("schedule-load-failed");
    std::vector<scheduled::Listing::State> states;
    // Records the state at each change, because a short-lived state could come and go between two
    // polls of the wait below.
    QObject::connect(listing, &ui::Entity::changed, [&] { states.push_back(listing->state()); });
    listing->retry();
    // The state was already Failed before retry(), so this wait alone could pass at once. The
    // recorded states are what prove that the list went through Empty and failed anew.
    ASSERT_TRUE(testing::until([&] { return listing->state() == scheduled::Listing::State::Failed; }));
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], scheduled::Listing::State::Empty) << "the spinner shows at once";
    dialogs(shown.window).close(1);

    // A scheduling that fails gives the text back to a blank composer, with one notice.
    type_into_composer(shell, QStringLiteral(" Завтра экзамен "));
    composer::Composer::of(shell).set_composing(Reply{5, "Аня", "привет", std::nullopt, std::nullopt});
    scheduled::Scheduling::of(shell).send_later(std::uint32_t(shell.wall_now() + 600), 7);
    // Checked without any wait: send_later() drops the reply at once, before the request has
    // failed.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(composer::Composer::of(shell).composing()))
        << "the reply goes with the message";
    // The text that returns has lost its outer blanks. That tells it apart from typed text merely
    // left in place, which would still read " Завтра экзамен ".
    ASSERT_TRUE(testing::until([&] { return !shell.composer()->text().isEmpty(); }));
    EXPECT_EQ(shell.composer()->text(), "Завтра экзамен");
    shell.composer()->set_text(QString());
    // Attachments in the tray keep the composer as it is: scheduling carries text only.
    composer::Composer::of(shell).tray().push_back(
        attach::Prepared{.upload_id = "u1", .bytes = "x", .name = "a.txt"});
    type_into_composer(shell, QStringLiteral("с файлом"));
    scheduled::Scheduling::of(shell).send_later(std::uint32_t(shell.wall_now() + 600), 7);
    EXPECT_EQ(shell.composer()->text(), "с файлом");
    // The tray must be emptied before the next case, or that scheduling would be turned down for
    // the attachment as well.
    composer::Composer::of(shell).tray().clear();
    shell.composer()->set_text(QString());
    type_into_composer(shell, QStringLiteral("первое"));
    scheduled::Scheduling::of(shell).send_later(std::uint32_t(shell.wall_now() + 600), 7);
    // Typed before the event loop runs again, so the failure of "первое" finds a composer that is
    // no longer blank.
    type_into_composer(shell, QStringLiteral("новое"));
    testing::settle();
    EXPECT_EQ(shell.composer()->text(), "новое") << "a text typed meanwhile is never overwritten";

    // The send menu over the composer.
    QQmlComponent component(&h.engine(),
                            QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Schedule/ComposerSendMenu.qml")));
    for (bool english : {false, true}) {
        std::optional<English> in_english;
        if (english)
            in_english.emplace();
        // Each language gets a newly created menu. The parent is handed over at creation so that
        // the menu belongs to this window's content.
        QObject *menu = component.createWithInitialProperties(
            {{QStringLiteral("shell"), QVariant::fromValue(&shell)},
             {QStringLiteral("chat"), 7},
             {QStringLiteral("parent"), QVariant::fromValue(shown.window.window()->contentItem())}});
        ASSERT_NE(menu, nullptr) << component.errorString().toStdString();
        // An object created from C++ belongs to its caller by default. This hands it to the QML
        // engine's garbage collector, so the test does not delete it.
        QQmlEngine::setObjectOwnership(menu, QQmlEngine::JavaScriptOwnership);
        menu->setProperty("x", 560);
        menu->setProperty("y", 420);
        // Called by name, since the menu's type is defined in QML and has no C++ class here.
        QMetaObject::invokeMethod(menu, "open");
        testing::settle();
        ASSERT_NE(h.find("send-menu-silent"), nullptr);
        ASSERT_NE(h.find("send-menu-later"), nullptr);
        h.screenshot(english ? "schedule-send-menu-en" : "schedule-send-menu-ru");
        QMetaObject::invokeMethod(menu, "close");
        testing::settle();
    }
    EXPECT_TRUE(failures.empty()) << "the notices of a failed scheduling are the window's own";
    ASSERT_FALSE(told.empty());
    // The last notice came from the failed scheduling of "первое", before the language loop, so it
    // is in Russian.
    EXPECT_EQ(told.back(), "Нет соединения");
}

} // namespace
} // namespace wemb::shell
