// A community's life over the demo server, in both looks: created from its dialog, roles made, moved
// and opened, its settings and the member's nickname changed, and deleted again; an invitation declined
// only once asked.
#include "shell/communities/audit.hpp"
#include "shell/communities/forms.hpp"
#include "shell/communities/roles.hpp"
#include "shell/stickers/lottie.hpp"
#include "shell/tests/support.hpp"
#include "shell/timeline/tests/hostile_window.hpp"
#include "shell/timeline/view.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using testing::enabled;

// Opens the community menu and chooses its entry `id`.
bool choose(ui::testing::Harness &h, const QString &id) {
    if (!h.click("community-menu") || !testing::until([&] { return testing::shown(h, id); }))
        return false;
    return h.click(id);
}

std::vector<QString> role_names(const store::Store &store) {
    std::vector<QString> out;
    if (store.community)
        for (const auto &r : store.community->roles)
            out.push_back(r.name);
    return out;
}

TEST(CommunityScenario, DemoCreatesOrdersRolesEditsAndDeletesACommunity) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        store::Store &store = shown.store();
        const QString tail = light ? "-ru-light" : "-en-dark";

        // The new-community dialog: invalid until titled; an open community needs a good name.
        communities::ask_new_community(shell);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "community-create"); }));
        EXPECT_FALSE(testing::enabled(h, "community-create"));
        h.type(QStringLiteral("Chess club"));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "community-create"); }));
        ASSERT_TRUE(h.click("join-by-name"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "community-public-name"); }));
        EXPECT_FALSE(testing::enabled(h, "community-create")) << "an open community needs its name";
        ASSERT_TRUE(h.click("community-public-name"));
        h.type(QStringLiteral("Che"));
        auto *draft = qvariant_cast<communities::NewCommunity *>(testing::top_dialog(h)->property("draft"));
        ASSERT_NE(draft, nullptr);
        ASSERT_TRUE(testing::until([&] { return draft->name_bad(); })) << "three letters are too few";
        h.type(QStringLiteral("ss_Club") + (light ? "1" : "2"));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "community-create"); }));
        h.park_pointer();
        h.screenshot("community-new" + tail);
        ASSERT_TRUE(h.click("community-create"));
        ASSERT_TRUE(testing::until([&] {
            return shell.open().kind == Place::Kind::Community && store.community &&
                   store.community->id == shell.open().id && store.community->title == "Chess club";
        }));
        EXPECT_EQ(store.community->public_name, light ? "chess_club1" : "chess_club2");
        EXPECT_EQ(shown.dialogs(), 0);

        // Two roles made in the editor; the newer stands highest.
        ASSERT_TRUE(choose(h, "community-roles"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "role-new"); }));
        for (const char *name : {"Referees", "Players"}) {
            ASSERT_TRUE(h.click("role-new"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "role-save"); }));
            EXPECT_FALSE(testing::enabled(h, "role-save"));
            h.type(QString::fromLatin1(name));
            ASSERT_TRUE(h.click("role-colour-2"));
            ASSERT_TRUE(h.click("role-right-1"));
            ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "role-save"); }));
            if (name[0] == 'P') {
                h.park_pointer();
                h.screenshot("community-role-editor" + tail);
            }
            ASSERT_TRUE(h.click("role-save"));
            ASSERT_TRUE(testing::until([&] {
                const auto names = role_names(store);
                return std::find(names.begin(), names.end(), QString::fromLatin1(name)) != names.end();
            }));
        }
        ASSERT_EQ(role_names(store), (std::vector<QString>{"Players", "Referees"}));
        const auto &made = store.community->roles;
        EXPECT_EQ(made[0].color, 2);
        EXPECT_EQ(made[0].permissions & 1, 1u);
        const QString top = QStringLiteral("role-%1").arg(made[0].id);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, top + "-down"); }));
        EXPECT_FALSE(h.find(top + "-up")->property("active").toBool()) << "the highest has no way up";
        if (!light) {
            // In English the whole list is English, «@все» too.
            auto *list = testing::top_dialog(h)->property("list").value<roles::RoleList *>();
            ASSERT_NE(list, nullptr);
            QStringList names;
            for (const auto &row : list->rows())
                names << row.value<roles::RoleRow>().name;
            EXPECT_EQ(names, (QStringList{"Players", "Referees", "@everyone"}));
        }
        h.park_pointer();
        h.screenshot("community-roles" + tail);
        ASSERT_TRUE(h.click(top + "-down"));
        ASSERT_TRUE(testing::until([&] {
            return role_names(store) == std::vector<QString>{"Referees", "Players"};
        }));
        EXPECT_EQ(shown.dialogs(), 1) << "an arrow does not open the editor";

        // «@все» opens with its rights alone; nothing changed, so "Отмена" closes at once.
        ASSERT_TRUE(h.click(QStringLiteral("role-%1").arg(store.community->id)));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "role-cancel"); }));
        EXPECT_FALSE(testing::shown(h, "role-name"));
        EXPECT_FALSE(testing::shown(h, "role-delete"));
        ASSERT_TRUE(h.click("role-cancel"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
        ASSERT_TRUE(h.click("roles-close"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

        // The settings: only the description changes.
        ASSERT_TRUE(choose(h, "community-edit"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "edit-community-save"); }));
        EXPECT_FALSE(testing::enabled(h, "edit-community-save"));
        ASSERT_TRUE(h.click("edit-community-about"));
        h.type(QStringLiteral("Fridays"));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "edit-community-save"); }));
        h.park_pointer();
        h.screenshot("community-settings" + tail);
        ASSERT_TRUE(h.click("edit-community-save"));
        ASSERT_TRUE(testing::until([&] { return store.community && store.community->about == "Fridays"; }));
        EXPECT_EQ(store.community->title, "Chess club");
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

        // The nickname.
        ASSERT_TRUE(choose(h, "community-nickname"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "nickname-save"); }));
        EXPECT_FALSE(testing::enabled(h, "nickname-save"));
        h.type(QStringLiteral("Rook"));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "nickname-save"); }));
        h.park_pointer();
        h.screenshot("community-nickname" + tail);
        ASSERT_TRUE(h.click("nickname-save"));
        ASSERT_TRUE(testing::until([&] { return store.community && store.community->nickname == "Rook"; }));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

        // The link of a community open to all goes to the clipboard.
        const int notes = int(testing::toasts(h).size());
        ASSERT_TRUE(choose(h, "community-copy-link"));
        ASSERT_TRUE(testing::until([&] { return int(testing::toasts(h).size()) > notes; }));
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  QStringLiteral("https://wemb.me/c/") + (light ? "chess_club1" : "chess_club2"));

        // Deleting asks first and goes home.
        ASSERT_TRUE(choose(h, "community-delete"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
        h.park_pointer();
        h.screenshot("community-delete" + tail);
        ASSERT_TRUE(h.click("confirm-action"));
        ASSERT_TRUE(testing::until([&] { return shell.open().kind == Place::Kind::Nothing; }));
    }
}

