// The side columns' handlers on a shell whose store never opens a core: the threads toggle against the
// search column, tab reloads and closing; the thread input of a feed channel; the pinned bar's cycle;
// the pin and unpin dialogs' buttons; the shared column against the search column.
#include "shell/tests/support.hpp"
#include "shell/threads/side.hpp"
#include "shell/threads/threads.hpp"
#include "ui/looks.hpp"
#include "ui/root.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using testing::Json;

// Puts the rows under a single "reset" entry of the batch's conversations and feeds it, so that
// the store lists these chats before a test acts on them. The rows are moved into the batch.
void feed_chats(testing::Offline &offline, Json rows) {
    Json batch = testing::connected(1, Json::array());
    batch["conversations"] = Json::array({Json{{"reset", std::move(rows)}}});
    offline.feed(batch);
}

// No core ever answers here, so the test plays the server itself: a handler changes the store, the
// test writes what an answer would have left there, and the next handler works on that.
TEST(Columns, TheThreadsToggleClosesTheSearchAndTabsReload) {
    testing::Offline offline;
    Shell &shell = *offline.shell;
    store::Store &store = *offline.store;
    shell.open_chat(413);
    shell.open_search();
    shell.chat_search_input()->set_text(QStringLiteral("лобби"));

    // The second argument tells whether the column is open now: false opens it for the chat, true
    // closes it, as the calls at the end of the test show.
    threads::Threads::of(shell).threads_button(413, false);
    EXPECT_FALSE(shell.search_shown);
    EXPECT_TRUE(shell.chat_search_input()->text().isEmpty()) << "the search is closed, not hidden";
    // Fatal on failure, because the lines below dereference the list.
    ASSERT_TRUE(store.thread_list);
    EXPECT_EQ(store.thread_list->chat, 413);
    EXPECT_FALSE(store.thread_list->archived) << "the column opens on the active threads";

    // A reload of the shown tab keeps its entries on screen; the other tab starts empty.
    wemb::threads::Summary lobby;
    lobby.root = 951;
    lobby.title = QStringLiteral("Лобби");
    store.thread_list->items.push_back({lobby, std::nullopt});
    store.thread_list->state = wemb::threads::Load::Ready;
    // The active tab is already the shown one, so this is a reload: the entry pushed above and the
    // Ready state both stay. Choosing the archived tab next flips the flag, and the plan of the
    // list then reads as loading.
    threads::Threads::of(shell).threads_tab(false);
    EXPECT_EQ(store.thread_list->items.size(), 1u);
    EXPECT_EQ(store.thread_list->state, wemb::threads::Load::Ready);
    threads::Threads::of(shell).threads_tab(true);
    EXPECT_TRUE(store.thread_list->archived);
    EXPECT_EQ(threads::plan_threads(store.thread_list).status, "Загрузка…");

    threads::Threads::of(shell).threads_button(413, true);
    EXPECT_FALSE(store.thread_list) << "open: the toggle closes the column";
    // Opened once more so that close_threads has a column to close; the toggle just above has
    // already removed the list.
    threads::Threads::of(shell).threads_button(413, false);
    threads::Threads::of(shell).close_threads();
    EXPECT_FALSE(store.thread_list);
}

// open_thread gets only ids, so the kind of the section has to come from the community put in the
// store. That is why the club is set before any thread is opened.
TEST(Columns, OpeningAThreadPreparesItsInputForCommentsOrReplies) {
    testing::Offline offline;
    Shell &shell = *offline.shell;
    store::Store &store = *offline.store;
    store::Community club;
    club.id = 401;
    store::Section feed;
    feed.id = 411;
    feed.kind = store::SectionKind::Feed;
    // Keeps the default kind, in contrast to the feed above: 411 must offer a comment and 413 a
    // reply in a thread.
    store::Section text;
    text.id = 413;
    club.sections = {feed, text};
    store.community = club;

    shell.open_chat(411);
    shell.open_search();
    // Leaves an open search and an old draft behind, so that the checks after open_thread have
    // something to see closed and cleared.
    shell.thread_input()->set_text(QStringLiteral("старый текст"));
    threads::Threads::of(shell).open_thread(411, 950);
    EXPECT_FALSE(shell.search_shown);
    EXPECT_EQ(shell.thread_input()->placeholder(), "Написать комментарий");
    EXPECT_TRUE(shell.thread_input()->text().isEmpty());
    ASSERT_TRUE(store.thread);
    EXPECT_EQ(store.thread->root, 950);
    // The state stays at Loading because no core is there to answer the request.
    EXPECT_EQ(store.thread->state, wemb::threads::Load::Loading);

    // Opened over the first thread without closing it, so the placeholder has to follow the new
    // section and not keep the one for comments.
    threads::Threads::of(shell).open_thread(413, 951);
    EXPECT_EQ(shell.thread_input()->placeholder(), "Написать в ветку");
    // Without a core the text is dropped and nothing is queued.
    threads::Threads::of(shell).send_in_thread(QStringLiteral("ответ"));
    EXPECT_TRUE(store.thread_pending().empty());
    threads::Threads::of(shell).close_thread();
    EXPECT_FALSE(store.thread);
}

