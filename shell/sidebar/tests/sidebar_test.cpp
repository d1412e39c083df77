// The sidebar over the real chat core and the demo server: the demo's chats with their badges, a found
// message opened from the search, a folder made, moved and deleted, a chat marked read, a person
// blocked and unblocked. Offline: the search's wait on the store's clock, the delete confirmation, and
// the look in both themes and languages.
#include "shell/groups/groups.hpp"
#include "shell/home/home.hpp"
#include "shell/sidebar/sidebar.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QQuickItem>
#include <QSet>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using sidebar::Sidebar;

using testing::English;

// Right-clicks the item `id` and waits for the menu entry `entry`.
bool menu(ui::testing::Harness &h, const QString &id, const QString &entry) {
    QQuickItem *item = h.find(id);
    if (item == nullptr)
        return false;
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&h.window(), Qt::RightButton, {}, at.toPoint());
    return testing::until([&] { return h.find(entry) != nullptr && h.find(entry)->isVisible(); });
}

const store::Chat *chat(store::Store &store, std::int64_t id) {
    return store.lists.find_chat(id);
}

TEST(SidebarScenario, DemoChatsSearchFoldersReadingAndBlocking) {
    ShellContext context;
    // The shell's waits (the search's) run on a clock of the test's.
    auto clock = std::make_shared<store::VirtualClock>();
    context.clock = clock;
    testing::DemoWindow shown(false, context);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    store::Store &store = shown.store();
    Sidebar &side = Sidebar::of(shell);

    // The demo's chats, the archive row and the folder tabs.
    ASSERT_TRUE(
        testing::until([&] { return h.find("chat-201") && h.find("archive") && h.find("folder-301"); }));
    EXPECT_EQ(h.find("chat-204"), nullptr) << "archived";
    EXPECT_NE(h.find("folder-0"), nullptr);
    const auto &rows = side.entries().rows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [](const auto &r) { return r.row.key == "chat-205"; });
    ASSERT_NE(row, rows.end());
    EXPECT_TRUE(chat(store, 205)->marked_unread);
    EXPECT_NE(row->row.trailing, sidebar::Row::NoMark);
    h.screenshot("sidebar-demo-chats");

    // The folder tab lists its two chats.
    ASSERT_TRUE(h.click("folder-301"));
    EXPECT_EQ(side.folder_tab, 301);
    ASSERT_TRUE(testing::until([&] { return h.find("edit-folder") && !h.find("chat-201"); }));
    EXPECT_NE(h.find("chat-202"), nullptr);
    ASSERT_TRUE(h.click("folder-0"));

    // A search finds a message; its row opens the chat at it.
    QQuickItem *field = h.find("search-input");
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    h.type(QStringLiteral("методичку"));
    testing::settle();
    EXPECT_FALSE(store.all_search) << "the search waits for the text to rest";
    clock->advance(250ms);
    ASSERT_TRUE(store.all_search);
    EXPECT_EQ(store.all_search->generation, 1u) << "one request for the whole word";
    EXPECT_EQ(store.all_search->query, "методичку");
    ASSERT_TRUE(testing::until([&] { return !h.find_all("found-8").isEmpty(); }));
    EXPECT_NE(h.find("found-messages"), nullptr);
    // Each found row shows the word it was found by, marked.
    for (const auto &r : side.entries().rows()) {
        if (r.row.key.startsWith("found-")) {
            EXPECT_FALSE(r.row.marks.isEmpty()) << r.row.preview.toStdString();
        }
    }
    EXPECT_TRUE(testing::shown(h, "found-words"));
    h.screenshot("sidebar-demo-search");
    QQuickItem *hit = h.find_all("found-8").front();
    const std::int64_t message = hit->objectName().mid(6).toLongLong();
    h.click(hit);
    ASSERT_TRUE(testing::until([&] { return shell.open().kind == Place::Kind::Chat; }));
    const std::int64_t found_in = shell.open().id;
    ASSERT_TRUE(testing::until([&] {
        return std::any_of(store.lists.messages.begin(), store.lists.messages.end(),
                           [&](const auto &m) { return m.id == message; });
    }));
    shell.search_input()->edited(QString(), 0);
    clock->advance(250ms);
    ASSERT_TRUE(testing::until([&] { return h.find("chat-201") && h.find("archive"); }));
    EXPECT_NE(found_in, 0);

    // A folder is made in the editor.
    auto *draft = side.edit_folder(std::nullopt, std::nullopt);
    ASSERT_NE(draft, nullptr);
    testing::settle();
    ASSERT_NE(h.find("folder-editor"), nullptr);
    draft->name_input()->edited(QStringLiteral("Друзья"), 6);
    ASSERT_TRUE(h.click("folder-chat-201"));
    ASSERT_TRUE(h.click("folder-chat-205"));
    EXPECT_EQ(draft->chats(), (std::vector<std::int64_t>{201, 205}));
    testing::settle();
    ASSERT_NE(h.find("folder-close"), nullptr);
    EXPECT_FALSE(h.find("folder-close")->isVisible()) << "a changed draft has no close button";
    ASSERT_TRUE(h.press("escape"));
    testing::settle();
    ASSERT_NE(h.find("folder-editor"), nullptr) << "nor does Escape close it";
    h.screenshot("sidebar-demo-folder-editor");
    ASSERT_TRUE(h.click("folder-save"));
    ASSERT_TRUE(testing::until([&] { return store.lists.folders.size() == 2 && !h.find("folder-editor"); }));
    const std::int64_t made = store.lists.folders.back().id;
    const QString tab = QStringLiteral("folder-%1").arg(made);
    ASSERT_TRUE(testing::until([&] { return h.find(tab) != nullptr; }));

    // Moved left through its tab's menu, then deleted. The strip scrolls sideways to the new tab.
    ASSERT_NE(h.find("folders"), nullptr);
    auto *strip = h.find("folders")->property("flickable").value<QQuickItem *>();
    ASSERT_NE(strip, nullptr);
    const double end = h.find(tab)->x() + h.find(tab)->width() - strip->width();
    strip->setProperty("contentX", std::max(0.0, end));
    testing::settle();
    ASSERT_TRUE(menu(h, tab, "tab-left"));
    h.screenshot("sidebar-demo-tab-menu");
    ASSERT_TRUE(h.click("tab-left"));
    ASSERT_TRUE(testing::until([&] { return store.lists.folders.front().id == made; }));
    testing::settle();
    strip->setProperty("contentX", 0.0);
    testing::settle();
    ASSERT_TRUE(menu(h, tab, "tab-delete"));
    ASSERT_TRUE(h.click("tab-delete"));
    ASSERT_TRUE(testing::until([&] { return h.find("confirm-action") != nullptr; }));
    ASSERT_TRUE(h.click("confirm-action"));
    ASSERT_TRUE(testing::until([&] { return store.lists.folders.size() == 1 && !h.find(tab); }))
        << store.lists.folders.size() << " folders; tab shown: " << (h.find(tab) != nullptr);

    // A marked-unread chat is marked read from its menu; its dot goes.
    ASSERT_TRUE(menu(h, "chat-205", "chat-read"));
    h.screenshot("sidebar-demo-chat-menu");
    ASSERT_TRUE(h.click("chat-read"));
    ASSERT_TRUE(testing::until([&] { return !chat(store, 205)->marked_unread; }));
    testing::settle();
    const auto &after = side.entries().rows();
    const auto read =
        std::find_if(after.begin(), after.end(), [](const auto &r) { return r.row.key == "chat-205"; });
    ASSERT_NE(read, after.end());
    EXPECT_EQ(read->row.trailing, sidebar::Row::NoMark);

    // A person is blocked from the chat's menu and unblocked from the blocked list.
    ASSERT_TRUE(menu(h, "chat-202", "chat-block"));
    ASSERT_TRUE(h.click("chat-block"));
    ASSERT_TRUE(testing::until([&] { return h.find("block-confirm") != nullptr; }));
    h.screenshot("sidebar-demo-block-confirm");
    ASSERT_TRUE(h.click("block-confirm"));
    ASSERT_TRUE(testing::until([&] { return chat(store, 202)->blocked; }));
    side.show_blocked();
    ASSERT_TRUE(testing::until([&] { return h.find("unblock-103") != nullptr; }));
    h.screenshot("sidebar-demo-blocked");
    ASSERT_TRUE(h.click("unblock-103"));
    ASSERT_TRUE(testing::until([&] { return h.find("block-confirm") != nullptr; }));
    ASSERT_TRUE(h.click("block-confirm"));
    ASSERT_TRUE(testing::until([&] { return !chat(store, 202)->blocked; }));
    ASSERT_TRUE(testing::until([&] { return h.find("unblock-103") == nullptr; }))
        << "the row leaves the list";
    ASSERT_TRUE(h.click("blocked-close"));
}