// The new-community dialog's scene, from the rail's tile: in the theme's drawing, resting on its middle
// frame; with motion the pointer plays it, and it draws nothing while the window is hidden.
TEST(CommunityScenario, TheNewCommunitySceneRestsAndPlaysUnderThePointerWithMotion) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        // The light look runs with the desktop's animations on, the dark one with them off.
        std::optional<ui::testing::MotionOn> motion;
        if (light)
            motion.emplace();
        testing::LookWindow look(demo, light);
        auto &h = look.shown.h;
        ASSERT_TRUE(look.shown.shell);
        const QString name = light ? "scene-communities" : "scene-communities-dark";

        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "new-community"); }));
        ASSERT_TRUE(h.click("new-community"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, name); }));
        auto *lottie = h.find(name)->findChild<stickers::LottieItem *>();
        ASSERT_NE(lottie, nullptr);
        EXPECT_EQ(lottie->name(), name);
        EXPECT_EQ(lottie->width(), 96);
        QObject *ticks = nullptr;
        for (QObject *child : lottie->children())
            if (child->inherits("QQuickAbstractAnimation"))
                ticks = child;
        ASSERT_NE(ticks, nullptr);
        auto frame = [&] { return lottie->frame(); };
        ASSERT_TRUE(testing::until([&] { return frame() >= 0; })) << "drawn";
        // With motion the dialog fades in first.
        ASSERT_TRUE(
            testing::until([&] { return testing::top_dialog(h)->property("opacity").toReal() == 1; }));
        h.park_pointer();
        h.screenshot(light ? "community-new-scene-ru-light" : "community-new-scene-en-dark");

        // 360 frames: the still one is the middle, with motion or without.
        EXPECT_EQ(frame(), 180);
        EXPECT_FALSE(ticks->property("running").toBool());
        EXPECT_FALSE(testing::until([&] { return frame() != 180; }, 500ms));
        QTest::mouseMove(&h.window(), lottie->mapToScene(lottie->boundingRect().center()).toPoint());
        if (!light) {
            EXPECT_FALSE(testing::until([&] { return frame() != 180; }, 500ms));
        } else {
            ASSERT_TRUE(testing::until([&] { return ticks->property("running").toBool(); }));
            ASSERT_TRUE(testing::until([&] { return frame() != 180; })) << "it plays";

            // Hidden, it stops ticking and draws no frame.
            h.window().hide();
            ASSERT_TRUE(testing::until([&] { return !ticks->property("running").toBool(); }));
            const double still = frame();
            EXPECT_FALSE(testing::until([&] { return frame() != still; }, 500ms));
            h.window().show();
        }
        h.park_pointer();
        ASSERT_TRUE(h.click("community-cancel"));
        ASSERT_TRUE(testing::until([&] { return look.shown.dialogs() == 0; }));
    }
}