// Each click moves `shown`, an index into the loaded pins, one step on and wraps past the last.
// The pins are listed from the latest, 30, back to 10.
TEST(Columns, ThePinnedBarStepsThroughTheLoadedPinsAndComesBack) {
    testing::Offline offline;
    Shell &shell = *offline.shell;
    store::Store &store = *offline.store;
    // The row agrees with the pins set by hand below: the latest pin is 30 and there are 3 in all.
    feed_chats(offline,
               Json::array({testing::chat_row(
                   7, "Аня", 0, {{"pinned", {{"id", "30"}, {"text", "третье"}}}, {"pinned_count", 3}})}));
    ASSERT_NE(store.lists.find_chat(7), nullptr);
    store.pins = store::Pins{
        30,
        3,
        {{30, QStringLiteral("третье")}, {20, QStringLiteral("второе")}, {10, QStringLiteral("первое")}},
        7,
        0};

    std::vector<std::size_t> shown;
    // Four clicks over three pins, starting at index 0, give 1, 2, then 0 after the wrap, and 1
    // again, which shows that the cycle goes on after coming back.
    for (int i = 0; i < 4; ++i) {
        threads::Threads::of(shell).pin_bar_clicked(7);
        shown.push_back(store.pins->shown);
    }
    EXPECT_EQ(shown, (std::vector<std::size_t>{1, 2, 0, 1}));

    // A chat with nothing pinned, or one the store does not list, does nothing.
    store.pins->chat = 8;
    // The loaded pins now name chat 8 too, so only its absence from the store's list is left to
    // stop the click. The index keeps the 1 that the loop ended on.
    threads::Threads::of(shell).pin_bar_clicked(8);
    EXPECT_EQ(store.pins->shown, 1u);
}

