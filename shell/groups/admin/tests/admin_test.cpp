// The group administration: the rights tables and who may grant what, the presets' notes, the admins
// list's order, and over the real chat core and the demo server an admin made, edited and dismissed,
// the permissions and slow mode changed, a refused change put back, and a removed user let back.
#include "shell/groups/admin/admin.hpp"
#include "shell/groups/groups.hpp"
#include "shell/tests/support.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QQuickItem>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace wemb::shell::group_admin_tests {
namespace {

using namespace std::chrono_literals;
namespace ga = group_admin;

// The defaults give a member without admin rights whom somebody else appointed, so each case
// spells out just the facts it depends on.
v1::Member member(std::int64_t id, const char *name, const char *role, std::int32_t rights = 0,
                  bool mine = false) {
    v1::Member m;
    m.set_id(id);
    m.set_name(name);
    m.set_role(role);
    m.set_admin_rights(rights);
    m.set_appointed_by_me(mine);
    return m;
}

// Checks the tables and the rights functions on plain values, with no window and no server. The
// masks are sums of bits: 20 is 4 and 16, 148 is 4, 16 and 128.
TEST(GroupRights, TablesOrderAndWhoMayGrantWhat) {
    std::vector<std::int32_t> bits;
    for (const auto &r : ga::ADMIN_RIGHTS)
        bits.push_back(r.bit);
    // The vectors are compared in sequence, so moving a row of the table fails here even when the
    // set of bits is the same. The admin table is not in ascending order.
    EXPECT_EQ(bits, (std::vector<std::int32_t>{16, 32, 64, 4, 8, 128}));
    bits.clear();
    for (const auto &r : ga::MEMBER_RIGHTS)
        bits.push_back(r.bit);
    EXPECT_EQ(bits, (std::vector<std::int32_t>{1, 2, 4, 8, 16}));
    // 3 is 1 and 2, so setting 8 gives 11. Clearing 1 leaves 10, and clearing it once more still
    // leaves 10: the function sets a state and does not flip it.
    EXPECT_EQ(ga::with_bit(3, 8, true), 11);
    EXPECT_EQ(ga::with_bit(11, 1, false), 10);
    EXPECT_EQ(ga::with_bit(10, 1, false), 10);

    // The fields are the account's id, its rights and whether it owns the group. The owner is
    // given rights 0 on purpose, so whatever the cases below allow them comes from the flag alone.
    const ga::Viewer owner{1, 0, true};
    const ga::Viewer appointer{1, 4 | 16 | 128, false};
    const ga::Viewer editor{1, 16, false};
    const ga::Viewer plain{1, 0, false};
    // grantable is the mask the viewer may hand out. starts_new is the mask an editor begins with
    // for somebody who is not an admin yet.
    struct Case {
        const char *who;
        ga::Viewer viewer;
        std::int32_t grantable;
        std::int32_t starts_new;
        bool change;
        bool moderate;
        bool add_admins;
    };
    // A new admin starts with what the viewer may grant, less the right to appoint and the bits
    // outside the table: from 255 that leaves 4, 8, 16, 32 and 64, which make 124, and from 148 it
    // leaves 20. In the last case 0x1FF also carries bit 256, which is cut off, so the viewer
    // counts as one with 255.
    const std::vector<Case> cases{
        {"the owner", owner, 255, 124, true, true, true},
        {"an admin who appoints", appointer, 4 | 16 | 128, 4 | 16, true, false, true},
        {"an admin who edits the profile", editor, 16, 16, true, false, false},
        {"a plain member", plain, 0, 0, false, false, false},
        {"rights beyond the low byte", {1, 0x1FF, false}, 255, 124, true, true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ga::grantable(c.viewer), c.grantable) << c.who;
        EXPECT_EQ(ga::starting_rights(c.viewer, member(5, "Вера", "member")), c.starts_new) << c.who;
        EXPECT_EQ(ga::may_change(c.viewer), c.change) << c.who;
        EXPECT_EQ(ga::may_moderate(c.viewer), c.moderate) << c.who;
        EXPECT_EQ(ga::may_add_admins(c.viewer), c.add_admins) << c.who;
    }
    // 40 is 8 and 32, neither of which this appointer holds. The editor of a standing admin still
    // starts from that admin's own mask and not from the viewer's.
    EXPECT_EQ(ga::starting_rights(appointer, member(5, "Вера", "admin", 40)), 40) << "an existing admin's";

    // Whose editor opens: never the owner's or one's own; a non-owner only for admins they appointed.
    struct Row {
        const char *what;
        ga::Viewer viewer;
        v1::Member member;
        bool opens;
    };
    // Neighbouring rows differ in as little as possible. The two appointer rows on Вера differ
    // only in who appointed her, and the row with id 1 is marked as appointed by the viewer, so
    // that nothing but the matching id can refuse it. The last row shows that ownership does not
    // help with a role that is not "admin".
    const std::vector<Row> rows{
        {"the owner on an admin", owner, member(5, "Вера", "admin", 4), true},
        {"the owner on themself", owner, member(1, "Я", "owner", 255), false},
        {"an appointer on their admin", appointer, member(5, "Вера", "admin", 4, true), true},
        {"an appointer on another's admin", appointer, member(5, "Вера", "admin", 4, false), false},
        {"an appointer on their own row", appointer, member(1, "Я", "admin", 148, true), false},
        {"without the right", editor, member(5, "Вера", "admin", 4, true), false},
        {"on the owner", owner, member(6, "Олег", "owner", 255), false},
        {"on a role of another name", owner, member(7, "Глеб", "moderator", 4), false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(ga::may_edit(r.viewer, r.member), r.opens) << r.what;

    // The viewer from the store's row: rights beyond 32 bits count as none, no row as nobody.
    store::Chat row;
    row.rights = std::int64_t(1) << 40;
    row.is_owner = false;
    EXPECT_EQ(ga::viewer_of(&row, 7), (ga::Viewer{7, 0, false}));
    row.rights = 20;
    row.is_owner = true;
    // Without an account the id becomes 0 while the rights and ownership of the row are kept.
    // Without a row it is the other way round: the id stays, and the rights are 0.
    EXPECT_EQ(ga::viewer_of(&row, std::nullopt), (ga::Viewer{0, 20, true}));
    EXPECT_EQ(ga::viewer_of(nullptr, 7), (ga::Viewer{7, 0, false}));
}

TEST(GroupRights, PresetNotesAndTheAdminsOrder) {
    struct Note {
        std::uint32_t seconds;
        const char *slow;
        const char *timer;
    };
    // Each number is put to both functions, though the two know different presets. 60 has a text
    // of its own only as slow mode, and 604800 only as a timer. 45 is a preset of neither, and a
    // number a function does not know gets the text of 0.
    const std::vector<Note> notes{
        {0, "Участники пишут без ограничений по времени.", "Сообщения остаются в группе, пока их не удалят."},
        {60, "Каждый участник может отправить одно сообщение раз в минуту. Администраторов это не касается.",
         "Сообщения остаются в группе, пока их не удалят."},
        {604800, "Участники пишут без ограничений по времени.",
         "Новые сообщения удалятся у всех участников через неделю после отправки. Уже отправленные "
         "останутся."},
        {45, "Участники пишут без ограничений по времени.",
         "Сообщения остаются в группе, пока их не удалят."},
    };
    for (const auto &n : notes) {
        EXPECT_EQ(ga::slow_note(n.seconds), n.slow) << n.seconds;
        EXPECT_EQ(ga::timer_note(n.seconds), n.timer) << n.seconds;
    }

    // The owner first, then the lower-cased names; equal keys keep the server's order.
    const auto sorted =
        ga::admins_of({member(2, "борис", "admin"), member(3, "Аня", "member"), member(4, "Vodi", "admin"),
                       member(5, "Олег", "owner"), member(6, "ВЕРА", "admin"), member(7, "вера", "admin")});
    // Member 3 is dropped as no admin, and 5 leads as the owner. Lower-cased, the Latin "vodi"
    // sorts before the Cyrillic names, then comes "борис". The two "вера" compare equal, so 6
    // stays before 7 as in the input; an unstable sort could swap them.
    std::vector<std::int64_t> ids;
    for (const auto &m : sorted)
        ids.push_back(m.id());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 4, 2, 6, 7}));
    // The second argument is the viewer's own id. Member 1 is left out for it and member 4 for
    // being an admin already, which leaves 3 and 8.
    const auto picked = ga::candidates_of({member(1, "Я", "member"), member(3, "Аня", "member"),
                                           member(4, "Vodi", "admin"), member(8, "Ян", "member")},
                                          1);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].id(), 3);
    EXPECT_EQ(picked[1].id(), 8);
}