// The visible texts of the window that hold `part`.
QStringList shown_with(ui::testing::Harness &h, const QString &part) {
    QStringList out;
    for (auto *item : h.find_all(QString()))
        if (item->isVisible() && item->property("text").toString().contains(part))
            out << item->property("text").toString();
    return out;
}

// A community loaded in Russian, then the language switched in the running window: the roles list and
// the base role's editor name «@все» in English only.
TEST(CommunityScenario, TheRoleListFollowsALanguageSwitch) {
    testing::SwitchingWindow switching;
    auto &shown = switching.shown;
    ASSERT_TRUE(shown.shell);
    auto &h = shown.h;
    shown.shell->open_community(402);
    ASSERT_TRUE(
        testing::until([&] { return shown.store().community && shown.store().community->id == 402; }));
    switching.speak(i18n::Lang::English);

    ASSERT_TRUE(choose(h, "community-roles"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "role-402"); }));
    EXPECT_EQ(shown_with(h, "@everyone"), QStringList{"@everyone"});
    EXPECT_EQ(shown_with(h, QString::fromUtf8("все")), QStringList{});
    ASSERT_TRUE(h.click("role-402"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "role-cancel"); }));
    EXPECT_EQ(shown_with(h, QString::fromUtf8("все")), QStringList{});
    h.park_pointer();
    h.screenshot("community-everyone-switched-en");
    switching.speak(i18n::Lang::Russian);
}

} // namespace
} // namespace wemb::shell

namespace wemb::shell {
namespace {

// Inviting a friend into the owned community, then, in a personal chat, joining a community from its
// link's preview and answering the invitation card; the second look finds both already joined.
TEST(CommunityScenario, DemoInvitesJoinsFromALinkAndAnswersTheCard) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        store::Store &store = shown.store();
        const QString tail = light ? "-ru-light" : "-en-dark";