// Each chat fed below stands for one case: the group 21 offers two ways to pin, the blocked person
// 22 one, the saved chat 23 none, and 24 has a pin for the bar's own button.
TEST(Columns, PinAndUnpinDialogsOfferTheChoicesOfTheChat) {
    testing::OfflineWindow shown;
    Shell &shell = shown.shell;
    feed_chats(shown.offline, Json::array({testing::chat_row(21, "Кружок", 0, {{"kind", "group"}}),
                                           testing::chat_row(22, "Боб", 0, {{"blocked", true}}),
                                           testing::chat_row(23, "Заметки", 0, {{"is_saved", true}}),
                                           testing::chat_row(24, "Аня", 0,
                                                             {{"pinned", {{"id", "40"}, {"text", "план"}}},
                                                              {"pinned_count", 1}})}));
    shown.show();
    auto &h = shown.h;
    auto *root = ui::RootItem::of(shown.window.window());
    ASSERT_NE(root, nullptr);
    auto text_of = [&](const char *id) {
        auto *item = h.find(QString::fromLatin1(id));
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    };

    threads::Threads::of(shell).ask_pin(21, 5);
    testing::settle();
    ASSERT_NE(h.find("pin"), nullptr);
    EXPECT_EQ(text_of("pin-cancel"), "Отмена");
    EXPECT_EQ(text_of("pin-0"), "Закрепить без уведомления");
    EXPECT_EQ(text_of("pin-1"), "Закрепить и уведомить всех");
    EXPECT_EQ(h.find("pin-1")->property("look").toInt(), int(ui::button_style::Style::Primary));
    // The positions compared next mean something only once the layout has run with the real widths
    // of the labels.
    h.settle_layout();
    // The Russian labels keep one line: "Отмена" does not wrap under the others.
    EXPECT_EQ(h.find("pin-cancel")->mapToScene(QPointF(0, 0)).y(),
              h.find("pin-1")->mapToScene(QPointF(0, 0)).y());
    h.screenshot("threads-pin-group");
    ASSERT_TRUE(h.click("pin-cancel"));
    // Closing takes a while, and the next dialog uses the same ids, so the old one must be gone
    // before "pin-0" or "pin-cancel" is looked up again.
    ASSERT_TRUE(h.wait_until([&] { return root->dialogs()->count() == 0; }));

    threads::Threads::of(shell).ask_pin(22, 5);
    testing::settle();
    EXPECT_EQ(text_of("pin-0"), "Закрепить только у меня");
    EXPECT_EQ(h.find("pin-1"), nullptr) << "a blocked person gets no pin";
    ASSERT_TRUE(h.click("pin-cancel"));
    ASSERT_TRUE(h.wait_until([&] { return root->dialogs()->count() == 0; }));

    threads::Threads::of(shell).ask_pin(23, 5);
    testing::settle();
    EXPECT_EQ(root->dialogs()->count(), 0) << "the saved chat pins at once";

    // Unpinning asks first even in the saved chat, where pinning has just gone through without a
    // dialog.
    threads::Threads::of(shell).ask_unpin(23, 5, false, true);
    testing::settle();
    ASSERT_NE(h.find("unpin"), nullptr);
    EXPECT_EQ(text_of("unpin-confirm"), "Открепить");
    EXPECT_EQ(h.find("unpin-confirm")->property("look").toInt(), int(ui::button_style::Style::Destructive));
    h.screenshot("threads-unpin-saved");
    ASSERT_TRUE(h.click("unpin-cancel"));
    ASSERT_TRUE(h.wait_until([&] { return root->dialogs()->count() == 0; }));

    // The bar's unpin button asks about the shown pin and does not move the bar on.
    shown.store().pins = store::Pins{40, 1, {{40, QStringLiteral("план")}}, 24, 0};
    // The pins above match the fed row of chat 24: message 40, one pin in all. They are written by
    // hand since no core loads them.
    threads::Threads::of(shell).pin_bar_unpin(24);
    testing::settle();
    ASSERT_NE(h.find("unpin"), nullptr);
    EXPECT_EQ(shown.store().pins->shown, 0u);
    ASSERT_TRUE(h.click("unpin-cancel"));
    ASSERT_TRUE(h.wait_until([&] { return root->dialogs()->count() == 0; }));
}

TEST(Columns, TheNewThreadDialogStartsWithTheDefaultTitleAndShowsTheFailure) {
    testing::OfflineWindow shown;
    Shell &shell = shown.shell;
    shown.show();
    auto &h = shown.h;
    auto *root = ui::RootItem::of(shown.window.window());

    threads::Threads::of(shell).ask_new_thread(413, 954);
    testing::settle();
    ASSERT_NE(h.find("new-thread"), nullptr);
    // The draft is a QObject child of the open dialog and goes away with it, so the pointer is
    // used only up to the click on cancel.
    auto *draft = root->dialogs()->top()->findChild<threads::NewThread *>();
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->title()->text(), "Ветка") << "a message the store does not hold has no text";
    EXPECT_EQ(draft->title()->placeholder(), "Название ветки");

    // A blank title sends nothing and shows nothing.
    draft->title()->set_text(QStringLiteral("   "));
    // The button can be pressed with a blank title, but create() stops there: no request is made,
    // so no failure can show up either.
    ASSERT_TRUE(h.click("thread-create"));
    testing::settle();
    EXPECT_TRUE(draft->error().isEmpty());
    // Without a core the failure stays in the open dialog.
    draft->title()->set_text(QStringLiteral("Лобби"));
    ASSERT_TRUE(h.click("thread-create"));
    // Waits for the failure instead of reading it at once, because it need not be there as soon as
    // the click returns. The dialog is counted afterwards to show that it did not close.
    ASSERT_TRUE(h.wait_until([&] { return draft->error() == "Нет соединения"; }));
    EXPECT_EQ(root->dialogs()->count(), 1);
    testing::settle();
    h.screenshot("threads-new-thread-failed");
    ASSERT_TRUE(h.click("thread-cancel"));
    ASSERT_TRUE(h.wait_until([&] { return root->dialogs()->count() == 0; }));
}