// One notch of the wheel over the middle of the item `id`, with the modifiers given.
void wheel(ui::testing::Harness &h, const QString &id, Qt::KeyboardModifiers modifiers) {
    QQuickItem *item = h.find(id);
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QWheelEvent event(at, h.window().mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&h.window(), &event);
}

// A folder past the strip's edge at 1280 px with the largest text: the strip shows that it goes on,
// and the wheel (turned, or with Shift), its arrows and the keyboard each bring the folder in.
TEST(SidebarScenario, AFolderPastTheStripsEdgeIsReachedByWheelDragArrowAndKeyboard) {
    testing::DemoWindow shown;
    ASSERT_TRUE(shown.shell);
    // The largest text, set once the window's theme is in place.
    ui::Theme::instance().set_scale(1.25);
    auto &h = shown.h;
    store::Store &store = shown.store();
    Sidebar &side = Sidebar::of(*shown.shell);
    ASSERT_TRUE(testing::until([&] { return h.find("folder-301") != nullptr; }));
    store::Folder labs;
    labs.name = QStringLiteral("Labs");
    labs.conversation_ids = {202};
    bool saved = false;
    store.save_folder(labs).then(shown.window.window(), [&](store::Ack) { saved = true; });
    ASSERT_TRUE(testing::until([&] { return saved && store.lists.folders.size() == 2; }));
    const std::int64_t id = store.lists.folders.back().id;
    const QString tab = QStringLiteral("folder-%1").arg(id);
    ASSERT_TRUE(testing::until([&] { return h.find(tab) != nullptr; }));
    h.settle_layout();
    QQuickItem *strip = h.find("folders");
    const auto whole = [&] {
        h.settle_layout();
        QQuickItem *t = h.find(tab);
        const QRectF at = t->mapRectToItem(strip, QRectF(0, 0, t->width(), t->height()));
        return at.left() >= -0.5 && at.right() <= strip->width() + 0.5;
    };
    EXPECT_FALSE(whole());
    EXPECT_EQ(ui::testing::edge_arrow_fault(h.window(), strip, true).toStdString(), "")
        << "the strip shows that it goes on, the cut tab fading under its arrow";
    EXPECT_FALSE(testing::shown(h, "folders-back"));
    h.screenshot("sidebar-folders-cut-large");

    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        for (int notch = 0; notch < 12 && !whole(); ++notch)
            wheel(h, "folders", modifiers);
        EXPECT_TRUE(whole()) << "by the wheel, shift " << bool(modifiers);
        EXPECT_TRUE(testing::shown(h, "folders-back"));
        for (int press = 0; press < 6 && testing::shown(h, "folders-back"); ++press)
            ASSERT_TRUE(h.click("folders-back"));
        EXPECT_FALSE(whole());
    }
    // Dragged leftwards by the pointer, in small steps as a hand moves, from a tab (not the arrow).
    {
        QWindow *w = &h.window();
        const QPointF from = strip->mapToScene(QPointF(strip->width() - 40, strip->height() / 2));
        const QPointF to = from - QPointF(strip->width() - 60, 0);
        QTest::mousePress(w, Qt::LeftButton, {}, from.toPoint());
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(w, (from + (to - from) * (i / 12.0)).toPoint(), 10);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to.toPoint());
        EXPECT_TRUE(testing::until([&] { return testing::shown(h, "folders-back"); })) << "by dragging";
        EXPECT_FALSE(side.folder_tab) << "a drag picks no folder";
        while (testing::shown(h, "folders-back"))
            ASSERT_TRUE(h.click("folders-back"));
    }
    for (int press = 0; press < 6 && !whole(); ++press)
        ASSERT_TRUE(h.click("folders-on"));
    EXPECT_TRUE(whole()) << "by the arrow";
    EXPECT_EQ(ui::testing::edge_arrow_fault(h.window(), strip, false).toStdString(), "");
    h.screenshot("sidebar-folders-end-large");
    while (testing::shown(h, "folders-back"))
        ASSERT_TRUE(h.click("folders-back"));

    // Tab from the first tab walks the strip, which follows; Enter picks the folder.
    h.find("folder-0")->forceActiveFocus(Qt::TabFocusReason);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(h.press("tab"));
    EXPECT_EQ(h.window().activeFocusItem(), h.find(tab));
    EXPECT_TRUE(whole()) << "by the keyboard";
    ASSERT_TRUE(h.press("enter"));
    EXPECT_EQ(side.folder_tab, id);
    h.screenshot("sidebar-folders-keyboard-large");
    ui::Theme::instance().set_scale(1.0);
}