        shell.open_community(402);
        ASSERT_TRUE(testing::until([&] { return store.community && store.community->id == 402; }));
        ASSERT_TRUE(choose(h, "community-invite"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "invite-send"); }));
        EXPECT_FALSE(testing::enabled(h, "invite-send"));
        ASSERT_TRUE(testing::until([&] { return !h.find_all("invite-row-").isEmpty(); }));
        const QString row = h.find_all("invite-row-").front()->objectName();
        ASSERT_TRUE(h.click(row));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "invite-send"); }));
        EXPECT_TRUE(h.find("invite-counter")->isVisible());
        h.park_pointer();
        h.screenshot("community-invite" + tail);
        ASSERT_TRUE(h.click("invite-send"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0 && !testing::toasts(h).isEmpty(); }));

        // A community's link in a message opens its preview; joining opens the community.
        shell.open_chat(205);
        ASSERT_TRUE(testing::until([&] { return store.lists.history_chat == 205; }));
        timeline::TimelineView::of(shell)->follow("https://wemb.me/c/wemb_news");
        ASSERT_TRUE(testing::until(
            [&] { return testing::shown(h, "preview-join") || testing::shown(h, "preview-open"); }));
        EXPECT_TRUE(testing::shown(h, "preview-sections"));
        h.park_pointer();
        h.screenshot("community-link-preview" + tail);
        const bool joining = testing::shown(h, "preview-join");
        EXPECT_EQ(joining, !light) << "the second look finds the community joined";
        ASSERT_TRUE(h.click(joining ? "preview-join" : "preview-open"));
        ASSERT_TRUE(testing::until([&] { return shell.open().is_community(403) && shown.dialogs() == 0; }));

        // The invitation card in the chat: joining, or once joined, opening.
        shell.open_chat(205);
        ASSERT_TRUE(testing::until(
            [&] { return testing::shown(h, "invite-join-845") || testing::shown(h, "invite-open-845"); }));
        const QString answer = testing::shown(h, "invite-join-845") ? "invite-join-845" : "invite-open-845";
        // The card stands below the unread line the chat opens at: the button to the end brings it.
        auto in_view = [&] {
            QQuickItem *button = h.find(answer);
            QQuickItem *list = h.find("timeline");
            if (button == nullptr || list == nullptr || !button->isVisible())
                return false;
            const double y = button->mapToItem(list, QPointF(0, button->height() / 2)).y();
            return y > 0 && y < list->height();
        };
        ASSERT_TRUE(testing::until([&] { return in_view() || testing::shown(h, "to-end"); }));
        if (!in_view()) {
            ASSERT_TRUE(h.click("to-end"));
        }
        ASSERT_TRUE(testing::until(in_view));

        h.park_pointer();
        h.screenshot("community-invite-card" + tail);
        ASSERT_TRUE(testing::press(h, answer));
        // A member already: the answer reads "joined" and the card offers to open the community.
        ASSERT_TRUE(testing::until(
            [&] { return shell.open().is_community(403) || testing::shown(h, "invite-open-845"); }));
        if (!shell.open().is_community(403)) {
            ASSERT_TRUE(testing::press(h, "invite-open-845"));
        }
        ASSERT_TRUE(testing::until([&] { return shell.open().is_community(403); }));
    }
}

} // namespace
} // namespace wemb::shell

namespace wemb::shell {
namespace {

bool listed(const store::Store &store, std::int64_t space) {
    return std::any_of(store.lists.spaces.begin(), store.lists.spaces.end(),
                       [&](const store::SpaceRow &r) { return r.id == space; });
}

// The owner's tools in the board-game circle: its rules written, a role taken, automoderation refused
// while its limit is no number and then saved, the audit log read and a ban lifted; then the member
// leaves the gaming club and the rail lets it go at once. The second look finds it all saved and only
// draws the dialogs, closing the forms with "Отмена".
TEST(CommunityScenario, DemoRulesOwnRolesAutomodAuditBansAndLeaving) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        store::Store &store = shown.store();
        const QString tail = light ? "-ru-light" : "-en-dark";
        // Closes a form untouched by its cancel button.
        auto cancel = [&] {
            ASSERT_TRUE(h.click("order-cancel"));
            ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
        };

        shell.open_community(402);
        ASSERT_TRUE(testing::until([&] { return store.community && store.community->id == 402; }));