TEST(Columns, AFailedSharedLoadShowsItsLineWithRetryUnderItAndRowsHideBoth) {
    testing::OfflineWindow shown;
    Shell &shell = shown.shell;
    store::Store &store = *shown.offline.store;
    shown.show();
    auto &h = shown.h;
    shell.open_chat(7);
    threads::Threads::of(shell).shared_button(7, false);
    // Written after shared_button, so it replaces whatever opening the column left in the store.
    // The last value, true, is the `failed` flag, cleared again further down.
    store.shared = store::Shared{{}, std::nullopt, "media", 7, 1, false, true};
    // Assigning the store's fields tells nobody; the views pick the change up through this call.
    store.notify();
    testing::settle();
    QQuickItem *retry = h.find("shared-retry");
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(h.wait_until([&] { return retry->isVisible(); }));
    // The line sits above the button, both within the column.
    QQuickItem *status = retry->parentItem();
    ASSERT_NE(status, nullptr);
    // value(0) gives null for an empty list instead of failing, and the next check catches that.
    // The line is expected to be the first child of the item that also holds the button.
    QQuickItem *line = status->childItems().value(0);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_FALSE(line->property("text").toString().isEmpty());
    // Both items have the same parent, so their y values can be compared without mapping them to
    // the scene.
    EXPECT_GE(retry->y(), line->y() + line->height());
    EXPECT_LE(status->width(), status->parentItem()->width());
    h.screenshot("threads-shared-failed");
    EXPECT_TRUE(h.click("shared-retry")) << "without a core the retry asks nothing, but it is there to press";

    // Once the load brings rows, neither the line nor the retry shows.
    store::Message item;
    item.id = 11;
    item.sender_id = 5;
    item.text = QStringLiteral("текст");
    // The flag and the items change together before the one notify, so the views never draw a
    // state that is neither failed nor filled.
    store.shared->failed = false;
    store.shared->items = {item};
    store.notify();
    ASSERT_TRUE(h.wait_until([&] { return !retry->isVisible(); }));
    EXPECT_FALSE(line->isVisible());
}

TEST(Columns, SharedAndSearchTakeTurnsInOnePlace) {
    testing::Offline offline;
    Shell &shell = *offline.shell;
    store::Store &store = *offline.store;
    shell.open_chat(7);
    shell.open_search();
    shell.chat_search_input()->set_text(QStringLiteral("кот"));

    // Unlike the threads button, which empties the query, this one only hides the search and keeps
    // "кот" for later.
    threads::Threads::of(shell).shared_button(7, false);
    EXPECT_TRUE(shell.shared_shown);
    EXPECT_FALSE(shell.search_shown);
    EXPECT_EQ(shell.chat_search_input()->text(), "кот") << "the search is hidden, not closed";
    EXPECT_EQ(threads::Threads::of(shell).shared_kind, threads::SharedKind::Media)
        << "the first opening shows photos and videos";

    // Files is chosen before the stray numbers are tried, so that ignoring them can be told from
    // falling back to Media, the first kind shown.
    threads::Threads::of(shell).shared_tab(int(threads::SharedKind::Files));
    // One number below the first kind and one past Links, the last: both edges of the valid range.
    for (const int stray : {-1, int(threads::SharedKind::Links) + 1})
        threads::Threads::of(shell).shared_tab(stray);
    EXPECT_EQ(threads::Threads::of(shell).shared_kind, threads::SharedKind::Files)
        << "a number that names no kind is ignored";
    // Without a core nothing fills the items, so they are put here to give close_shared something
    // to drop.
    store.shared = store::Shared{{}, std::nullopt, "files", 7, 1, false, false};
    threads::Threads::of(shell).close_shared();
    EXPECT_FALSE(shell.shared_shown);
    EXPECT_FALSE(store.shared) << "closing drops the items";
    EXPECT_FALSE(shell.search_shown) << "closing does not bring the search back";

    threads::Threads::of(shell).shared_button(7, false);
    store.shared = store::Shared{{}, std::nullopt, "files", 7, 1, false, false};
    // The two directions differ: opening the search closes the shared column and drops its items,
    // while opening the shared column only hides the search.
    shell.open_search();
    EXPECT_FALSE(shell.shared_shown);
    EXPECT_FALSE(store.shared) << "the search closes the shared column";
    EXPECT_EQ(shell.chat_search_input()->text(), "кот") << "and shows the earlier query";

    // The kind outlives the column and the chat.
    shell.open_chat(8);
    EXPECT_TRUE(shell.chat_search_input()->text().isEmpty());
    threads::Threads::of(shell).shared_button(8, false);
    EXPECT_EQ(threads::Threads::of(shell).shared_kind, threads::SharedKind::Files);
    // With true, for a column that is open, the button works as a toggle and closes it.
    threads::Threads::of(shell).shared_button(8, true);
    EXPECT_FALSE(shell.shared_shown);
}

} // namespace
} // namespace wemb::shell
