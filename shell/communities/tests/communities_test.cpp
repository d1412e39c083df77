// A community's life over the demo server, in both looks: created from its dialog, roles made, moved
// and opened, its settings and the member's nickname changed, and deleted again.
#include "shell/communities/forms.hpp"
#include "shell/communities/roles.hpp"
#include "shell/tests/support.hpp"
#include "shell/timeline/view.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using testing::enabled;

// Opens the community menu and chooses its entry `id`.
bool choose(ui::testing::Harness &h, const QString &id) {
    if (!h.click("community-menu") || !testing::until([&] { return testing::shown(h, id); }, 10s))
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
        shell.ask_new_community();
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
