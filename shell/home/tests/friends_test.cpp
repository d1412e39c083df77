// The home page in the window over the real chat core and the demo server, with the demo people data:
// the friends matched to their chats, accepting and cancelling requests, adding a friend (its success,
// its failure and one request per dialog), the friend menu, removing after the question, and a row's
// click opening the chat. Each step leaves a screenshot.
#include "shell/home/home.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"
#include "ui/entries.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;

ShellContext with_people(const std::shared_ptr<people::DemoData> &data) {
    ShellContext context;
    context.people = people::Backend::demo(data);
    return context;
}

// The demo's shell with the people entity over the demo's people data, which the test changes.
struct DemoHome : testing::DemoWindow {
    std::shared_ptr<people::DemoData> data;

    explicit DemoHome(bool light,
                      std::shared_ptr<people::DemoData> made = std::make_shared<people::DemoData>())
        : DemoWindow(light, with_people(made)), data(std::move(made)) {}
    home::Home &home() { return home::Home::of(*shell); }
    const people::Friendship &friends() { return *shell->people()->friends(); }
    ui::Toasts &toasts() { return *ui::RootItem::of(window.window())->toasts(); }
    bool shows(const QString &id) {
        return testing::until(
            [&] {
                auto *item = window.harness.find(id);
                return item != nullptr && item->isVisible();
            },
            5s);
    }
    bool gone(const QString &id) {
        return testing::until([&] { return window.harness.find(id) == nullptr; });
    }
    QString text_of(const QString &id) {
        auto *item = window.harness.find(id);
        return item ? item->property("text").toString() : QString();
    }
    bool has_toast(const QString &text) {
        for (int i = 0; i < toasts().count(); ++i)
            if (toasts().text(i) == text)
                return true;
        return false;
    }
};

TEST(HomeOverTheDemo, FriendsRequestsAndTheFriendMenu) {
    DemoHome t(false);
    ASSERT_TRUE(t.shell);
    auto &h = t.window.harness;
    ASSERT_TRUE(testing::until([&] { return t.shell->people()->friends() && t.demo.store->friends; }));
    testing::settle();
    ASSERT_NE(h.find("home"), nullptr);

    // Every friend of the record is matched to the store's list and has a chat from the demo world.
    const auto &page = t.home().page();
    ASSERT_EQ(page.friends.size(), 7u);
    EXPECT_EQ(t.text_of("friends-heading"), "Друзья · 7");
    EXPECT_EQ(t.text_of("requests-in"), "Заявки · 1");
    EXPECT_EQ(t.text_of("requests-out"), "Отправленные · 1");
    ASSERT_NE(h.find("friend-102"), nullptr);
    ASSERT_NE(h.find("request-201"), nullptr);
    EXPECT_TRUE(h.find("requests-note")->isVisible());
    h.screenshot("home-demo-dark-ru");

    // The account panel shows the people entity's own name and opens the own profile.
    EXPECT_EQ(t.text_of("me-name"), "Демьян");
    ASSERT_TRUE(h.click("me"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "profile-body"); }));
    ui::RootItem::of(&h.window())->dialogs()->close_top();

    // A row with a chat opens it.
    ASSERT_TRUE(h.click("friend-103"));
    ASSERT_EQ(t.shell->open(), Place::chat(202));
    t.shell->go_home();
    ASSERT_TRUE(t.shows("friend-102"));

    // Accepting shows no notice, and the store's friend list is read again.
    t.demo.store->friends.reset();
    ASSERT_TRUE(h.click("accept-201"));
    ASSERT_TRUE(testing::until([&] { return t.friends().incoming.isEmpty() && t.demo.store->friends; }));
    EXPECT_EQ(t.friends().friends.size(), 8);
    EXPECT_EQ(t.toasts().count(), 0);
    ASSERT_TRUE(t.gone("request-201"));
    EXPECT_FALSE(h.find("requests-in")->isVisible());
    EXPECT_FALSE(h.find("requests-note")->isVisible());

    // Cancelling the sent request.
    ASSERT_TRUE(h.click("cancel-202"));
    ASSERT_TRUE(testing::until([&] { return t.friends().outgoing.isEmpty(); }));
    testing::settle();
    EXPECT_FALSE(h.find("requests-out")->isVisible());
    EXPECT_FALSE(h.find("requests-margin")->isVisible()) << "no requests, no margin";

    // The menu button's hint, made once the pointer stands on it, without a binding loop. The hint's own
    // hover sees the pointer only on the next frame after the row's hover made it, so the pointer waits
    // there before the click.
    auto *button = h.find("friend-menu-102");
    ASSERT_NE(button, nullptr);
    QStringList warnings;
    const auto heard =
        QObject::connect(&h.engine(), &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                warnings << e.toString();
        });
    QTest::mouseMove(&h.window(),
                     button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_TRUE(
        testing::until([&] { return button->findChild<QObject *>(QStringLiteral("hint")) != nullptr; }));
    QObject::disconnect(heard);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

    // The friend menu offers both entries; cancelling the question changes nothing.
    ASSERT_TRUE(h.click("friend-menu-102"));
    ASSERT_TRUE(t.shows("friend-write"));
    ASSERT_NE(h.find("friend-remove"), nullptr);
    h.screenshot("home-friend-menu-dark-ru");
    ASSERT_TRUE(h.click("friend-remove"));
    ASSERT_TRUE(t.shows("remove-friend-body"));
    EXPECT_TRUE(t.window.window()->findChild<QObject *>("remove-friend") ||
                h.find("remove-friend-body") != nullptr);
    h.screenshot("home-remove-friend-dark-ru");
    ASSERT_TRUE(h.click("confirm-cancel"));
    ASSERT_TRUE(t.gone("remove-friend-body"));
    testing::settle();
    EXPECT_EQ(t.friends().friends.size(), 8);

    // Confirming closes the question at once and removes the friend.
    ASSERT_TRUE(h.click("friend-menu-102"));
    ASSERT_TRUE(t.shows("friend-remove"));
    ASSERT_TRUE(h.click("friend-remove"));
    ASSERT_TRUE(t.shows("confirm-action"));
    ASSERT_TRUE(h.click("confirm-action"));
    EXPECT_EQ(ui::RootItem::of(t.window.window())->dialogs()->count(), 0);
    ASSERT_TRUE(testing::until([&] { return t.friends().friends.size() == 7; }));
    ASSERT_TRUE(t.gone("friend-102"));

    // A friend with a user id and no chat yet: the chat is made and opened.
    ASSERT_TRUE(t.shows("friend-107"));
    ASSERT_TRUE(h.click("friend-107"));
    ASSERT_TRUE(testing::until([&] {
        const auto &open = t.shell->open();
        const store::Chat *chat =
            open.kind == Place::Kind::Chat ? t.demo.store->lists.find_chat(open.id) : nullptr;
        return chat != nullptr && chat->peer == 107;
    }));
    t.shell->go_home();
    testing::settle();

    // "Написать" opens the friend's chat.
    ASSERT_TRUE(h.click("friend-menu-104"));
    ASSERT_TRUE(t.shows("friend-write"));
    ASSERT_TRUE(h.click("friend-write"));
    EXPECT_EQ(t.shell->open(), Place::chat(203));
}

