// The main window over the real chat core and the demo server: a chat opens with a key, a message goes
// out with Enter and shows as delivered; the title opens the person column; the shortcuts dialog lists
// its rows and closes. Each step leaves a screenshot.
#include "shell/shortcuts/shortcuts.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"

#include <QQuickItem>
#include <QRegularExpression>

#include <optional>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using testing::English;

TEST(Scenario, OpenAChatWithAKeySendWithEnterSeeItDelivered) {
    testing::DemoWindow window;
    ASSERT_TRUE(window.shell);
    Shell &shell = *window.shell;
    testing::Demo &demo = window.demo;
    auto &h = window.h;
    ASSERT_NE(h.find("rail"), nullptr);
    ASSERT_NE(h.find("home"), nullptr);
    EXPECT_NE(h.find("pane-home"), nullptr);
    h.screenshot("shell-home");

    ASSERT_TRUE(h.press("alt-down"));
    const std::int64_t chat = demo.store->lists.chats.front().id;
    ASSERT_EQ(shell.open(), Place::chat(chat));
    ASSERT_TRUE(testing::until([&] { return demo.store->lists.history_chat == chat; }));
    ASSERT_NE(h.find("pane-chat-" + QString::number(chat)), nullptr);
    ASSERT_NE(h.find("chat-title"), nullptr);

    h.type("Привет из окна");
    testing::settle();
    ASSERT_EQ(shell.composer()->text(), "Привет из окна");
    ASSERT_TRUE(h.press("enter"));
    EXPECT_TRUE(shell.composer()->text().isEmpty());

    store::Store &store = *demo.store;
    auto sent = [&]() -> const store::Message * {
        for (const auto &m : store.lists.messages)
            if (m.text == "Привет из окна")
                return &m;
        return nullptr;
    };
    ASSERT_TRUE(testing::until([&] { return sent() && store.lists.pending_entries().empty(); }));
    // The row comes with the list's next layout, which a loaded machine may not have run yet.
    const QString row = QStringLiteral("row-%1").arg(sent()->id);
    EXPECT_TRUE(h.wait_until([&] { return h.find(row) != nullptr; }));
    EXPECT_EQ(sent()->delivery, store::Delivery::Sent);
    h.screenshot("shell-chat-sent");

    // The title opens the person column of a direct chat, and closes it again.
    ASSERT_TRUE(h.click("chat-title"));
    EXPECT_TRUE(shell.peer_shown);
    testing::settle();
    EXPECT_NE(h.find("person-column"), nullptr);
    h.screenshot("shell-chat-person");
    ASSERT_TRUE(h.click("chat-title"));
    EXPECT_FALSE(shell.peer_shown);
}

// What the keyboard is on: a text box's own area stands for the box.
QString focused(ui::testing::Harness &h) {
    const QQuickItem *item = h.window().activeFocusItem();
    const QString name = item != nullptr ? item->objectName() : QString();
    return name.endsWith(QLatin1String("-area")) ? name.chopped(5) : name;
}

// Whether the kit's focus ring is drawn in the item, at any depth.
bool ringed(const QQuickItem *item) {
    for (const QQuickItem *child : item->childItems())
        if ((QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("FocusRing")) &&
             child->isVisible()) ||
            ringed(child))
            return true;
    return false;
}