        // The rules.
        const QString rules = QStringLiteral("Без спама");
        ASSERT_TRUE(choose(h, "community-rules"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "rules-save"); }));
        if (!light) {
            ASSERT_TRUE(h.click("rules-text"));
            h.type(rules);
        }
        h.park_pointer();
        h.screenshot("community-rules" + tail);
        if (light) {
            cancel();
        } else {
            ASSERT_TRUE(h.click("rules-save"));
            ASSERT_TRUE(testing::until(
                [&] { return shown.dialogs() == 0 && store.community && store.community->rules == rules; }));
        }
        EXPECT_EQ(store.community->rules, rules);

        // Own roles: the circle offers «Ведущие» (4021).
        auto holds = [&] {
            const auto &mine = store.community->my_roles;
            return std::count(mine.begin(), mine.end(), 4021) > 0;
        };
        EXPECT_EQ(holds(), light) << "the first look takes the role";
        ASSERT_TRUE(choose(h, "community-my-roles"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "role-4021"); }));
        EXPECT_EQ(h.find("role-4021")->property("checked").toBool(), light);
        if (!light) {
            ASSERT_TRUE(h.click("role-4021"));
            ASSERT_TRUE(testing::until([&] { return h.find("role-4021")->property("checked").toBool(); }));
        }
        h.park_pointer();
        h.screenshot("community-own-roles" + tail);
        if (light) {
            cancel();
        } else {
            ASSERT_TRUE(h.click("roles-save"));
            ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0 && holds(); }));
        }

        // Automoderation: a limit that is no number shows its note and saves nothing.
        const auto before = store.community->automod;
        ASSERT_TRUE(choose(h, "community-automod"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "automod-save"); }));
        EXPECT_EQ(testing::shown(h, "automod-limit-row"), light) << "the limit is on once saved";
        if (!light) {
            ASSERT_TRUE(h.click("automod-limit"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "automod-limit-text"); }));
        }
        ASSERT_TRUE(h.click("automod-limit-text"));
        ASSERT_TRUE(h.press("ctrl-a"));
        h.type(QStringLiteral("5x"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "automod-limit-note"); }));
        ASSERT_TRUE(h.click("automod-save"));
        testing::settle();
        EXPECT_EQ(shown.dialogs(), 1);
        EXPECT_EQ(store.community->automod, before);
        h.park_pointer();
        h.screenshot("community-automod-bad-limit" + tail);
        if (light) {
            cancel();
        } else {
            ASSERT_TRUE(h.click("automod-limit-text"));
            ASSERT_TRUE(h.press("ctrl-a"));
            h.type(QStringLiteral(" 120 "));
            ASSERT_TRUE(testing::until([&] { return !testing::shown(h, "automod-limit-note"); }));
            ASSERT_TRUE(h.click("automod-words"));
            h.type(QStringLiteral(",\nставки , "));
            ASSERT_TRUE(h.click("automod-links"));
            h.park_pointer();
            h.screenshot("community-automod" + tail);
            ASSERT_TRUE(h.click("automod-save"));
            ASSERT_TRUE(
                testing::until([&] { return shown.dialogs() == 0 && store.community->automod != before; }));
            const auto &saved = store.community->automod;
            EXPECT_EQ(saved.max_mentions, 50u);
            EXPECT_TRUE(saved.links);
            EXPECT_TRUE(saved.invites);
            EXPECT_EQ(saved.words, (std::vector<std::string>{"казино", "ставки"}));
        }

        // The audit log: the fixture's entries and what this test did, newest first.
        ASSERT_TRUE(choose(h, "community-audit"));
        // The footer shows with the first row; the rows' delegates come at the list's next layout.
        ASSERT_TRUE(
            testing::until([&] { return testing::shown(h, "audit-kept") && testing::shown(h, "audit-1"); }));
        EXPECT_FALSE(testing::shown(h, "audit-more"));
        EXPECT_FALSE(testing::shown(h, "audit-state"));
        if (!light) {
            // The account's own entries name it in English.
            auto *audit = testing::top_dialog(h)->property("audit").value<order::Audit *>();
            ASSERT_NE(audit, nullptr);
            QStringList sentences;
            for (const auto &row : audit->rows())
                sentences << row.value<order::AuditRow>().sentence;
            EXPECT_TRUE(sentences.contains("You changed automod")) << sentences.join('\n').toStdString();
            EXPECT_FALSE(sentences.join('\n').contains(QStringLiteral("Вы")))
                << sentences.join('\n').toStdString();
            // Names stand in the language's own quotes.
            EXPECT_FALSE(sentences.join('\n').contains(QStringLiteral("«")))
                << sentences.join('\n').toStdString();
        }
        h.park_pointer();
        h.screenshot("community-audit" + tail);
        ASSERT_TRUE(h.press("escape"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

        // The bans: Ingrid (107) is banned until the first look lifts it.
        ASSERT_TRUE(choose(h, "community-banned"));
        ASSERT_TRUE(testing::until(
            [&] { return testing::shown(h, "space-unban-107") || testing::shown(h, "banned-empty"); }));
        EXPECT_EQ(testing::shown(h, "banned-empty"), light);
        h.park_pointer();
        h.screenshot("community-banned" + tail);
        if (!light) {
            ASSERT_TRUE(h.click("space-unban-107"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-cancel"); }));
            ASSERT_TRUE(h.click("confirm-cancel"));
            ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
            EXPECT_TRUE(testing::shown(h, "space-unban-107")) << "cancelling sends nothing";
            ASSERT_TRUE(h.click("space-unban-107"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
            h.park_pointer();
            h.screenshot("community-unban" + tail);
            ASSERT_TRUE(h.click("confirm-action"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "banned-empty"); }));
            EXPECT_FALSE(testing::shown(h, "space-unban-107"));
        }
        ASSERT_TRUE(h.click("banned-close"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

        // Leaving the gaming club takes it off the rail as soon as the server agrees.
        if (!light) {
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "space-401"); }));
            shell.open_community(401);
            ASSERT_TRUE(testing::until([&] { return store.community && store.community->id == 401; }));
            ASSERT_TRUE(choose(h, "community-leave"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
            ASSERT_TRUE(h.click("confirm-action"));
            ASSERT_TRUE(testing::until([&] { return shell.open().kind == Place::Kind::Nothing; }));
        }
        ASSERT_TRUE(testing::until([&] { return !testing::shown(h, "space-401"); }));
        EXPECT_FALSE(listed(store, 401));
        h.park_pointer();
        h.screenshot("community-left" + tail);
    }
}

// "Закрыть" on an invitation declines it only once asked: the question's "Отмена" keeps it open.
TEST(CommunityScenario, ClosingAnInvitationAsksBeforeItDeclines) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        store::Store &store = shown.store();
        shell.open_chat(205);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "invite-close-845"); }));
        // The card stands below the unread line the chat opens at.
        if (testing::shown(h, "to-end")) {
            // The button goes once the chat has come to its end by itself.
            ASSERT_TRUE(h.click("to-end") || !testing::shown(h, "to-end"));
            testing::settle();
        }
        ASSERT_TRUE(testing::press(h, "invite-close-845"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
        EXPECT_EQ(h.find("confirm-title")->property("text").toString(),
                  light ? QStringLiteral("Отклонить приглашение в «Wemb: новости и идеи»?")
                        : QStringLiteral("Decline the invitation to \"Wemb: новости и идеи\"?"));
        h.park_pointer();
        h.screenshot(light ? "community-invite-decline-ru-light" : "community-invite-decline-en-dark");
        if (!light) {
            ASSERT_TRUE(h.click("confirm-cancel"));
            ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
            testing::settle();
            EXPECT_TRUE(store.answering_invites.empty() && !store.invite_answers.contains(845))
                << "nothing sent";
            EXPECT_TRUE(testing::shown(h, "invite-close-845"));
            continue;
        }
        ASSERT_TRUE(h.click("confirm-action"));
        ASSERT_TRUE(testing::until([&] { return store.invite_answers.contains(845); }));
        EXPECT_EQ(store.invite_answers.at(845), "declined");
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "invite-status-845"); }));
        EXPECT_FALSE(testing::shown(h, "invite-close-845"));
    }
}