TEST(SidebarScenario, NotesWriteToOneselfAPersonIsWrittenToAndAGroupIsLeft) {
    ShellContext context;
    testing::DemoWindow shown(false, context);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    store::Store &store = shown.store();
    ASSERT_TRUE(testing::until([&] { return h.find("chat-206") && store.lists.connection.user_id; }));
    const std::int64_t me = *store.lists.connection.user_id;

    // The demo has no notes chat: the entry opens the chat with oneself.
    ASSERT_TRUE(h.click("notes"));
    ASSERT_TRUE(testing::until(
        [&] { return shell.open().kind == Place::Kind::Chat && chat(store, shell.open().id) != nullptr; }));
    EXPECT_EQ(chat(store, shell.open().id)->peer, me);

    // Writing to a person without a chat makes it and opens it; a person the server does not know
    // leaves the place as it was and says why.
    home::write_to(shell, 107);
    ASSERT_TRUE(testing::until([&] {
        const store::Chat *c = chat(store, shell.open().id);
        return c != nullptr && c->peer == 107;
    }));
    const std::int64_t opened = shell.open().id;
    QStringList failures;
    auto watch = QObject::connect(&store, &store::Store::failure, [&](const QString &t) { failures << t; });
    home::write_to(shell, 999999);
    ASSERT_TRUE(testing::until([&] { return !failures.isEmpty(); }));
    QObject::disconnect(watch);
    EXPECT_EQ(shell.open().id, opened);

    // A chat the store does not list has no menu; a group's ends with leaving it, which asks first.
    EXPECT_FALSE(Sidebar::of(shell).chat_menu(201).isEmpty());
    EXPECT_TRUE(Sidebar::of(shell).chat_menu(424242).isEmpty());
    ASSERT_TRUE(menu(h, "chat-206", "chat-leave"));
    ASSERT_TRUE(h.click("chat-leave"));
    ASSERT_TRUE(testing::until([&] { return h.find("confirm-action") != nullptr; }));
    EXPECT_EQ(h.find("confirm-action")->property("text").toString(), "Покинуть");
    h.screenshot("sidebar-demo-leave-group");
    ASSERT_TRUE(h.click("confirm-cancel"));
    testing::settle();
    EXPECT_NE(chat(store, 206), nullptr);
    group::Groups::of(shell).ask_leave_group(206, QStringLiteral("Группа 01-25"));
    ASSERT_TRUE(testing::until([&] { return h.find("confirm-action") != nullptr; }));
    ASSERT_TRUE(h.click("confirm-action"));
    ASSERT_TRUE(testing::until([&] { return chat(store, 206) == nullptr && h.find("chat-206") == nullptr; }));
}