// Makes a plain value of an asynchronous answer by waiting until the callback has filled got. A
// wait that runs out and an answer that carries an error both give nullopt, so a caller has to
// check before reading the fields.
std::optional<v1::GroupInfo> info_of(store::Store &store, std::int64_t chat) {
    std::optional<store::Result<v1::GroupInfo>> got;
    store.group_info(chat).then(nullptr, [&](auto r) { got = std::move(r); });
    if (!testing::until([&] { return got.has_value(); }) || !*got)
        return std::nullopt;
    return **got;
}

// Reads a member of whatever role, which is why the tests can also use it to see that somebody is
// a plain member again. The answer holds an optional of its own, so nullopt means either a failed
// request or an answer without a member.
std::optional<v1::Member> admin_of(store::Store &store, std::int64_t chat, std::int64_t user) {
    std::optional<store::Result<std::optional<v1::Member>>> got;
    store.group_member(chat, user).then(nullptr, [&](auto r) { got = std::move(r); });
    if (!testing::until([&] { return got.has_value(); }) || !*got)
        return std::nullopt;
    return **got;
}

// Looks the user up among the rows the dialog shows, not on the server, and returns a copy that
// stays valid when the list changes afterwards.
std::optional<ga::Person> row_of(const ga::Admins &admins, std::int64_t user) {
    for (const auto &p : admins.people())
        if (p.user == user)
            return p;
    return std::nullopt;
}

