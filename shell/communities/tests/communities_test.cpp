// A community's life over the demo server, in both looks: created from its dialog, roles made, moved
// and opened, its settings and the member's nickname changed, and deleted again.
#include "shell/communities/forms.hpp"
#include "shell/communities/roles.hpp"
#include "shell/tests/support.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;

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

bool enabled(ui::testing::Harness &h, const QString &id) {
    QQuickItem *item = h.find(id);
    return item != nullptr && item->isEnabled();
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
        EXPECT_FALSE(enabled(h, "community-create"));
        h.type(QStringLiteral("Chess club"));
        ASSERT_TRUE(testing::until([&] { return enabled(h, "community-create"); }));
        ASSERT_TRUE(h.click("join-by-name"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "community-public-name"); }));
        EXPECT_FALSE(enabled(h, "community-create")) << "an open community needs its name";
        ASSERT_TRUE(h.click("community-public-name"));
        h.type(QStringLiteral("Che"));
        auto *draft = qvariant_cast<communities::NewCommunity *>(testing::top_dialog(h)->property("draft"));
        ASSERT_NE(draft, nullptr);
        ASSERT_TRUE(testing::until([&] { return draft->name_bad(); })) << "three letters are too few";
        h.type(QStringLiteral("ss_Club") + (light ? "1" : "2"));
        ASSERT_TRUE(testing::until([&] { return enabled(h, "community-create"); }));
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
            EXPECT_FALSE(enabled(h, "role-save"));
            h.type(QString::fromLatin1(name));
            ASSERT_TRUE(h.click("role-colour-2"));
            ASSERT_TRUE(h.click("role-right-1"));
            ASSERT_TRUE(testing::until([&] { return enabled(h, "role-save"); }));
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
        EXPECT_FALSE(enabled(h, "edit-community-save"));
        ASSERT_TRUE(h.click("edit-community-about"));
        h.type(QStringLiteral("Fridays"));
        ASSERT_TRUE(testing::until([&] { return enabled(h, "edit-community-save"); }));
        h.park_pointer();
        h.screenshot("community-settings" + tail);
        ASSERT_TRUE(h.click("edit-community-save"));
        ASSERT_TRUE(testing::until([&] { return store.community && store.community->about == "Fridays"; }));
        EXPECT_EQ(store.community->title, "Chess club");
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

        // The nickname.
        ASSERT_TRUE(choose(h, "community-nickname"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "nickname-save"); }));
        EXPECT_FALSE(enabled(h, "nickname-save"));
        h.type(QStringLiteral("Rook"));
        ASSERT_TRUE(testing::until([&] { return enabled(h, "nickname-save"); }));
        h.park_pointer();
        h.screenshot("community-nickname" + tail);
        ASSERT_TRUE(h.click("nickname-save"));
        ASSERT_TRUE(testing::until([&] { return store.community && store.community->nickname == "Rook"; }));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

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
