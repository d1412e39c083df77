// Ids above 2^53, which a JavaScript number rounds, through the views that hand a row back to C++: the
// member card, the admins dialog and its editor, and the override editor's person picker.
#include "shell/communities/overrides/overrides.hpp"
#include "shell/groups/admin/admin.hpp"
#include "shell/groups/groups.hpp"
#include "shell/tests/support.hpp"
#include "ui/palette.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

// 2^53 + 1: as a double it reads 2^53, whose person colour is another one.
constexpr qint64 kFar = 9007199254740993;

TEST(LargeIds, ReachTheMemberCardTheAdminEditorAndTheOverrideEditorWhole) {
    ASSERT_NE(theme::person_index(kFar), theme::person_index(qint64(double(kFar))));
    testing::DemoWindow shown;
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    store::Store &store = shown.store();
    const QString far = QString::number(kFar);
    ASSERT_TRUE(testing::open_group(shown));

    // The admins dialog: an admin the account appointed opens the editor of that very member.
    group_admin::show_admins(shell, kGroup);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-person-101"); }));
    auto *admins = testing::top_dialog(h)->property("admins").value<group_admin::Admins *>();
    ASSERT_NE(admins, nullptr);
    ASSERT_TRUE(admins->members);
    v1::Member admin;
    admin.set_id(kFar);
    admin.set_name("Far Away");
    admin.set_role("admin");
    admin.set_admin_rights(4);
    admin.set_appointed_by_me(true);
    admins->members->push_back(admin);
    admins->redraw();
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-person-" + far); }));
    ASSERT_TRUE(h.click("group-person-" + far));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "admin-save"); }));
    auto *editor = testing::top_dialog(h)->property("editor").value<group_admin::Editor *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->member.id(), kFar);
    ASSERT_TRUE(h.click("admin-cancel"));
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
    ASSERT_TRUE(h.click("group-admin-close"));
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

    // The member card of a far member of the group's list, in that member's colour.
    auto &groups = group::Groups::of(shell);
    groups.ask_members(kGroup, true);
    ASSERT_TRUE(testing::until([&] {
        return store.members && store.members->conversation_id == kGroup && !store.members->list.empty();
    }));
    store::Member member;
    member.id = kFar;
    member.name = QStringLiteral("Far Away");
    store.members->list.push_back(member);
    std::optional<members::Line> line;
    for (const auto &l : groups.column_plan().lines)
        if (l.user == kFar)
            line = l;
    ASSERT_TRUE(line);
    groups.open_card(*line, h.window().contentItem());
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-" + far); }));
    EXPECT_EQ(groups.card_plan()->face, theme::person_index(kFar));
    h.park_pointer();
    h.screenshot("far-member-card");
    QMetaObject::invokeMethod(groups.open_card_item(), "close");
    ASSERT_TRUE(testing::until([&] { return !testing::shown(h, "card-" + far); }));

    // The override editor of a far member picked from the search.
    shell.open_community(402);
    ASSERT_TRUE(testing::until([&] { return store.community && store.community->id == 402; }));
    permissions::pick_person(shell, 422);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "pick-104"); }));
    auto *picker = testing::top_dialog(h)->property("picker").value<permissions::PersonPicker *>();
    ASSERT_NE(picker, nullptr);
    picker->result = std::vector<store::Member>{member};
    Q_EMIT picker->changed();
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "pick-" + far); }));
    ASSERT_TRUE(h.click("pick-" + far));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "permission-save"); }));
    auto *target = testing::top_dialog(h)->property("target").value<permissions::Target *>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->id, kFar);
    EXPECT_EQ(target->kind, permissions::kMember);
}

} // namespace
} // namespace wemb::shell