// Both passes run against one demo server, so what the first does the second finds. The dark pass
// therefore cancels its editor and saves nothing, and the light pass begins with the same two
// admins, the owner 103 and the account 101. Within the light pass the steps build on each other:
// appoint 104, change the rights, dismiss, then fail to appoint 106.
TEST(GroupAdminScenario, DemoAppointsEditsAndDismissesAnAdmin) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        auto &h = shown.h;
        store::Store &store = shown.store();
        ASSERT_TRUE(testing::open_group(shown));

        // The account is an admin with every right in the study group; the owner is listed first.
        ASSERT_TRUE(testing::choose_group_entry(h, "group-admins"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-person-101"); }));
        EXPECT_TRUE(testing::shown(h, "group-person-103"));
        EXPECT_TRUE(testing::shown(h, "admin-add"));
        // The object comes from the dialog's property and is read all through the pass. That works
        // because the list stays open beneath the picker and the editor.
        auto *admins = testing::top_dialog(h)->property("admins").value<ga::Admins *>();
        ASSERT_NE(admins, nullptr);
        // The members are an optional that has to be filled before the next line may index it.
        ASSERT_TRUE(admins->members);
        EXPECT_EQ((*admins->members)[0].id(), 103);
        EXPECT_EQ(row_of(*admins, 101)->name, light ? "Вы" : "You");
        EXPECT_FALSE(row_of(*admins, 101)->clickable) << "one's own row";
        EXPECT_FALSE(row_of(*admins, 103)->clickable) << "the owner's row";
        EXPECT_EQ(row_of(*admins, 103)->subtitle, light ? "Владелец" : "Owner");
        h.park_pointer();
        h.screenshot(light ? "group-admins-ru-light" : "group-admins-en-dark");

        if (!light) {
            // The picker and a new admin's editor in the other theme and language; nothing is sent.
            ASSERT_TRUE(h.click("admin-add"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-person-104"); }));
            ASSERT_TRUE(h.click("group-person-104"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "admin-save"); }));
            h.park_pointer();
            h.screenshot("group-admin-editor-en-dark");
            ASSERT_TRUE(h.click("admin-cancel"));
            // The dialog on top has to be gone before the list's close button beneath it is
            // clicked.
            ASSERT_TRUE(testing::until([&] { return h.find("admin-editor-body") == nullptr; }));
            ASSERT_TRUE(h.click("group-admin-close"));
            ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
            continue;
        }

        // The picker offers the plain members only; a typed name narrows it after the pause.
        ASSERT_TRUE(h.click("admin-add"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-person-104"); }));
        auto *picker = testing::top_dialog(h)->property("picker").value<ga::Picker *>();
        ASSERT_NE(picker, nullptr);
        QList<qint64> offered;
        for (const auto &p : picker->people())
            offered << p.user;
        EXPECT_EQ(offered, (QList<qint64>{102, 104, 106})) << "neither the owner nor the account";
        // The blanks around the name must not keep 104 from matching.
        picker->search_input()->edited(QStringLiteral(" basil "), 7);
        // The disappearance of 102 is awaited first, because 104 is shown before the search has
        // run too and would prove nothing by itself.
        ASSERT_TRUE(testing::until([&] { return h.find("group-person-102") == nullptr; }));
        EXPECT_TRUE(testing::shown(h, "group-person-104"));
        h.park_pointer();
        h.screenshot("group-admin-picker-ru-light");
        ASSERT_TRUE(h.click("group-person-104"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "admin-save"); }));
        EXPECT_EQ(h.find("admin-picker-body"), nullptr) << "the picker closed, the list stays";
        EXPECT_EQ(shown.dialogs(), 2);
        auto *editor = testing::top_dialog(h)->property("editor").value<ga::Editor *>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->title(), "Новый администратор");
        EXPECT_EQ(editor->rights, 124) << "every right of the appointer but appointing admins";
        EXPECT_FALSE(testing::shown(h, "admin-dismiss"));
        EXPECT_FALSE(testing::shown(h, "admin-hand-over")) << "only the owner hands over";

        // Delete messages off, then save: the member becomes an admin with those rights.
        ASSERT_TRUE(h.click("admin-right-32"));
        // 124 less 32 is 92.
        ASSERT_TRUE(testing::until([&] { return editor->rights == 92; }));
        ASSERT_TRUE(h.click("admin-save"));
        // One dialog left means that the editor closed after the save and the list is in front
        // again.
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
        // The dialog's own list has to take up the change without being reopened: the owner, the
        // account and now 104.
        ASSERT_TRUE(testing::until([&] { return admins->members && admins->members->size() == 3; }));
        const auto basil = row_of(*admins, 104);
        ASSERT_TRUE(basil);
        EXPECT_TRUE(basil->clickable);
        EXPECT_EQ(basil->subtitle, "Назначен(а) вами");
        // The row above is what the window believes. This asks through the store, so it shows that
        // the role and the exact mask were stored.
        auto made = admin_of(store, kGroup, 104);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->role(), "admin");
        EXPECT_EQ(made->admin_rights(), 92);

        // Editing: adding admins changes the note at once; saving sends the whole mask.
        ASSERT_TRUE(h.click("group-person-104"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "admin-dismiss"); }));
        // The save closed the earlier dialog, so its editor must not be used any more; the pointer
        // is fetched again from the new one.
        editor = testing::top_dialog(h)->property("editor").value<ga::Editor *>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->title(), "Права администратора");
        // The old text is kept so that the wait can end on any change, and the exact wording is
        // then compared once, with a readable failure.
        const QString note = h.find("admin-note")->property("text").toString();
        ASSERT_TRUE(h.click("admin-right-128"));
        ASSERT_TRUE(
            testing::until([&] { return h.find("admin-note")->property("text").toString() != note; }));
        EXPECT_EQ(h.find("admin-note")->property("text").toString(),
                  "Сможет назначать администраторов с теми же или меньшими правами.");
        ASSERT_TRUE(h.click("admin-save"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
        // 92 and 128 make 220, so the rights that were not touched have been sent along with the
        // new one. The question is repeated until the server has the new mask.
        ASSERT_TRUE(testing::until([&] {
            auto m = admin_of(store, kGroup, 104);
            return m && m->admin_rights() == 220;
        }));

        // Dismissing: a plain member again, out of the list.
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-person-104"); }));
        ASSERT_TRUE(h.click("group-person-104"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "admin-dismiss"); }));
        ASSERT_TRUE(h.click("admin-dismiss"));
        // Back to the owner and the account.
        ASSERT_TRUE(testing::until([&] { return admins->members && admins->members->size() == 2; }));
        EXPECT_EQ(admin_of(store, kGroup, 104)->role(), "member");

        // A refused save keeps the editor open with the choices and shows the server's text.
        ASSERT_TRUE(h.click("admin-add"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-person-106"); }));
        ASSERT_TRUE(h.click("group-person-106"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "admin-save"); }));
        editor = testing::top_dialog(h)->property("editor").value<ga::Editor *>();
        ASSERT_TRUE(h.click("admin-right-64"));
        // The editor of another new admin starts at 124 again, and 64 less gives 60. The number
        // differs from the starting mask, so a later reset of the choices would be noticed.
        ASSERT_TRUE(testing::until([&] { return editor->rights == 60; }));
        // The owner takes the account's right to appoint admins meanwhile.
        std::optional<store::Ack> demoted;
        // This happens while the editor is open, so that it still offers a save the server will
        // now refuse. The account is 101 itself.
        store.set_group_role(kGroup, 101, "member", std::nullopt).then(nullptr, [&](store::Ack a) {
            demoted = a;
        });
        // The change has to be confirmed before the click on save; otherwise the save could reach
        // the server first and succeed.
        ASSERT_TRUE(testing::until([&] { return demoted.has_value(); }));
        ASSERT_TRUE(*demoted) << demoted->error().toStdString();
        ASSERT_TRUE(h.click("admin-save"));
        ASSERT_TRUE(testing::until([&] { return testing::toasts(h).contains("Недостаточно прав."); }));
        // The same object, not merely an equal one: the dialog was neither closed nor opened anew,
        // and the choice of 60 survived in it.
        EXPECT_EQ(testing::top_dialog(h)->property("editor").value<ga::Editor *>(), editor);
        EXPECT_EQ(editor->rights, 60);
        // An editor that stayed busy would not let the user try again.
        EXPECT_FALSE(editor->busy);
        EXPECT_EQ(admin_of(store, kGroup, 106)->role(), "member");
    }
    // The theme is one object for the whole process, so it is left light for the tests that run
    // after this one.
    ui::Theme::instance().set_light(true);
}

