// A change of the interface language in a window already built: every area's texts, those the views
// translate and those the entities make, come in the new language without a restart.
#include "shell/messages/message_actions.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

QString prop(ui::testing::Harness &h, const QString &id, const char *name) {
    auto *item = h.find(id);
    return item ? item->property(name).toString() : QStringLiteral("<none>");
}

TEST(Language, SwitchedInABuiltWindowEveryAreaFollows) {
    testing::SwitchingWindow switching;
    auto &window = switching.shown;
    ASSERT_TRUE(window.shell);
    Shell &shell = *window.shell;
    auto &h = window.h;
    shell.open_chat(201);
    ASSERT_TRUE(testing::until([&] { return window.store().lists.history_chat == 201; }));
    testing::settle();

    struct Text {
        const char *id;
        const char *property;
        const char *russian;
        const char *english;
    };
    // The sidebar, the dock, the chat column's composer, drawn by QML and by the entities' plans.
    const Text texts[] = {
        {"search-input", "placeholderText", "Найти", "Find"},
        {"friends", "label", "Друзья", "Friends"},
        {"chats-title", "text", "Чаты", "Chats"},
        {"composer", "placeholderText", "Сообщение", "Message"},
        {"attach", "label", "Прикрепить", "Attach"},
        {"me-status", "text", "В сети", "Online"},
    };
    ASSERT_TRUE(h.wait_until([&] { return prop(h, "me-status", "text") == "В сети"; }));
    for (const auto &t : texts)
        EXPECT_EQ(prop(h, t.id, t.property), QString::fromUtf8(t.russian)) << t.id;

    switching.speak(i18n::Lang::English);
    for (const auto &t : texts)
        EXPECT_EQ(prop(h, t.id, t.property), QString::fromUtf8(t.english)) << t.id;
    h.screenshot("language-switched-en");

    // The forward picker's search, opened in English, is Russian when it opens again after the switch.
    auto forward_search = [&] {
        messages::MessageActions::of(shell).ask_forward({904});
        EXPECT_TRUE(h.wait_until([&] { return testing::shown(h, "forward-search"); }));
        const QString shown = prop(h, "forward-search", "placeholderText");
        EXPECT_TRUE(h.press("escape"));
        EXPECT_TRUE(h.wait_until([&] { return window.dialogs() == 0; }));
        return shown;
    };
    EXPECT_EQ(forward_search(), "Find a Chat");

    switching.speak(i18n::Lang::Russian);
    for (const auto &t : texts)
        EXPECT_EQ(prop(h, t.id, t.property), QString::fromUtf8(t.russian)) << t.id;
    EXPECT_EQ(forward_search(), "Найти чат");
}

} // namespace
} // namespace wemb::shell