TEST(HomeOverTheDemo, AddingAFriend) {
    DemoHome t(true);
    ASSERT_TRUE(t.shell);
    auto &h = t.window.harness;
    ASSERT_TRUE(testing::until([&] { return t.shell->people()->friends().has_value(); }));
    testing::settle();

    ASSERT_TRUE(h.click("add-friend"));
    ASSERT_TRUE(t.shows("add-friend-send"));
    EXPECT_FALSE(h.find("add-friend-send")->isEnabled()) << "blank input";
    ASSERT_TRUE(h.click("add-friend-input"));
    h.type("   ");
    testing::settle();
    EXPECT_FALSE(h.find("add-friend-send")->isEnabled()) << "blanks only";
    h.type("@@Pavel_Zhukov ");
    testing::settle();
    ASSERT_TRUE(h.find("add-friend-send")->isEnabled()) << "each input event redraws the dialog";
    h.screenshot("home-add-friend-light-ru");

    // Two clicks, one request; the dialog closes and the notice shows.
    ASSERT_TRUE(h.click("add-friend-send"));
    h.click("add-friend-send");
    ASSERT_TRUE(t.gone("add-friend-send"));
    ASSERT_TRUE(testing::until([&] { return t.has_toast("Заявка отправлена"); }));
    ASSERT_EQ(t.friends().outgoing.size(), 2);
    EXPECT_EQ(t.friends().outgoing.back().id, "203");
    {
        std::lock_guard lock(t.data->mutex);
        EXPECT_EQ(std::count_if(t.data->demo.outgoing.begin(), t.data->demo.outgoing.end(),
                                [](const auto &p) { return p.id == "203"; }),
                  1);
    }
    ASSERT_TRUE(t.shows("request-203"));

    // A name nobody has: the text stays in the open dialog, which can send again.
    ASSERT_TRUE(h.click("add-friend"));
    ASSERT_TRUE(t.shows("add-friend-input"));
    ASSERT_TRUE(h.click("add-friend-input"));
    h.type("nobody_here");
    testing::settle();
    ASSERT_TRUE(h.click("add-friend-send"));
    ASSERT_TRUE(t.shows("add-friend-error"));
    EXPECT_EQ(t.text_of("add-friend-error"), "Пользователь не найден. Проверьте имя или код.");
    EXPECT_TRUE(h.find("add-friend-send")->isEnabled());
    EXPECT_TRUE(h.find("add-friend-input")->isEnabled());
    h.screenshot("home-add-friend-failed-light-ru");
    ASSERT_TRUE(h.click("add-friend-cancel"));
    ASSERT_TRUE(t.gone("add-friend-input"));
}

// Before the store's friend list, friends of the record have no chat: their rows do nothing on a click
// and their menus only remove. In English, in both themes.
TEST(HomeOverTheDemo, FriendsBeforeTheStoresListInEnglish) {
    for (const bool light : {true, false}) {
        i18n::NOW = i18n::Lang::English;
        ShellContext context;
        context.people = people::Backend::demo();
        testing::OfflineWindow shown(light, context);
        shown.show();
        auto &h = shown.h;
        ASSERT_TRUE(testing::until([&] { return shown.shell.people()->friends().has_value(); }));
        testing::settle();
        const std::int64_t key = home::text_key("104");
        ASSERT_TRUE(h.click(QStringLiteral("friend-%1").arg(key)));
        EXPECT_EQ(shown.shell.open(), Place::home());
        const auto menu = home::Home::of(shown.shell).friend_menu(QString::number(key));
        ASSERT_EQ(menu.size(), 1);
        EXPECT_EQ(menu[0].value<ui::MenuEntry>().text, "Remove from Friends");
        EXPECT_EQ(h.find("friends-heading")->property("text").toString(), "Friends · 7");
        h.screenshot(light ? "home-record-only-light-en" : "home-record-only-dark-en");
        shown.h.root()->setProperty("shell", QVariant());
        testing::settle();
        i18n::NOW = i18n::Lang::Russian;
    }
}

} // namespace
} // namespace wemb::shell