// The dark pass only takes a picture and leaves the group as it was. The light pass makes its
// changes in an order that matters: the accepted ones leave the rights at 15 and slow mode at 60,
// and those are the values the refused changes at the end have to return to.
TEST(GroupAdminScenario, DemoChangesPermissionsAndSlowModeAndLetsARemovedUserBack) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        auto &h = shown.h;
        store::Store &store = shown.store();
        ASSERT_TRUE(testing::open_group(shown));
        ASSERT_TRUE(testing::choose_group_entry(h, "group-permissions"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-right-8"); }));
        auto *rules = testing::top_dialog(h)->property("rules").value<ga::Rules *>();
        ASSERT_NE(rules, nullptr);
        if (!light) {
            h.park_pointer();
            h.screenshot("group-permissions-en-dark");
            continue;
        }
        // 7 is 1, 2 and 4, so the switch of 1 is on and that of 8 is off.
        EXPECT_EQ(rules->info->member_rights(), 7);
        EXPECT_TRUE(h.find("member-right-1")->property("checked").toBool());
        EXPECT_FALSE(h.find("member-right-8")->property("checked").toBool());
        EXPECT_TRUE(testing::shown(h, "slow-0"));
        EXPECT_TRUE(h.find("slow-0")->property("selected").toBool()) << "no slow mode yet";

        // Pinning on: the switch moves at once and the server keeps 15.
        ASSERT_TRUE(h.click("member-right-8"));
        // Read straight after the click with no wait: 7 and 8 make 15 in the window before the
        // server has been asked about it. The loop below then waits for the server's own value.
        EXPECT_EQ(rules->info->member_rights(), 15);
        ASSERT_TRUE(testing::until([&] {
            auto info = info_of(store, kGroup);
            return info && info->member_rights() == 15;
        }));

        // Slow mode of a minute: the note names it; the server has it.
        ASSERT_TRUE(testing::reveal(h, "permissions-scroll", "slow-60"));
        ASSERT_TRUE(h.click("slow-60"));
        ASSERT_TRUE(testing::until([&] { return h.find("slow-60")->property("selected").toBool(); }));
        EXPECT_EQ(
            h.find("slow-note")->property("text").toString(),
            "Каждый участник может отправить одно сообщение раз в минуту. Администраторов это не касается.");
        // The selected chip proves only what the window shows, so the stored value is asked for as
        // well.
        ASSERT_TRUE(testing::until([&] {
            auto info = info_of(store, kGroup);
            return info && info->has_slow_mode() && info->slow_mode() == 60;
        }));

        // The auto-delete timer follows the chat's row once the server changed it.
        ASSERT_TRUE(testing::shown(h, "auto-delete-86400"));
        ASSERT_TRUE(testing::reveal(h, "permissions-scroll", "auto-delete-86400"));
        ASSERT_TRUE(h.click("auto-delete-86400"));
        ASSERT_TRUE(
            testing::until([&] { return h.find("auto-delete-86400")->property("selected").toBool(); }));
        // Unlike the rights and slow mode, the timer is read from the chat's row in the store's
        // lists and not from the group's info. 86400 is a day.
        EXPECT_EQ(store.lists.find_chat(kGroup)->auto_delete, 86400u);
        h.park_pointer();
        h.screenshot("group-permissions-ru-light");

        // A removed user: the list shows them, "Вернуть" lets them back with a note and reloads.
        std::optional<store::Ack> removed;
        // The removal goes through the store and is awaited, so that 106 is already out of the
        // group when the list of removed users loads.
        store.remove_from_group(kGroup, 106, true).then(nullptr, [&](store::Ack a) { removed = a; });
        ASSERT_TRUE(testing::until([&] { return removed.has_value(); }));
        ASSERT_TRUE(*removed);
        ASSERT_TRUE(testing::reveal(h, "permissions-scroll", "removed-users"));
        ASSERT_TRUE(h.click("removed-users"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "unban-106"); }));
        EXPECT_EQ(shown.dialogs(), 2) << "over the permissions";
        h.park_pointer();
        h.screenshot("group-removed-ru-light");
        ASSERT_TRUE(h.click("unban-106"));
        ASSERT_TRUE(testing::until(
            [&] { return testing::toasts(h).contains("Oskar Brennholt может снова вступить в группу."); }));
        // 106 was the only one in the list, so the reload after the return has to end in the empty
        // state.
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "removed-empty"); }));
        // The removed users' own "Закрыть", above the permissions' one.
        auto *top = testing::top_dialog(h);
        ASSERT_NE(top, nullptr);
        auto *close = top->findChild<QQuickItem *>(QStringLiteral("group-admin-close"));
        ASSERT_NE(close, nullptr);
        h.click(close);
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
        EXPECT_TRUE(testing::shown(h, "member-right-8")) << "the permissions stay open";

        // The owner takes the account's rights meanwhile: a refused change is put back with the text.
        std::optional<store::Ack> demoted;
        store.set_group_role(kGroup, 101, "member", std::nullopt).then(nullptr, [&](store::Ack a) {
            demoted = a;
        });
        // As long as this is not confirmed, the next change could still be accepted, and there
        // would be nothing to put back.
        ASSERT_TRUE(testing::until([&] { return demoted.has_value(); }));
        ASSERT_TRUE(*demoted);
        // Under load the refusal can arrive while the click is still being delivered, so the values
        // shown in between are recorded rather than read once after the click.
        std::vector<std::int32_t> rights_shown;
        std::vector<std::uint32_t> slow_shown;
        // The lambda refers to the two vectors of this pass, so it is disconnected below, before
        // they go out of scope. The info is an optional and is checked before each reading.
        const auto watch = QObject::connect(rules, &ga::Rules::changed, [&] {
            if (rules->info) {
                rights_shown.push_back(rules->info->member_rights());
                slow_shown.push_back(rules->info->slow_mode());
            }
        });
        ASSERT_TRUE(testing::reveal(h, "permissions-scroll", "member-right-2"));
        ASSERT_TRUE(h.click("member-right-2"));
        ASSERT_TRUE(testing::until([&] { return testing::toasts(h).contains("Недостаточно прав."); }));
        // 15 less 2 is 13. The mask goes to 13 with the click and has to come back to 15 with the
        // refusal.
        ASSERT_TRUE(testing::until([&] { return rules->info->member_rights() == 15; }));
        EXPECT_NE(std::ranges::find(rights_shown, 13), rights_shown.end()) << "shown at once";
        EXPECT_TRUE(h.find("member-right-2")->property("checked").toBool());
        ASSERT_TRUE(testing::reveal(h, "permissions-scroll", "slow-300"));
        ASSERT_TRUE(h.click("slow-300"));
        // The value was 60 before the click as well, so this wait alone does not show that
        // anything happened. The recorded 300 is what proves the change was made and then taken
        // back.
        ASSERT_TRUE(testing::until([&] { return rules->info->slow_mode() == 60; }));
        EXPECT_NE(std::ranges::find(slow_shown, 300u), slow_shown.end()) << "shown at once";
        QObject::disconnect(watch);
        ASSERT_TRUE(testing::until([&] { return h.find("slow-60")->property("selected").toBool(); }));
        // The window went back to 60, and the server never left it.
        EXPECT_EQ(info_of(store, kGroup)->slow_mode(), 60u);
    }
    ui::Theme::instance().set_light(true);
}