// The window without the mouse: Tab from the chat list's search goes round every part of the window,
// buttons and rows with a ring, and comes back to the search; Shift+Tab goes back; Enter and Space act.
TEST(Scenario, TabGoesRoundTheWholeWindowAndEnterOrSpaceAct) {
    for (const bool light : {false, true}) {
        std::optional<English> language;
        if (!light)
            language.emplace();
        testing::DemoWindow window(light);
        ASSERT_TRUE(window.shell);
        Shell &shell = *window.shell;
        auto &h = window.h;
        ASSERT_TRUE(testing::until([&] { return h.find("chat-202") != nullptr; }));
        shell.open_chat(201);
        ASSERT_TRUE(testing::until([&] { return window.store().lists.history_chat == 201; }));
        testing::settle();

        ASSERT_TRUE(h.press("ctrl-k"));
        ASSERT_EQ(focused(h), "search-input");
        QStringList visited;
        QStringList bare;
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(h.press("tab"));
            const QString now = focused(h);
            if (now == "search-input")
                break;
            visited << now;
            const QQuickItem *item = h.window().activeFocusItem();
            if (!item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit") && !ringed(item))
                bare << now;
        }
        EXPECT_EQ(focused(h), "search-input")
            << "round the window and back: " << visited.join(' ').toStdString();
        for (const char *part :
             {"home", "new-community", "friends", "notes", "folder-0", "folder-301", "new-chat", "chat-201",
              "settings", "chat-title", "chat-shared", "attach", "composer", "stickers"})
            EXPECT_TRUE(visited.contains(QLatin1String(part)))
                << part << " is never reached: " << visited.join(' ').toStdString();
        // The chat list is one stop, on the open chat's row; its arrows walk it.
        EXPECT_EQ(visited.filter(QRegularExpression("^(chat-\\d+|archive)$")).size(), 1);
        EXPECT_TRUE(bare.isEmpty()) << "no ring on " << bare.join(' ').toStdString();
        EXPECT_EQ(visited.count("composer"), 1) << "the composer lets Tab move on";
        EXPECT_TRUE(shell.composer()->text().isEmpty()) << "Tab typed nothing";

        // Back one, then to the open chat's row: Down goes to the row below, Up back, and Enter on the
        // row below opens its chat; Space on an entry opens friends.
        ASSERT_TRUE(h.press("shift-tab"));
        EXPECT_EQ(focused(h), visited.back());
        h.find("chat-201")->forceActiveFocus(Qt::TabFocusReason);
        h.screenshot(light ? "shell-keyboard-row-light-ru" : "shell-keyboard-row-dark-en");
        const double at = h.find("chat-201")->mapToScene(QPointF()).y();
        ASSERT_TRUE(h.press("down"));
        const QString below = focused(h);
        ASSERT_TRUE(below.startsWith("chat-") && below != "chat-201") << below.toStdString();
        EXPECT_GT(h.window().activeFocusItem()->mapToScene(QPointF()).y(), at)
            << "Down goes to the row below";
        ASSERT_TRUE(h.press("up"));
        EXPECT_EQ(focused(h), "chat-201");
        ASSERT_TRUE(h.press("down"));
        ASSERT_TRUE(h.press("enter"));
        ASSERT_TRUE(testing::until([&] { return shell.open() == Place::chat(below.mid(5).toLongLong()); }));
        h.find("friends")->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(h.press("space"));
        ASSERT_TRUE(testing::until([&] { return shell.open() == Place::home(); }));
        h.find("settings")->forceActiveFocus(Qt::TabFocusReason);
        h.screenshot(light ? "shell-keyboard-button-light-ru" : "shell-keyboard-button-dark-en");
        ASSERT_TRUE(h.press("enter"));
        EXPECT_TRUE(testing::until([&] { return window.dialogs() > 0; }))
            << "Enter pressed the settings button";
    }
}

TEST(Scenario, TheShortcutsDialogListsElevenRowsInBothLanguages) {
    const auto rows = shortcuts::rows();
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows.front().keys, "Ctrl K");
    EXPECT_EQ(rows.back().keys, "Ctrl /");
    EXPECT_EQ(rows.back().description, "Сочетания клавиш");

    for (const bool english : {false, true}) {
        std::optional<English> language;
        if (english)
            language.emplace();
        testing::OfflineWindow shown;
        shown.show();
        auto &h = shown.h;
        ASSERT_TRUE(h.press("ctrl-/"));
        testing::settle();
        ASSERT_NE(h.find("shortcuts"), nullptr);
        EXPECT_EQ(h.find_all("shortcut-").size(), 11);
        const auto again = shortcuts::rows();
        EXPECT_EQ(again[5].keys, english ? "↑ in an empty field" : "↑ в пустом поле");
        EXPECT_EQ(again[0].keys, "Ctrl K") << "keys stay as written";
        EXPECT_EQ(again[0].description, english ? "Find a Chat" : "Найти чат");
        h.screenshot(english ? "shell-shortcuts-en" : "shell-shortcuts-ru");
        ASSERT_TRUE(h.click("shortcuts-close"));
        ASSERT_TRUE(testing::until([&] { return h.find("shortcuts") == nullptr; }));
    }
}

} // namespace
} // namespace wemb::shell