// A hostile server's audit page of ten thousand entries with names of a megabyte: the log shows the
// fifty a page holds, their names cut, and its next page's button at the list's end.
TEST(CommunityScenario, AnAuditPageOfTenThousandEntriesShowsAPagesWorth) {
    namespace v1 = wemb_proto::v1;
    using testing::Json;
    // The newest two names of a megabyte.
    const std::string name = "Имя", long_name = wemb::testing::repeated("Имя ", 1 << 20);
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        testing::hostile::Scripted s(light);
        s.feed(testing::connected(kMe, Json::array()));
        store::Community club;
        club.id = 402;
        club.title = QStringLiteral("Клуб");
        s.store().community = club;
        auto &h = s.h();
        order::show_audit(s.shown.shell);
        const auto is_audit = [](const v1::ClientFrame &f) { return f.has_space_audit(); };
        ASSERT_TRUE(testing::until([&] {
            return std::any_of(s.core().requests.begin(), s.core().requests.end(),
                               [&](const auto &r) { return is_audit(r.frame); });
        }));
        const v1::Response page = testing::hostile::audit_page(name, long_name);
        const double before = testing::hostile::resident_mib();
        ASSERT_TRUE(s.answer(is_audit, page));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "audit-10000"); }));
        auto *audit = testing::top_dialog(h)->property("audit").value<order::Audit *>();
        ASSERT_NE(audit, nullptr);
        ASSERT_EQ(audit->rows().size(), qsizetype(order::kAuditPage));
        const auto first = audit->rows().front().value<order::AuditRow>().sentence;
        EXPECT_LT(first.size(), qsizetype(3 * store::kLineCharacters)) << "the names are cut";
        EXPECT_LT(testing::hostile::resident_mib() - before, 200) << "MiB the window grew by";
        h.park_pointer();
        h.screenshot(QStringLiteral("community-audit-hostile-") + (light ? "light-ru" : "dark-en"));
        QQuickItem *list = h.find("audit");
        ASSERT_NE(list, nullptr);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "audit-more"); }));
        EXPECT_EQ(h.find("audit-more")->property("text").toString(), light ? "Показать ещё" : "Show More");
        h.screenshot(QStringLiteral("community-audit-hostile-end-") + (light ? "light-ru" : "dark-en"));
        testing::let_go(s.shown.shell);
    }
}

} // namespace
} // namespace wemb::shell
