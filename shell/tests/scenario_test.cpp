// The main window over the real chat core and the demo server: a chat opens with a key, a message goes
// out with Enter and shows as delivered; the title opens the person column; the shortcuts dialog lists
// its rows and closes. Each step leaves a screenshot.
#include "shell/shortcuts/shortcuts.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"

#include <QQuickItem>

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
        EXPECT_EQ(again[5].keys, "↑ в пустом поле") << "keys stay as written";
        EXPECT_EQ(again[0].description, english ? "Find a Chat" : "Найти чат");
        h.screenshot(english ? "shell-shortcuts-en" : "shell-shortcuts-ru");
        ASSERT_TRUE(h.click("shortcuts-close"));
        ASSERT_TRUE(testing::until([&] { return h.find("shortcuts") == nullptr; }));
    }
}

} // namespace
} // namespace wemb::shell