// A load that fails must not look like a group without admins or rules, so each dialog has to show
// the failure and nothing to act on.
TEST(GroupAdminScenario, FailedLoadsShowTheirTextNotAnEmptyList) {
    testing::Demo demo;
    testing::DemoWindow shown(demo, true);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    // The chats are loaded first, so the failures that follow come from the unknown group and not
    // from a window that is still starting.
    ASSERT_TRUE(testing::until([&] { return shown.store().lists.find_chat(kGroup) != nullptr; }));
    // A group the server no longer has: each dialog shows the server's text in place of its list.
    ga::show_admins(shell, 424242);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "admins-failure"); }));
    EXPECT_EQ(h.find("admins-failure")->property("text").toString(), "Группа недоступна.");
    // The add button is gone along with the rows, as there is no group to appoint anybody in.
    EXPECT_FALSE(testing::shown(h, "admins-rows"));
    EXPECT_FALSE(testing::shown(h, "admin-add"));
    ASSERT_TRUE(h.click("group-admin-close"));
    ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
    ga::show_permissions(shell, 424242);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "permissions-failed"); }));
    EXPECT_EQ(h.find("permissions-failed")->property("text").toString(), "Группа недоступна.");
    // The switch must not exist at all, which is stricter than being hidden.
    EXPECT_EQ(h.find("member-right-1"), nullptr);
}

} // namespace
} // namespace wemb::shell::group_admin_tests