testing::Json offline_world() {
    using testing::chat_row;
    testing::Json batch = testing::connected(7, testing::Json::array({"reports", "auto_delete"}));
    batch["conversations"] = testing::Json::array({testing::Json{
        {"reset", testing::Json::array({
                      chat_row(1, "Тимофей", 0, {{"is_saved", true}}),
                      chat_row(2, "Аня Смирнова", 3, {{"last_at", 1'700'000'000}}),
                      chat_row(3, "Матанализ · 1 курс", 12, {{"kind", "group"}, {"is_muted", true}}),
                      chat_row(4, "Борис", 0, {{"marked_unread", true}, {"is_pinned", true}}),
                  })}}});
    batch["archived"] = testing::Json::array(
        {testing::Json{{"reset", testing::Json::array({chat_row(5, "Старый чат", 1)})}}});
    batch["folders"] = testing::Json::array({{{"id", "10"},
                                              {"name", "Учёба"},
                                              {"conversation_ids", {"3", "2"}},
                                              {"exclude_muted", false},
                                              {"exclude_read", false}}});
    return batch;
}

TEST(SidebarOffline, SearchWaitsForTheTextToRest) {
    testing::Offline offline;
    offline.feed(offline_world());
    store::Store &store = *offline.store;
    // Without a core no request goes out, but the store keeps an empty result once it was asked.
    auto *input = offline.shell->search_input();
    input->edited(QStringLiteral("к"), 1);
    offline.clock->advance(100ms);
    input->edited(QStringLiteral("ко"), 2);
    offline.clock->advance(100ms);
    input->edited(QStringLiteral("кон"), 3);
    offline.clock->advance(249ms);
    EXPECT_FALSE(store.all_search) << "still waiting";
    offline.clock->advance(1ms);
    EXPECT_TRUE(store.all_search);
    testing::settle();
    Sidebar &side = Sidebar::of(*offline.shell);
    EXPECT_TRUE(side.listing().searching);
    EXPECT_EQ(side.entries().rows().back().kind, sidebar::ListRow::FoundEmpty) << "no chat matched by name";
}

// Batches followed in place by a shown sidebar give the rows a sidebar made afresh gives, in each tab,
// and the list shows them: a chat renamed in place, one moved to the top, one inserted, one removed.
TEST(SidebarOffline, BatchesFollowedInPlaceShowWhatAFreshSidebarShows) {
    using testing::chat_row;
    using testing::Json;
    testing::OfflineWindow shown;
    shown.feed(offline_world());
    shown.show();
    auto &h = shown.h;
    Sidebar &side = Sidebar::of(shown.shell);
    ASSERT_TRUE(testing::until([&] { return h.find("chat-4") != nullptr; }));
    const auto same = [&](const char *what) {
        Sidebar fresh(shown.shell);
        fresh.folder_tab = side.folder_tab;
        fresh.refresh();
        EXPECT_EQ(side.entries().rows(), fresh.entries().rows()) << what;
    };
    const auto update = [](std::size_t at, Json r) { return Json{{"update", {{"index", at}, {"row", r}}}}; };
    shown.feed({{"conversations",
                 Json::array({update(1, chat_row(2, "Аня Иванова", 4, {{"last_at", 1'700'000'100}}))})}});
    testing::settle();
    same("renamed in place");
    side.select_tab(QVariant::fromValue(qint64(sidebar::kPersonal)));
    shown.feed(
        {{"conversations",
          Json::array({{{"remove", {{"index", 3}}}},
                       {{"insert", {{"index", 0}, {"row", chat_row(4, "Борис", 1, {{"is_pinned", true}})}}}},
                       {{"insert", {{"index", 2}, {"row", chat_row(6, "Вера", 0)}}}},
                       {{"remove", {{"index", 4}}}}})}});
    testing::settle();
    same("moved, inserted and removed in the personal tab");
    EXPECT_NE(h.find("chat-6"), nullptr);
    EXPECT_EQ(h.find("chat-3"), nullptr) << "removed";
    side.select_tab(QVariant());
    testing::settle();
    same("all chats again");
    h.screenshot("sidebar-followed-batches");
}

// A flood that turns the chat list's order over (each chat moved to the top in turn) hands the rows that
// leave the view to those that come, rather than making a row for each: the rows in view show their own
// chats in the store's order, and a chat that went answers to no row.
TEST(SidebarOffline, ChatsMovedToTheTopInAFloodKeepTheRowsTheListMade) {
    using testing::chat_row;
    using testing::Json;
    testing::OfflineWindow shown;
    Json chats = Json::array();
    for (int i = 1; i <= 40; ++i)
        chats.push_back(
            chat_row(i, "Собеседник " + std::to_string(i), i % 3, {{"last_at", 1'700'000'000 - i}}));
    Json batch = testing::connected(7, Json::array());
    batch["conversations"] = Json::array({{{"reset", chats}}});
    shown.feed(batch);
    shown.show();
    auto &h = shown.h;
    ASSERT_TRUE(testing::until([&] { return h.find("chat-1") != nullptr; }));
    testing::settle();
    QQuickItem *list = h.find("chats");
    ASSERT_NE(list, nullptr);
    const auto rows = [&] {
        QList<QQuickItem *> all;
        for (QQuickItem *row : h.find_all("chat-"))
            if (row->parentItem() && row->parentItem()->parentItem() == list)
                all.append(row);
        return all;
    };
    QSet<QObject *> seen;
    int gone = 0;
    const auto look = [&] {
        for (QQuickItem *row : rows())
            if (!seen.contains(row)) {
                seen.insert(row);
                QObject::connect(row, &QObject::destroyed, [&gone] { ++gone; });
            }
    };
    look();
    const qsizetype made = seen.size();
    ASSERT_GT(made, 5);
    // The chat at the bottom comes to the top, forty times, and the last one goes.
    for (int step = 0; step < 40; ++step) {
        const std::int64_t id = shown.store().lists.chats.back().id;
        shown.feed(
            {{"conversations", Json::array({{{"remove", {{"index", 39}}}},
                                            {{"insert",
                                              {{"index", 0},
                                               {"row", chat_row(id, "Собеседник " + std::to_string(id), 0,
                                                                {{"last_at", 1'700'000'100 + step}})}}}}})}});
        QCoreApplication::processEvents();
        h.window().grabWindow();
        look();
    }
    const std::int64_t top = shown.store().lists.chats.front().id;
    const std::int64_t last = shown.store().lists.chats.back().id;
    shown.feed({{"conversations", Json::array({{{"remove", {{"index", 39}}}}})}});
    testing::settle();
    look();
    // Without reuse each move makes a row and destroys one, forty of each. Under load the list may have
    // made fewer rows than it holds when they were first counted: the bound is what it holds at the end.
    const qsizetype held = std::max(made, rows().size());
    EXPECT_LE(seen.size(), held + 2) << "rows made for 40 chats moved, " << made << " at first";
    EXPECT_LE(gone, 2);
    EXPECT_EQ(h.find(QStringLiteral("chat-%1").arg(last)), nullptr) << "gone";
    ASSERT_NE(h.find(QStringLiteral("chat-%1").arg(top)), nullptr);
    // The rows in view, top down, are the store's first chats.
    QList<QQuickItem *> in_view;
    for (QQuickItem *row : rows())
        if (row->isVisible() && row->objectName() != "")
            in_view.append(row);
    std::sort(in_view.begin(), in_view.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    ASSERT_GT(in_view.size(), 5);
    for (qsizetype i = 0; i < in_view.size(); ++i)
        EXPECT_EQ(in_view[i]->objectName(),
                  QStringLiteral("chat-%1").arg(shown.store().lists.chats[std::size_t(i)].id));
}

TEST(SidebarOffline, DeletingTheOpenChatGoesHomeFirst) {
    testing::OfflineWindow shown;
    shown.feed(offline_world());
    shown.show();
    auto &h = shown.h;
    Sidebar &side = Sidebar::of(shown.shell);
    ASSERT_TRUE(h.click("chat-2"));
    ASSERT_EQ(shown.shell.open(), Place::chat(2));
    ASSERT_TRUE(menu(h, "chat-2", "chat-delete"));
    ASSERT_TRUE(h.click("chat-delete"));
    ASSERT_TRUE(testing::until([&] { return h.find("delete-chat-both") != nullptr; }));
    h.screenshot("sidebar-delete-confirm");
    ASSERT_TRUE(h.click("delete-chat-cancel"));
    ASSERT_TRUE(testing::until([&] { return h.find("delete-chat-both") == nullptr; }));
    EXPECT_EQ(shown.shell.open(), Place::chat(2)) << "cancel does nothing";
    side.ask_delete_chat(2, QStringLiteral("Аня Смирнова"));
    ASSERT_TRUE(testing::until([&] { return h.find("delete-chat-here") != nullptr; }));
    testing::settle();
    ASSERT_TRUE(h.click("delete-chat-here"));
    EXPECT_EQ(shown.shell.open(), Place::home());

    // The heading's menu reads the listed unread chats; the notes entry opens the notes chat.
    ASSERT_TRUE(menu(h, "chats-heading", "heading-read"));
    EXPECT_TRUE(h.find("heading-read")->isEnabled());
    ASSERT_TRUE(h.click("heading-read"));
    ASSERT_TRUE(testing::until([&] { return h.find("heading-read") == nullptr; }));
    ASSERT_TRUE(h.click("notes"));
    EXPECT_EQ(shown.shell.open(), Place::chat(1));
    ASSERT_TRUE(h.click("archive"));
    EXPECT_TRUE(side.archive_open);
    ASSERT_TRUE(testing::until([&] { return h.find("archive-back") && h.find("chat-5"); }));
    ASSERT_TRUE(h.click("archive-back"));
    EXPECT_FALSE(side.archive_open);
    EXPECT_EQ(shown.shell.open(), Place::chat(1)) << "the open chat stays";
}

TEST(SidebarOffline, AFailedCommunityLoadOffersARetry) {
    testing::OfflineWindow shown;
    shown.feed(offline_world());
    shown.show();
    auto &h = shown.h;
    shown.shell.open_community(401);
    testing::settle();
    auto retry_shown = [&] { return h.find("community-retry") && h.find("community-retry")->isVisible(); };
    EXPECT_FALSE(retry_shown()) << "no failure, no retry";
    shown.store().community_failed = true;
    shown.store().notify();
    testing::settle();
    ASSERT_TRUE(retry_shown());
    h.screenshot("sidebar-community-failed");
    ASSERT_TRUE(h.click("community-retry"));
    EXPECT_FALSE(shown.store().community_failed) << "the load starts again";
    testing::settle();
    EXPECT_FALSE(retry_shown());
}

TEST(SidebarOffline, LooksInBothThemesAndLanguages) {
    for (const bool english : {false, true}) {
        for (const bool light : {true, false}) {
            std::optional<English> language;
            if (english)
                language.emplace();
            testing::OfflineWindow shown(light);
            shown.feed(offline_world());
            shown.show();
            auto &h = shown.h;
            ASSERT_TRUE(testing::until([&] { return h.find("chat-3") != nullptr; }));
            const QString suffix = QString(english ? "-en" : "-ru") + (light ? "-light" : "-dark");
            h.screenshot("sidebar-list" + suffix);
            Sidebar::of(shown.shell)
                .edit_folder(sidebar::Folder{10, "Учёба", {3, 2}, false, false}, std::nullopt);
            testing::settle();
            ASSERT_NE(h.find("folder-editor"), nullptr);
            h.screenshot("sidebar-folder-editor" + suffix);
            ui::RootItem::of(shown.window.window())->dialogs()->close(1);
            ASSERT_TRUE(testing::until([&] { return h.find("folder-editor") == nullptr; }));
        }
    }
    ui::Theme::instance().set_light(true);
}

// The parts a row shows that have something drawn, each taken whole (a face with its initials, the
// counter with its digits).
void drawn_parts(QQuickItem *item, QList<QQuickItem *> &parts) {
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->width() <= 0 || child->height() <= 0)
            continue;
        if (child->flags() & QQuickItem::ItemHasContents)
            parts.append(child);
        else
            drawn_parts(child, parts);
    }
}

// Whatever the title's length or direction and whichever marks a row has, each part of it keeps to its
// own place: inside the row and on no other part.
TEST(SidebarOffline, RowPartsKeepToTheirPlaces) {
    using testing::chat_row;
    using testing::Json;
    Json batch = testing::connected(7, Json::array());
    batch["conversations"] = Json::array({Json{
        {"reset",
         Json::array({
             chat_row(21, "מתמטיקה בדידה קבוצה ב׳ של השנה הראשונה באוניברסיטה", 5,
                      {{"kind", "group"},
                       {"is_muted", true},
                       {"last_text", "שלום לכולם"},
                       {"last_at", 1'700'000'000}}),
             chat_row(22, "Очень длинное имя собеседника, которое никак не помещается в строку", 0,
                      {{"last_text", "Длинный текст последнего сообщения, который тоже не помещается"},
                       {"last_at", 1'700'000'000}}),
             chat_row(23, "Закреплённый", 0, {{"is_pinned", true}, {"last_text", "привет"}}),
             chat_row(24, "С черновиком", 1234, {{"draft", "недописанное сообщение"}, {"is_muted", true}}),
             chat_row(25, "Без текста", 0, {{"marked_unread", true}, {"is_muted", true}}),
         })}}});
    for (const bool light : {true, false}) {
        std::optional<English> language;
        if (!light)
            language.emplace();
        testing::OfflineWindow shown(light);
        shown.feed(batch);
        shown.show();
        auto &h = shown.h;
        ASSERT_TRUE(testing::until([&] { return h.find("chat-25") != nullptr; }));
        testing::settle();
        for (const char *id : {"chat-21", "chat-22", "chat-23", "chat-24", "chat-25"}) {
            QQuickItem *row = h.find(id);
            ASSERT_NE(row, nullptr) << id;
            QList<QQuickItem *> parts;
            drawn_parts(row, parts);
            EXPECT_GE(parts.size(), 3) << id << ": a face, a title and a mark or a preview";
            const QRectF whole(QPointF(0, 0), row->size());
            for (qsizetype i = 0; i < parts.size(); ++i) {
                const QRectF at = parts[i]->mapRectToItem(row, QRectF(QPointF(0, 0), parts[i]->size()));
                const QString name = parts[i]->objectName() + "/" + parts[i]->metaObject()->className();
                EXPECT_TRUE(whole.contains(at)) << id << " " << name.toStdString();
                for (qsizetype j = i + 1; j < parts.size(); ++j)
                    EXPECT_FALSE(
                        at.intersects(parts[j]->mapRectToItem(row, QRectF(QPointF(0, 0), parts[j]->size()))))
                        << id << " " << name.toStdString() << " on "
                        << (parts[j]->objectName() + "/" + parts[j]->metaObject()->className()).toStdString();
            }
        }
        for (const char *id : {"chat-21", "chat-22"}) {
            const QQuickItem *title = nullptr;
            for (QQuickItem *item : h.find(id)->findChildren<QQuickItem *>())
                if (item->objectName() == "title")
                    title = item;
            ASSERT_NE(title, nullptr) << id;
            EXPECT_GT(title->width(), 60) << id << ": the title takes what its line leaves";
        }
        h.screenshot(light ? "sidebar-row-parts-ru-light" : "sidebar-row-parts-en-dark");
    }
    ui::Theme::instance().set_light(true);
}

} // namespace
} // namespace wemb::shell
