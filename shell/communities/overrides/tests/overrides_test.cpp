// A section's overrides over the demo server, in both looks: a role's and a picked member's set and
// saved from a channel that follows its category, seen again on reopening, one removed; then a save
// the server refuses and one the member may no longer make.
#include "model/store_text.hpp"
#include "shell/communities/overrides/overrides.hpp"
#include "shell/tests/support.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;

const store::Override *override_of(store::Store &store, std::int64_t section, const QString &kind,
                                   std::int64_t id) {
    if (!store.community || store.community->section(section) == nullptr)
        return nullptr;
    return permissions::find(*store.community->section(section), kind, id);
}

TEST(OverridesScenario, DemoSetsRemovesAndRefusesOverridesOfARoleAndAPickedMember) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        store::Store &store = shown.store();
        const QString tail = light ? "-ru-light" : "-en-dark";
        // A text channel in the first look, a voice room in the second; both follow their category.
        const std::int64_t section = light ? 424 : 422;

        shell.open_community(402);
        ASSERT_TRUE(testing::until([&] { return store.community && store.community->id == 402; }));
        permissions::show_overrides(shell, section);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "permissions-add"); }));
        EXPECT_TRUE(testing::shown(h, "permissions-follows"));
        EXPECT_TRUE(testing::shown(h, "target-role-402"));
        EXPECT_FALSE(testing::shown(h, "target-role-4021"));

        // A role from the add menu: everything as in the community, nothing to save or remove yet.
        ASSERT_TRUE(h.click("permissions-add"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "permissions-add-role-4021"); }));
        EXPECT_TRUE(testing::shown(h, "permissions-add-member"));
        h.park_pointer();
        h.screenshot("overrides-add-menu" + tail);
        ASSERT_TRUE(h.click("permissions-add-role-4021"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "permission-save"); }));
        EXPECT_FALSE(testing::enabled(h, "permission-save"));
        EXPECT_FALSE(testing::shown(h, "permission-remove"));
        EXPECT_EQ(testing::shown(h, "right-16384-1"), light) << "voice rights only in a voice room";
        ASSERT_TRUE(h.click("right-8-1"));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "permission-save"); }));
        ASSERT_TRUE(h.click("right-8-0"));
        ASSERT_TRUE(testing::until([&] { return !testing::enabled(h, "permission-save"); }))
            << "changed back";
        ASSERT_TRUE(h.click("right-8-1"));
        ASSERT_TRUE(h.click("right-1--1"));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "permission-save"); }));
        h.park_pointer();
        h.screenshot("overrides-editor" + tail);
        ASSERT_TRUE(h.click("permission-save"));
        ASSERT_TRUE(testing::until([&] {
            const auto *o = override_of(store, section, "role", 4021);
            return o != nullptr && o->allow == 0x8 && o->deny == 0x1;
        }));
        EXPECT_FALSE(store.community->section(section)->synced) << "the channel has its own list now";
        ASSERT_TRUE(
            testing::until([&] { return shown.dialogs() == 1 && testing::shown(h, "target-role-4021"); }));

        // A member found with the picker.
        ASSERT_TRUE(h.click("permissions-add"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "permissions-add-member"); }));
        ASSERT_TRUE(h.click("permissions-add-member"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "pick-104"); }));
        h.type(QStringLiteral("Rowan"));
        ASSERT_TRUE(
            testing::until([&] { return testing::shown(h, "pick-102") && !testing::shown(h, "pick-104"); }));
        h.park_pointer();
        h.screenshot("overrides-picker" + tail);
        ASSERT_TRUE(h.click("pick-102"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "permission-save"); }));
        ASSERT_TRUE(h.click("right-1024-1"));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "permission-save"); }));
        ASSERT_TRUE(h.click("permission-save"));
        ASSERT_TRUE(testing::until([&] {
            const auto *o = override_of(store, section, "member", 102);
            return o != nullptr && o->allow == 0x400 && o->deny == 0;
        }));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
        ASSERT_TRUE(h.click("permissions-close"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

        // Reopened: both listed, the member's values in the editor; removing it needs no question.
        permissions::show_overrides(shell, section);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "target-member-102"); }));
        EXPECT_TRUE(testing::shown(h, "target-role-4021"));
        EXPECT_FALSE(testing::shown(h, "permissions-follows"));
        h.park_pointer();
        h.screenshot("overrides-dialog" + tail);
        ASSERT_TRUE(h.click("target-member-102"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "permission-remove"); }));
        EXPECT_TRUE(h.find("right-1024-1")->property("current").toBool());
        ASSERT_TRUE(h.click("permission-remove"));
        ASSERT_TRUE(testing::until([&] { return override_of(store, section, "member", 102) == nullptr; }));
        EXPECT_NE(override_of(store, section, "role", 4021), nullptr);
        ASSERT_TRUE(
            testing::until([&] { return shown.dialogs() == 1 && !testing::shown(h, "target-member-102"); }));
        ASSERT_TRUE(h.click("permissions-close"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

        // Once: a save the server refuses, and one the member may no longer make. In the club the
        // account is a plain member; the client is made to believe it owns the club.
        if (light)
            continue;
        shell.open_community(401);
        ASSERT_TRUE(testing::until([&] { return store.community && store.community->id == 401; }));
        store.community->owner = true;
        permissions::show_overrides(shell, 415);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "target-role-401"); }));
        ASSERT_TRUE(h.click("target-role-401"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "permission-save"); }));
        ASSERT_TRUE(h.click("right-1--1"));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "permission-save"); }));
        ASSERT_TRUE(h.click("permission-save"));
        auto *target = qvariant_cast<permissions::Target *>(testing::top_dialog(h)->property("target"));
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(testing::until([&] { return !target->busy && target->failure; }));
        EXPECT_EQ(*target->failure, "You do not have the rights for this.")
            << "the refusal in the interface's language";
        EXPECT_EQ(target->masks, (permissions::Masks{0, 0x1})) << "the edits stay for another try";
        EXPECT_TRUE(store.community->section(415)->overrides.empty());
        EXPECT_TRUE(testing::enabled(h, "permission-save"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "permission-error"); }));
        EXPECT_EQ(h.find("permission-error")->property("text").toString(), *target->failure)
            << "over the buttons";
        h.park_pointer();
        h.screenshot("permission-failure" + tail);
        // Back to what the member really may do: the stale editor sends nothing.
        store.community->owner = false;
        ASSERT_TRUE(h.click("permission-save"));
        ASSERT_TRUE(
            testing::until([&] { return target->failure == store::text::tr("Нет прав на это изменение"); }));
        EXPECT_FALSE(target->busy);
        EXPECT_EQ(shown.dialogs(), 2);
    }
}

} // namespace
} // namespace wemb::shell
