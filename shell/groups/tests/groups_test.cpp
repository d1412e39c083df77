// The group views: the one confirmation (its buttons and that the action runs once, after it closes),
// the group menu's entries for each role and rights, the wizard's steps, and over the real chat core
// and the demo server: a group of three made with a photo, a member added and removed, the refusals
// that leave everything as it was, leaving and deleting.
#include "model/store_text.hpp"
#include "shell/groups/ask.hpp"
#include "shell/groups/form.hpp"
#include "shell/groups/groups.hpp"
#include "shell/groups/moderation.hpp"
#include "shell/newchat/newchat.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"
#include "ui/looks.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using new_chat::NewChat;
using new_chat::Step;
using testing::English;

// Flattens a menu into its entry ids, with each separator written as "|", so that one list
// comparison checks which entries are there, their order and their grouping.
QStringList ids(const std::vector<menus::Entry> &entries) {
    QStringList out;
    for (const auto &e : entries)
        out << (e.kind == menus::Entry::Kind::Separator ? QStringLiteral("|") : e.id);
    return out;
}

// Counts the dialogs open in the harness's window. A window without a root item gives -1, so a
// wait for 0 cannot pass just because there was nothing to ask.
int dialogs(ui::testing::Harness &h) {
    auto *root = ui::RootItem::of(&h.window());
    return root != nullptr ? root->dialogs()->count() : -1;
}

// Each pass shows both kinds of confirmation, cancels one and confirms the next. The question and
// the action's label are the caller's own strings and stay as given, while the cancel button
// follows the language.
TEST(GroupAsk, TextStyleAndTheActionRunsOnceAfterTheConfirmCloses) {
    for (const bool english : {false, true}) {
        // Emplaced before the window is built, so the window comes up in English. Being declared
        // first, it is also destroyed after the window.
        std::optional<English> language;
        if (english)
            language.emplace();
        testing::OfflineWindow shown(!english);
        shown.show();
        auto &h = shown.h;
        struct Case {
            std::optional<QString> text;
            bool danger;
            ui::button_style::Style style;
        };
        for (const auto &c : {Case{QStringLiteral("Вернуться можно будет только по приглашению."), true,
                                   ui::button_style::Style::Destructive},
                              Case{std::nullopt, false, ui::button_style::Style::Primary}}) {
            // Both are captured by reference in the actions below. The -1 differs from the
            // expected 0, so an action that never ran cannot look like one that ran with no dialog
            // open.
            int runs = 0;
            int open_at_run = -1;
            group::ask(shown.window.window(), {QStringLiteral("Покинуть группу «Матанализ»?"), c.text,
                                               QStringLiteral("Покинуть"), c.danger, [&] {
                                                   ++runs;
                                                   open_at_run = dialogs(h);
                                               }});
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
            // The text line exists only when the caller gave one: the destructive case expects it
            // shown, the other expects no such line.
            EXPECT_EQ(testing::shown(h, "confirm-text"), c.text.has_value());
            // The button exposes its look as a plain int property, so the enum value is cast to
            // compare with it.
            EXPECT_EQ(h.find("confirm-action")->property("look").toInt(), int(c.style));
            EXPECT_EQ(h.find("confirm-cancel")->property("text").toString(), english ? "Cancel" : "Отмена");
            if (c.danger)
                h.screenshot(QString("group-ask") + (english ? "-en-dark" : "-ru-light"));
            // Cancel first: nothing runs; then the action, once, with the confirm already gone.
            ASSERT_TRUE(h.click("confirm-cancel"));
            // The count is read only after the dialog has gone, so an action that ran while it
            // closed would be caught as well.
            ASSERT_TRUE(testing::until([&] { return dialogs(h) == 0; }));
            EXPECT_EQ(runs, 0);
            // A second confirmation is opened because the first was cancelled. The counter is not
            // reset, so the 1 expected at the end covers both dialogs together.
            group::ask(shown.window.window(),
                       {QStringLiteral("Удалить?"), c.text, QStringLiteral("Удалить"), c.danger, [&] {
                            ++runs;
                            open_at_run = dialogs(h);
                        }});
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
            // The object behind the dialog is taken so that confirm() can be called twice in a row
            // with no event loop turn between, which two clicks through the window would not
            // guarantee. Both calls use this one pointer, so the first must not destroy the object
            // before it returns.
            auto *confirmation = ui::RootItem::of(&h.window())
                                     ->dialogs()
                                     ->top()
                                     ->property("confirmation")
                                     .value<ui::Confirmation *>();
            ASSERT_NE(confirmation, nullptr);
            confirmation->confirm();
            confirmation->confirm();
            // There is no wait here on purpose: the action has to have run inside the first
            // confirm(), and the second must have been ignored.
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(open_at_run, 0);
            // Waits for the body to leave the window, so the next case does not find this dialog's
            // buttons under the same names.
            ASSERT_TRUE(testing::until([&] { return h.find("confirm-body") == nullptr; }));
        }
    }
    // The theme is one instance for the whole process, so the dark pass is undone here for the
    // tests that follow.
    ui::Theme::instance().set_light(true);
}

TEST(GroupMenu, EntriesFollowTheRoleAndTheRights) {
    // Every optional view is present, so in the first table only the role, the rights, the unread
    // count and the reports flag decide what is offered.
    group::Views all{true, true, true, true, true, true};
    auto chat_of = [](bool owner, bool admin, std::int64_t rights, std::int64_t unread, bool muted) {
        store::Chat c;
        c.id = 5;
        c.name = QStringLiteral("Матанализ");
        c.is_group = true;
        c.is_owner = owner;
        // An owner is given the admin flag too, so no case describes an owner who is not an admin.
        c.is_admin = owner || admin;
        c.rights = rights;
        c.unread = unread;
        c.is_muted = muted;
        return c;
    };
    struct Case {
        const char *who;
        store::Chat chat;
        bool reports;
        QStringList entries;
    };
    // Unread 3 brings "group-read" and unread 0 drops it. The owner has rights 0 and still gets
    // all six managing entries, so ownership stands in for the rights. The owner also gets no
    // "group-report" although reports are on. The admin with rights 0 keeps only "group-admins",
    // while the edit right alone gives a plain member both "group-edit" and "group-permissions".
    const std::vector<Case> cases{
        {"plain member",
         chat_of(false, false, 0, 3, false),
         true,
         {"group-read", "group-mute", "group-report", "|", "group-leave"}},
        {"plain member, all read, no reports",
         chat_of(false, false, 0, 0, false),
         false,
         {"group-mute", "|", "group-leave"}},
        {"owner",
         chat_of(true, true, 0, 0, false),
         true,
         {"group-edit", "group-add", "group-permissions", "group-admins", "group-links", "group-requests",
          "|", "group-mute", "|", "group-leave", "group-delete"}},
        {"admin without rights",
         chat_of(false, true, 0, 0, false),
         false,
         {"group-admins", "|", "group-mute", "|", "group-leave"}},
        {"member who may edit",
         chat_of(false, false, group::kEditProfile, 0, false),
         false,
         {"group-edit", "group-permissions", "|", "group-mute", "|", "group-leave"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(group::menu(c.chat, c.reports, all)), c.entries) << c.who;

    // Entries of views that are not there are not offered; a muted group offers its sound back.
    group::Views some;
    // Only one view is switched on. The same owner who had six managing entries above now has one,
    // while sound, leaving and deleting stay, since they do not depend on the views.
    some.add = true;
    const auto menu = group::menu(chat_of(true, true, 0, 0, true), false, some);
    EXPECT_EQ(ids(menu), (QStringList{"group-add", "|", "group-mute", "|", "group-leave", "group-delete"}));
    // The positions count separators: 0 is "group-add", 1 a separator, 2 "group-mute", 3 a
    // separator, 4 "group-leave" and 5 "group-delete". A change in the list compared above moves
    // these indexes too.
    EXPECT_EQ(menu[2].text, "Включить звук");
    EXPECT_EQ(menu[2].icon, "bell");
    EXPECT_EQ(menu[4].kind, menus::Entry::Kind::Destructive);
    EXPECT_EQ(menu[5].kind, menus::Entry::Kind::Destructive);
    EXPECT_EQ(menu[0].kind, menus::Entry::Kind::Action);
}

// The planning functions take plain values and return what to draw, so the whole wizard is checked
// here without a window.
TEST(NewChatSteps, WhatEachStepDraws) {
    struct Case {
        // Filled by position: the step, whether members are being added to an existing group, the
        // number picked, busy, whether a photo is chosen, and the title.
        new_chat::PlanInput in;
        const char *title;
        const char *back;
        const char *next;
        bool next_enabled;
        const char *count;
    };
    // "Далее" needs at least one pick and no request running: 0 picked is disabled with no count,
    // 2 picked is enabled, and 2 picked while busy is disabled but keeps its count. In adding mode
    // the same step has its own title, "Добавить" for the next button and "Отмена" for the way
    // back.
    const std::vector<Case> cases{
        {{Step::Person, false, 0, false, false, {}}, "Новый чат", "Отмена", "", false, ""},
        {{Step::People, false, 0, false, false, {}}, "Новая группа", "Назад", "Далее", false, ""},
        {{Step::People, false, 2, false, false, {}}, "Новая группа", "Назад", "Далее", true, "Выбрано: 2"},
        {{Step::People, false, 2, true, false, {}}, "Новая группа", "Назад", "Далее", false, "Выбрано: 2"},
        {{Step::People, true, 1, false, false, {}},
         "Добавить участников",
         "Отмена",
         "Добавить",
         true,
         "Выбрано: 1"},
    };
    for (const auto &c : cases) {
        const auto plan = new_chat::step_plan(c.in);
        EXPECT_EQ(plan.title, c.title) << int(c.in.step);
        EXPECT_EQ(plan.back, c.back) << c.title;
        EXPECT_EQ(plan.next, c.next) << c.title;
        EXPECT_EQ(plan.next_enabled, c.next_enabled) << c.title << " " << c.in.picked;
        EXPECT_EQ(plan.count, c.count) << c.title;
    }

    // One case of the name step. Here the title is the input and the tile is the name drawn for
    // it, which need not be the same text.
    struct Name {
        std::size_t picked;
        bool busy;
        bool photo;
        const char *title;
        const char *tile;
        const char *members;
        const char *photo_label;
        bool create;
        bool back;
    };
    // The member count is the picks plus the user: 0, 2 and 4 picked give 1, 3 and 5, which also
    // covers the three Russian plural forms. A title of spaces counts as none, so the tile falls
    // back to "Группа" and creating is off, while " Матан " is trimmed. No picks at all do not
    // prevent creating. Busy turns off both creating and going back.
    const std::vector<Name> names{
        {2, false, false, "   ", "Группа", "3 участника", "Выбрать фото", false, true},
        {0, false, true, " Матан ", "Матан", "1 участник", "Другое фото", true, true},
        {4, true, false, "Матан", "Матан", "5 участников", "Выбрать фото", false, false},
    };
    for (const auto &n : names) {
        const auto plan = new_chat::step_plan({Step::Name, false, n.picked, n.busy, n.photo, n.title});
        EXPECT_EQ(plan.tile, n.tile) << n.title;
        EXPECT_EQ(plan.members, n.members) << n.picked;
        EXPECT_EQ(plan.photo_label, n.photo_label);
        EXPECT_EQ(plan.create_enabled, n.create) << n.title << " busy " << n.busy;
        EXPECT_EQ(plan.back_enabled, n.back);
    }

    // The lists: the person step's rows write, the people step's tick, the name step lists the picks.
    store::Friend anya{QStringLiteral("Аня"), {}, {}, 2, false};
    store::Friend boris{QStringLiteral("Борис"), {}, {}, 3, false};
    store::Friend gleb{QStringLiteral("Глеб"), {}, {}, 4, true};
    // Two separate lists: the first holds the friends, the second the people found by search. Each
    // gets its own heading and its own row ids below.
    const new_chat::Shown shown{{anya, boris}, {gleb}};
    // Reduces the rows to their ids, with "+" after a ticked one, so order, headings and ticks are
    // compared in one go.
    auto keys = [](const std::vector<new_chat::Line> &lines) {
        QStringList out;
        for (const auto &l : lines)
            out << l.id + (l.ticked ? QStringLiteral("+") : QString());
        return out;
    };
    // Boris is passed as picked, yet no row has a "+": this step ignores the picks. Rows of the
    // second list carry "found" in their ids, which keeps them apart from the first list's.
    EXPECT_EQ(keys(new_chat::lines(Step::Person, shown, {}, true, {boris})),
              (QStringList{"new-group", "heading-write", "write-2", "write-3", "heading-write-found",
                           "write-found-4"}));
    // Both picks are ticked, whichever list they stand in. This is the one call with a text as its
    // third argument, and the one that expects a footnote row at the end.
    EXPECT_EQ(keys(new_chat::lines(Step::People, shown, QStringLiteral("Поиск…"), true, {boris, gleb})),
              (QStringList{"heading-member", "member-2", "member-3+", "heading-member-found",
                           "member-found-4+", "new-chat-footnote"}));
    // The rows follow the order of picking, 4 before 2, and not the order of the lists they came
    // from.
    EXPECT_EQ(keys(new_chat::lines(Step::Name, shown, {}, true, {gleb, anya})),
              (QStringList{"starts-4", "starts-2"}));
}

TEST(GroupForm, WhatChangedAndWhetherItMaySave) {
    // The title and the description as the server last gave them; the form's "changed" is measured
    // against this pair.
    const std::pair<QString, QString> loaded{QStringLiteral("Матан"), QStringLiteral("Лекции")};
    // These letters take two bytes each in UTF-8, so 255 of them are 510 bytes. A limit that
    // counted bytes would refuse this text, while the form has to accept it.
    const QString cyrillic(255, QChar(u'ж'));
    using State = ui::LoadedListBase::State;
    struct Case {
        const char *what;
        std::optional<std::pair<QString, QString>> loaded;
        bool saving;
        QString title;
        QString about;
        ui::LoadedListBase::State body;
        bool changed;
        bool save;
        bool hint_error;
        // A photo picked or removed.
        bool photo = false;
    };
    // With nothing loaded there is nothing to compare with, so "Матан" and "x" do not count as a
    // change. Once loaded, a change and the permission to save are separate: a blank title, a
    // description of 256 letters or a save in progress each leave "changed" true and block saving.
    // A photo alone is change enough, but does not make up for a blank title.
    const std::vector<Case> cases{
        {"still loading", std::nullopt, false, "Матан", "x", State::Loading, false, false, false},
        {"as loaded", loaded, false, "Матан", "Лекции", State::Ready, false, false, false},
        {"new title", loaded, false, "Матан II", "Лекции", State::Ready, true, true, false},
        {"description cleared", loaded, false, "Матан", "", State::Ready, true, true, false},
        {"blank title", loaded, false, "", "Семинары", State::Ready, true, false, false},
        {"255 Cyrillic letters", loaded, false, "Матан", cyrillic, State::Ready, true, true, false},
        {"256 letters", loaded, false, "Матан", cyrillic + "ж", State::Ready, true, false, true},
        {"while saving", loaded, true, "Матан II", "Лекции", State::Ready, true, false, false},
        {"a photo alone", loaded, false, "Матан", "Лекции", State::Ready, true, true, false, true},
        {"a photo, blank title", loaded, false, "", "Лекции", State::Ready, true, false, false, true},
    };
    for (const auto &c : cases) {
        // The arguments are the loaded pair, whether loading failed, whether a save is running,
        // the two texts and the photo flag.
        const auto plan = group::form_plan({c.loaded, false, c.saving, c.title, c.about, c.photo});
        EXPECT_EQ(plan.body, c.body) << c.what;
        EXPECT_EQ(plan.changed, c.changed) << c.what;
        EXPECT_EQ(plan.save_enabled, c.save) << c.what;
        EXPECT_EQ(plan.hint_error, c.hint_error) << c.what;
        // One line under the description serves both purposes: it explains who sees the text, and
        // turns into the limit's message once the text is too long.
        EXPECT_EQ(plan.hint,
                  c.hint_error ? "Не больше 255 знаков." : "Описание видят все участники на странице группы.")
            << c.what;
    }
    // Nothing is loaded here either, as in the first case, but the failure flag turns the body
    // from Loading to Failed.
    EXPECT_EQ(group::form_plan({std::nullopt, true, false, "Матан", ""}).body, State::Failed);
}

TEST(MemberCard, WhoMayDoWhatToWhom) {
    // Builds a member of a group or a community. Being the owner is a flag of its own and is not
    // derived from the roles.
    auto member = [](std::int64_t id, std::vector<std::int64_t> roles, bool owner = false) {
        store::Member m;
        m.id = id;
        m.name = QStringLiteral("Участник");
        m.roles = std::move(roles);
        m.is_owner = owner;
        return m;
    };
    store::Chat group;
    group.id = 5;
    group.is_group = true;
    // The user's own standing in the group. Any right at all makes them an admin here, so an admin
    // without rights does not occur in this test.
    auto as = [&](bool owner, std::int64_t rights) {
        store::Chat c = group;
        c.is_owner = owner;
        c.is_admin = owner || rights != 0;
        c.rights = rights;
        return c;
    };
    const auto owner_chat = as(true, 0);
    const auto banning_admin = as(false, members::kBanRight);
    // An admin through a right other than the ban right, which the table below expects to be not
    // enough for removing anyone.
    const auto plain_admin = as(false, 4);
    struct GroupCase {
        const char *who;
        const store::Chat *chat;
        store::Member member;
        bool write;
        bool remove;
    };
    // The signed-in user is number 1, so member(1) is the own card and offers neither action.
    // Writing is open towards everyone else, even with no group given. Removing takes the owner,
    // or an admin with the ban right acting on a member who lacks the admin role; the group's
    // owner cannot be removed. The chat pointers refer to the locals above, which must outlive
    // this table.
    const std::vector<GroupCase> groups{
        {"the owner removes an admin", &owner_chat, member(2, {members::kAdminRole}), true, true},
        {"the owner removes a member", &owner_chat, member(3, {}), true, true},
        {"nobody removes the owner", &owner_chat, member(4, {members::kAdminRole}, true), true, false},
        {"the own card", &owner_chat, member(1, {members::kAdminRole}, true), false, false},
        {"an admin with the ban right, on an admin", &banning_admin, member(2, {members::kAdminRole}), true,
         false},
        {"an admin with the ban right, on a member", &banning_admin, member(3, {}), true, true},
        {"an admin without it", &plain_admin, member(3, {}), true, false},
        {"another place open", nullptr, member(3, {}), true, false},
    };
    for (const auto &c : groups) {
        // The context is the group, the community, the user's own id 1 and the current time 1000.
        // Exactly one of the two places is set, or neither, as in the last case.
        const auto plan = members::card(c.member, {c.chat, nullptr, 1, 1000, std::nullopt});
        EXPECT_EQ(plan.write, c.write) << c.who;
        EXPECT_EQ(plan.remove, c.remove) << c.who;
        // Moderating belongs to communities, so it stays off for each of these cases, the owner's
        // included.
        EXPECT_FALSE(plan.moderate) << c.who;
    }

    // Communities: roles highest first; the user's right or ownership, and their highest role, decide.
    store::Community space;
    space.id = 9;
    // The list is in rank order, 30 over 20 over 10. The third value is the colour: 9 and -2 lie
    // outside the range on purpose and the last role has none, which the chips below rely on.
    space.roles = {{30, QStringLiteral("Модераторы"), 9, 3, 0, true},
                   {20, QStringLiteral("Ведущие"), -2, 2, 0, true},
                   {10, QStringLiteral("Новички"), std::nullopt, 1, 0, false}};
    // The same community seen by different users: whether they own it, their rights there and the
    // roles they hold.
    auto with = [&](bool owner, store::SpacePermissions rights, std::vector<std::int64_t> mine) {
        store::Community c = space;
        c.owner = owner;
        c.rights = rights;
        c.my_roles = std::move(mine);
        return c;
    };
    struct SpaceCase {
        const char *who;
        store::Community community;
        store::Member member;
        bool moderate;
    };
    // The highest roles are compared, and the user's must be strictly higher. Role 30 against 20
    // may moderate, 20 against 20 may not, and 20 against a member with 30 and 10 may not, since
    // the 30 counts. A member without roles ranks below any role, so 10 suffices there, but a user
    // without roles is not above them. The right and the rank are both needed unless the user owns
    // the community, and the community's owner is out of reach for others.
    const std::vector<SpaceCase> spaces{
        {"the owner, on anyone", with(true, 0, {}), member(2, {30}), true},
        {"the owner, on themself", with(true, 0, {}), member(1, {}), false},
        {"a moderator just above", with(false, members::kModerateRight, {30}), member(2, {20}), true},
        {"a moderator on an equal", with(false, members::kModerateRight, {20}), member(2, {20}), false},
        {"a moderator below", with(false, members::kModerateRight, {20}), member(2, {30, 10}), false},
        {"an administrator on a member without roles", with(false, members::kAdministrator, {10}),
         member(2, {}), true},
        {"the right without a role", with(false, members::kModerateRight, {}), member(2, {}), false},
        {"a role without the right", with(false, 0, {30}), member(2, {}), false},
        {"anyone on the community's owner", with(false, members::kModerateRight, {30}), member(2, {}, true),
         false},
    };
    for (const auto &c : spaces)
        EXPECT_EQ(members::card(c.member, {nullptr, &c.community, 1, 1000, std::nullopt}).moderate,
                  c.moderate)
            << c.who;

    // The roles' chips in the community's order, their colours clamped; the subtitle; a running time-out.
    store::Member m = member(2, {10, 30, 20, 77});
    // The member's roles were given as 10, 30, 20 and 77. The community has no role 77, so it must
    // be left out and three chips remain, in the community's order 30, 20, 10.
    m.username = QStringLiteral("anya");
    m.is_owner = true;
    // The card is planned for the time 1000, so a time-out until 1060 is still running and must be
    // mentioned.
    m.timeout_until = 1060;
    const auto plan = members::card(m, {nullptr, &space, 1, 1000, std::nullopt});
    // An assertion that stops the test, since the lines below index the list.
    ASSERT_EQ(plan.roles.size(), 3);
    EXPECT_EQ(plan.roles[0].toMap().value("name").toString(), "Модераторы");
    // The colours come out within range: 9 becomes 6 and -2 becomes 0. A role without a colour
    // gets -1, which is distinct from the lowest real colour 0.
    EXPECT_EQ(plan.roles[0].toMap().value("dot").toInt(), 6);
    EXPECT_EQ(plan.roles[1].toMap().value("dot").toInt(), 0);
    EXPECT_EQ(plan.roles[2].toMap().value("dot").toInt(), -1);
    EXPECT_EQ(plan.subtitle, "@anya · владелец");
    EXPECT_TRUE(plan.timeout.endsWith(": читает, но не пишет.")) << plan.timeout.toStdString();
    // One second before the card's time of 1000: the member still carries a time-out, but the card
    // must not mention it.
    m.timeout_until = 999;
    EXPECT_TRUE(members::card(m, {nullptr, &space, 1, 1000, std::nullopt}).timeout.isEmpty())
        << "a time-out that ran out";
}

// The end of a term is an unsigned 32-bit number of seconds, so sums past its largest value must
// stop there. Wrapping round would give a moment long past and end the term at once.
TEST(MemberModeration, TermsEndAndSaturate) {
    constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(member_moderation::ends(1'700'000'000, 604800), 1'700'604'800u);
    // Ten below the largest value plus 60 would be 50 too many, so the result is the largest value
    // itself.
    EXPECT_EQ(member_moderation::ends(std::int64_t(most) - 10, 60), most);
    EXPECT_EQ(member_moderation::ends(std::int64_t(most) + 5000, 60), most) << "now itself is clamped";
    // A negative time counts as 0 before the term is added, so the result is 60 and not 55.
    EXPECT_EQ(member_moderation::ends(-5, 60), 60u);
}

// Returns null when the chat is not in the list. The tests ask again in each wait and do not keep
// the pointer, because the list changes while events are processed.
const store::Chat *chat(store::Store &store, std::int64_t id) {
    return store.lists.find_chat(id);
}

// False also while the list is loading or belongs to another conversation. A false answer alone
// therefore does not prove that someone has left; pair it with members_loaded for that.
bool lists_member(store::Store &store, std::int64_t chat, std::int64_t user) {
    const auto &m = store.members;
    return m && m->conversation_id == chat && !m->loading &&
           std::any_of(m->list.begin(), m->list.end(), [&](const store::Member &x) { return x.id == user; });
}

// True only for a finished list of this very chat. An empty list counts as not loaded.
bool members_loaded(store::Store &store, std::int64_t chat) {
    const auto &m = store.members;
    return m && m->conversation_id == chat && !m->loading && !m->list.empty();
}

// A picture file of one colour for the photo picker to choose; empty when it cannot be written.
QString picture_file(const QTemporaryDir &files, const char *name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // QImage::save picks the format from the suffix, so the name has to end in one it can write.
    // The file lives in the caller's temporary directory and goes away with it.
    const QString path = files.filePath(QString::fromLatin1(name));
    return image.save(path) ? path : QString();
}

// One long story on one demo server: each part starts from what the part before left behind, so
// the order matters. The group made first is the one edited, added to, removed from and finally
// deleted. The signed-in user is 101.
TEST(GroupScenario, DemoMakesAGroupOfThreeWithAPhotoAddsAndRemovesLeavesAndDeletes) {
    // Declared before the window, as are the counter and the picker's context, because the picker
    // uses them by reference for as long as the window can call it.
    QTemporaryDir files;
    const QString picture = picture_file(files, "face.png", {300, 200}, QColor(40, 120, 200));
    ASSERT_FALSE(picture.isEmpty());
    ShellContext context;
    int picks = 0;
    // Stands in for the system's file dialog: it answers at once with the picture written above
    // and counts how often it was asked.
    context.pick_files = [&](QString, ShellContext::Pick, std::function<void(QStringList)> chosen) {
        ++picks;
        chosen({picture});
    };
    testing::DemoWindow shown(false, context);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    store::Store &store = shown.store();
    // Waits for a chat of the demo account to appear, so the wizard is opened over a shell that
    // has its data.
    ASSERT_TRUE(testing::until([&] { return h.find("chat-201") != nullptr; }));

    // The person step offers a new group; the people step picks three, a chip takes one back.
    new_chat::open(shell);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "new-group"); }));
    ASSERT_TRUE(h.click("new-group"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-102"); }));
    EXPECT_FALSE(h.find("new-group-next")->isEnabled()) << "nobody picked yet";
    for (const char *id : {"member-102", "member-103", "member-104"})
        ASSERT_TRUE(h.click(id));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "chosen-104"); }));
    // Clicking a chip takes the pick back, and clicking the row picks the person again. Person 104
    // has to end up picked, since the new group is expected to contain them.
    ASSERT_TRUE(h.click("chosen-104"));
    ASSERT_TRUE(testing::until([&] { return h.find("chosen-104") == nullptr; }));
    ASSERT_TRUE(h.click("member-104"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "chosen-104"); }));
    EXPECT_TRUE(h.find("member-box-103")->property("checked").toBool());
    h.park_pointer();
    h.screenshot("group-new-people");

    // The name step: title, photo, then the group is made and opened.
    ASSERT_TRUE(h.click("new-group-next"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "new-group-create"); }));
    EXPECT_FALSE(h.find("new-group-create")->isEnabled()) << "no title yet";
    // Nothing was clicked since the step changed, so this text arrives only if the title field
    // takes the focus by itself.
    h.type(QStringLiteral("Матан"));
    ASSERT_TRUE(h.click("new-group-photo"));
    // The label changes once a photo is held, so this waits until the picked file has been taken
    // in before the group is made.
    ASSERT_TRUE(testing::until([&] { return h.find("new-group-photo")->property("text") == "Другое фото"; }));
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(testing::shown(h, "starts-103"));
    h.park_pointer();
    h.screenshot("group-new-name");
    ASSERT_TRUE(h.click("new-group-create"));
    ASSERT_TRUE(testing::until([&] { return h.find("new-chat-dialog") == nullptr; }));
    // The server assigns the new group's id, so the group is recognised by being the open chat, a
    // group and named "Матан". Only then is its id read.
    ASSERT_TRUE(testing::until([&] {
        const store::Chat *open =
            shell.open().kind == Place::Kind::Chat ? chat(store, shell.open().id) : nullptr;
        return open != nullptr && open->is_group && open->name == "Матан";
    }));
    const std::int64_t made = shell.open().id;
    ASSERT_TRUE(testing::until([&] { return chat(store, made)->photo.has_value(); }))
        << "the photo went up with the group";
    ASSERT_TRUE(testing::until([&] { return members_loaded(store, made); }));
    // Person 101 was not picked in the wizard: the maker belongs to the group without it.
    for (std::int64_t user : {101, 102, 103, 104})
        EXPECT_TRUE(lists_member(store, made, user)) << user;

    // Renaming: the editor loads the server's title, a change asks before it is dropped, then saves.
    auto top = [&]() -> QObject * {
        // Looks up the topmost dialog afresh at each call, because editors and prompts open and
        // close throughout this part.
        auto *root = ui::RootItem::of(&h.window());
        return root != nullptr ? root->dialogs()->top() : nullptr;
    };
    ASSERT_TRUE(testing::choose_group_entry(h, "group-edit"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-edit-title"); }));
    // The form object is reached through the dialog's property, which lets the test read and
    // change the title without typing.
    auto *form = top()->property("form").value<group::Form *>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title_input()->text(), "Матан");
    EXPECT_FALSE(h.find("group-edit-save")->isEnabled());
    // Tells the input of an edit directly. The number matches the length of the text, 10 here and
    // 0 for the empty title further down.
    form->title_input()->edited(QStringLiteral("Матан 2025"), 10);
    ASSERT_TRUE(testing::until([&] { return h.find("group-edit-save")->isEnabled(); }));
    h.park_pointer();
    h.screenshot("group-editor");
    // With unsaved changes, cancelling opens a prompt over the editor instead of closing it. The
    // first answer goes back to editing, the second saves and closes.
    ASSERT_TRUE(h.click("group-edit-cancel"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "keep-save"); }));
    ASSERT_TRUE(h.click("keep-editing"));
    ASSERT_TRUE(testing::until([&] { return h.find("keep-body") == nullptr; }));
    EXPECT_TRUE(testing::shown(h, "group-edit-save")) << "only the prompt closed";
    ASSERT_TRUE(h.click("group-edit-cancel"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "keep-save"); }));
    ASSERT_TRUE(h.click("keep-save"));
    ASSERT_TRUE(testing::until([&] { return h.find("group-editor-body") == nullptr; }));
    ASSERT_TRUE(testing::until([&] { return chat(store, made)->name == "Матан 2025"; }));
    // A second editor dropped with "Не сохранять" closes both and sends nothing.
    ASSERT_TRUE(testing::choose_group_entry(h, "group-edit"));
    // The form has to be loaded before the edit below. As the form's plan has it, nothing counts
    // as changed before that, and cancelling would then have nothing to ask about.
    ASSERT_TRUE(testing::until([&] {
        auto *f = top() ? top()->property("form").value<group::Form *>() : nullptr;
        return f && f->loaded;
    }));
    // An empty title is a change that cannot be saved, so the prompt appears without its save
    // button.
    top()->property("form").value<group::Form *>()->title_input()->edited(QString(), 0);
    ASSERT_TRUE(h.click("group-edit-cancel"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "keep-unsaved"); }));
    EXPECT_FALSE(testing::shown(h, "keep-save")) << "no title, nothing to save";
    ASSERT_TRUE(h.click("keep-drop"));
    ASSERT_TRUE(testing::until([&] { return dialogs(h) == 0; }));
    EXPECT_EQ(chat(store, made)->name, "Матан 2025");

    // Adding a member through the menu: present members are not offered.
    ASSERT_TRUE(testing::choose_group_entry(h, "group-add"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-105"); }));
    {
        // (The members column beside the chat uses the same row ids: the dialog's own list is read.)
        auto *adding = top()->property("newChat").value<NewChat *>();
        ASSERT_NE(adding, nullptr);
        // Reads the rows of the dialog itself. Person 102 is already in the group and must be
        // missing, while 105 is not in it and must be offered.
        const auto &rows = adding->current();
        EXPECT_TRUE(
            std::none_of(rows.begin(), rows.end(), [](const auto &l) { return l.id == "member-102"; }));
        EXPECT_TRUE(
            std::any_of(rows.begin(), rows.end(), [](const auto &l) { return l.id == "member-105"; }));
    }
    EXPECT_EQ(h.find("new-group-next")->property("text").toString(), "Добавить");
    // Gives the centre of the add button in window coordinates. The layout is settled first, so
    // the position is the final one and not one halfway through a change.
    const auto add_at = [&] {
        h.settle_layout();
        QQuickItem *add = h.find("new-group-next");
        return add->mapToScene(QPointF(add->width() / 2, add->height() / 2));
    };
    // Taken before the first chip exists. The chip must not push the button away, or a click aimed
    // at it would land elsewhere.
    const QPointF before = add_at();
    ASSERT_TRUE(h.click("member-105"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "chosen-105"); }));
    EXPECT_EQ(add_at(), before) << "the chip takes no room from under the pointer";
    ASSERT_TRUE(h.click("new-group-next"));
    ASSERT_TRUE(testing::until([&] { return h.find("new-chat-dialog") == nullptr; }));
    ASSERT_TRUE(testing::until([&] { return lists_member(store, made, 105); }));

    // Removing with a block; adding the blocked one again is refused by name, and changes nothing.
    group::Groups::of(shell).ask_remove_member(made, 105, QStringLiteral("Mx. Static"));
    // The dialog was opened by a direct call with the name given here. Its "remove-ban" button
    // removes the person and also keeps them out, which the failed adding below depends on.
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "remove-ban"); }));
    h.screenshot("group-remove-member");
    ASSERT_TRUE(h.click("remove-ban"));
    // Both conditions are needed: while the list reloads, lists_member is false for everyone and
    // would end the wait too early.
    ASSERT_TRUE(
        testing::until([&] { return members_loaded(store, made) && !lists_member(store, made, 105); }));
    ASSERT_TRUE(testing::choose_group_entry(h, "group-add"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-105"); }));
    ASSERT_TRUE(h.click("member-105"));
    ASSERT_TRUE(h.click("new-group-next"));
    // The toasts are joined into one string to search for a part of a message. On the list itself,
    // contains() would match only a whole toast.
    ASSERT_TRUE(testing::until([&] { return testing::toasts(h).join("|").contains("Mx. Static"); }));
    EXPECT_TRUE(testing::toasts(h).join("|").contains(
        "Не удалось добавить: Mx. Static. Их настройки, блокировка или удаление из группы не позволяют."));
    ASSERT_TRUE(testing::until([&] { return members_loaded(store, made); }));
    EXPECT_FALSE(lists_member(store, made, 105));

    // The member card: the owner may remove others; the user's own card offers neither action.
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-103"); }));
    // No dialog is open at this point, so this is the row in the members column beside the chat,
    // and clicking it opens the card.
    ASSERT_TRUE(h.click("member-103"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-remove"); }));
    EXPECT_TRUE(testing::shown(h, "card-write"));
    h.park_pointer();
    h.screenshot("group-member-card");
    ASSERT_TRUE(h.click("card-remove"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "remove-cancel"); }));
    EXPECT_EQ(h.find("card-remove"), nullptr) << "the card closed before the dialog opened";
    ASSERT_TRUE(h.click("remove-cancel"));
    ASSERT_TRUE(testing::until([&] { return dialogs(h) == 0; }));
    EXPECT_TRUE(lists_member(store, made, 103));
    // The own card has no action to wait for, so the wait goes by the card itself before the two
    // absences are checked.
    ASSERT_TRUE(h.click("member-101"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-101"); }));
    EXPECT_FALSE(testing::shown(h, "card-write"));
    EXPECT_FALSE(testing::shown(h, "card-remove"));
    ASSERT_TRUE(h.press("escape"));
    ASSERT_TRUE(testing::until([&] { return h.find("card-101") == nullptr; })) << "Escape closes the card";
    EXPECT_EQ(shell.open(), Place::chat(made)) << "and nothing else";
    // A member removed meanwhile (here by a request of the test's) closes their open card with a note.
    ASSERT_TRUE(h.click("member-104"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-104"); }));
    // The card shows the photo the chat list shows for the person, not an initials tile of its own.
    EXPECT_TRUE(testing::until([&] {
        const QVariant picture = h.find("card-face")->property("picture");
        return picture.isValid() && !picture.isNull();
    }));
    group::Groups::of(shell).remove_member(made, 104, false);
    ASSERT_TRUE(testing::until([&] { return h.find("card-104") == nullptr; }));
    EXPECT_TRUE(testing::toasts(h).contains("Участника уже нет в группе."));

    // "Написать" on a card opens the direct chat with that member.
    ASSERT_TRUE(h.click("member-103"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-write"); }));
    ASSERT_TRUE(h.click("card-write"));
    // The direct chat is recognised by its peer, since its id is not known beforehand.
    ASSERT_TRUE(testing::until([&] {
        const store::Chat *open =
            shell.open().kind == Place::Kind::Chat ? chat(store, shell.open().id) : nullptr;
        return open != nullptr && !open->is_group && open->peer == 103;
    }));
    EXPECT_FALSE(shell.writing_to);

    // The owner cannot be removed: the server's text shows, the members stay.
    shell.open_chat(206);
    // Here the owner is 103. The list must be loaded before the attempt, so that finding 103 in it
    // afterwards shows that the refusal changed nothing.
    ASSERT_TRUE(testing::until([&] { return members_loaded(store, 206); }));
    group::Groups::of(shell).remove_member(206, 103, false);
    ASSERT_TRUE(testing::until([&] { return testing::toasts(h).contains("Владельца нельзя исключить."); }));
    // Lets outstanding work finish before the list is read, so a late removal would still be
    // noticed.
    testing::settle();
    EXPECT_TRUE(lists_member(store, 206, 103));

    // A refused leave leaves the window where it is.
    group::Groups::of(shell).part_with_group(424242, false);
    // No chat has the id asked for, so the server refuses. The group opened before must stay open,
    // because the window goes home only after a leave that succeeded.
    ASSERT_TRUE(testing::until([&] { return testing::toasts(h).contains("Группа недоступна."); }));
    EXPECT_EQ(shell.open(), Place::chat(206));

    // Leaving the shown group through its menu takes the window home; the group goes from the list.
    ASSERT_TRUE(testing::choose_group_entry(h, "group-leave"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
    EXPECT_EQ(h.find("confirm-action")->property("text").toString(), "Покинуть");
    ASSERT_TRUE(h.click("confirm-action"));
    // Both outcomes are awaited together, so the test does not depend on whether the list or the
    // window changes first.
    ASSERT_TRUE(testing::until([&] { return chat(store, 206) == nullptr && shell.open() == Place::home(); }));

    // Deleting the new group for everyone, from its menu.
    shell.open_chat(made);
    // Waits for the group's menu button before using it, because the window was at home a moment
    // ago.
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-menu"); }));
    ASSERT_TRUE(testing::choose_group_entry(h, "group-delete"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
    EXPECT_EQ(h.find("confirm-action")->property("text").toString(), "Удалить для всех");
    h.screenshot("group-delete-confirm");
    ASSERT_TRUE(h.click("confirm-action"));
    // The group is gone from the list and its page is closed, as after leaving.
    ASSERT_TRUE(
        testing::until([&] { return chat(store, made) == nullptr && shell.open() == Place::home(); }));
}

// Returns a copy, so the result stays valid when the list is reloaded. Empty may mean that the
// person is absent, that the list is still loading or that another conversation is shown, so
// absence needs the loaded state checked as well.
std::optional<store::Member> listed(store::Store &store, std::int64_t community, std::int64_t user) {
    const auto &m = store.members;
    if (!m || m->conversation_id != community || m->loading)
        return std::nullopt;
    for (const auto &x : m->list)
        if (x.id == user)
            return x;
    return std::nullopt;
}

// A photo picked in the group editor is the form's until "Сохранить": the tile previews it and nothing
// goes to the server; a dropped form drops it, a saved one sends it.
TEST(GroupScenario, APickedPhotoIsSentOnlyWithSave) {
    QTemporaryDir files;
    const QString picture = picture_file(files, "board.png", {200, 200}, QColor(200, 60, 40));
    ASSERT_FALSE(picture.isEmpty());
    ShellContext context;
    context.pick_files = [&](QString, ShellContext::Pick, std::function<void(QStringList)> chosen) {
        chosen({picture});
    };
    // Both passes share this server. The first drops its photo and the second saves one, so the
    // second also starts from a group the first must have left alone.
    testing::Demo demo;
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        testing::DemoWindow shown(demo, light, context);
        ASSERT_TRUE(testing::open_group(shown));
        auto &h = shown.h;
        store::Store &store = shown.store();
        // A copy and not a reference, so it still holds the old photo after the chat is updated.
        const std::optional<QString> before = chat(store, kGroup)->photo;

        ASSERT_TRUE(testing::choose_group_entry(h, "group-edit"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-photo"); }));
        EXPECT_FALSE(testing::enabled(h, "group-edit-save"));
        ASSERT_TRUE(h.click("group-photo"));
        // The pointer is used in the waits below, while the editor stays open.
        auto *tile = h.find("group-edit-tile");
        // The JPEG it became keeps the colour near enough.
        auto previewed = [&] {
            // Hides the outer window of the same name within this lambda. An empty image means the
            // preview is not ready yet, so the wait goes on.
            const QImage shown = tile->property("picture").value<QImage>();
            if (shown.isNull())
                return false;
            // The middle pixel is compared with the file's colour, allowing a difference of up to
            // 15 per channel: red passes from 185 to 215, green from 45 to 75 and blue from 25 to
            // 55.
            const QColor c = shown.pixelColor(shown.width() / 2, shown.height() / 2);
            return std::abs(c.red() - 200) < 16 && std::abs(c.green() - 60) < 16 &&
                   std::abs(c.blue() - 40) < 16;
        };
        ASSERT_TRUE(testing::until(previewed)) << "the tile shows the picked photo";
        EXPECT_TRUE(testing::shown(h, "group-photo-remove"));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "group-edit-save"); }));
        // Gives a request sent too early the time to show its effect. Without this, the comparison
        // below could pass before any answer had arrived.
        testing::settle();
        EXPECT_EQ(chat(store, kGroup)->photo, before) << "nothing is sent before Save";
        h.park_pointer();
        h.screenshot(light ? "group-editor-photo-ru-light" : "group-editor-photo-en-dark");

        // Each pass takes one of the two ways out of the form: the light one drops the photo, the
        // dark one saves it.
        if (light) {
            // Cancelled, the form asks; dropped, the photo goes with it.
            ASSERT_TRUE(h.click("group-edit-cancel"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "keep-drop"); }));
            ASSERT_TRUE(h.click("keep-drop"));
            ASSERT_TRUE(testing::until([&] { return dialogs(h) == 0; }));
            testing::settle();
            EXPECT_EQ(chat(store, kGroup)->photo, before);
        } else {
            ASSERT_TRUE(h.click("group-edit-save"));
            ASSERT_TRUE(testing::until([&] { return dialogs(h) == 0; }));
            // Covers a group that had a photo before as well as one that had none: there must be a
            // photo now, and it must differ from the old one.
            ASSERT_TRUE(testing::until([&] {
                const auto &now = chat(store, kGroup)->photo;
                return now.has_value() && now != before;
            })) << "saved, the photo goes up";
        }
    }
}

// The Russian pass does all the moderating; the English one only opens the ban dialog and cancels
// it. Both share one server, so the first pass must leave person 102 a member for the second to
// find.
TEST(MemberModerationScenario, DemoTimesOutLiftsBansAndRemovesCommunityMembers) {
    testing::Demo demo;
    for (const bool english : {false, true}) {
        testing::DemoWindow shown(demo, !english);
        std::optional<English> language;
        if (english)
            language.emplace();
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        store::Store &store = shown.store();
        shell.open_community(402);
        // The members and their cards depend on the open community, so its arrival is awaited
        // before any row is looked for.
        ASSERT_TRUE(testing::until([&] { return store.community && store.community->id == 402; }));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-102"); }));
        if (english) {
            // The term dialog in the other theme and language; cancelling sends nothing. The shared
            // store still shows the last window's list while the new one loads: wait for it first.
            ASSERT_TRUE(testing::until([&] { return listed(store, 402, 102).has_value(); }));
            ASSERT_TRUE(h.click("member-102"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-ban"); }));
            ASSERT_TRUE(h.click("card-ban"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "term-2"); }));
            EXPECT_EQ(h.find("term-2")->property("text").toString(), "Forever");
            h.park_pointer();
            h.screenshot("member-ban-en-dark");
            ASSERT_TRUE(h.click("term-cancel"));
            ASSERT_TRUE(testing::until([&] { return dialogs(h) == 0; }));
            EXPECT_TRUE(listed(store, 402, 102));
            // The rest of the loop changes the community and runs only in the first pass.
            continue;
        }

        // A time-out of ten minutes: six terms, none of them destructive.
        ASSERT_TRUE(h.click("member-102"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-timeout"); }));
        EXPECT_TRUE(testing::shown(h, "card-kick"));
        h.park_pointer();
        h.screenshot("member-card-community-ru-light");
        ASSERT_TRUE(h.click("card-timeout"));
        // The terms are numbered from 0, so "term-5" is the sixth and last, and the absence of
        // "term-6" shows there are no more.
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "term-5"); }));
        EXPECT_EQ(h.find("term-6"), nullptr);
        EXPECT_EQ(h.find("term-0")->property("look").toInt(), int(ui::button_style::Style::Secondary));
        // Read before the click, so it can be no later than the moment the time-out starts from
        // and gives a sound lower bound.
        const std::int64_t before = shell.wall_now();
        ASSERT_TRUE(h.click("term-1"));
        ASSERT_TRUE(testing::until([&] { return dialogs(h) == 0; }));
        testing::settle();
        // Asks the server for the list again, so the check below reads the stored time-out.
        store.start_members(402, false);
        ASSERT_TRUE(testing::until([&] {
            auto m = listed(store, 402, 102);
            return m && m->timeout_until;
        }));
        const auto until = *listed(store, 402, 102)->timeout_until;
        // The exact second is not known, so the end is held between two readings of the clock,
        // each plus 600 seconds. If the clock moved from 1000 to 1002 meanwhile, an end from 1600
        // to 1602 passes.
        EXPECT_GE(std::int64_t(until), before + 600);
        EXPECT_LE(std::int64_t(until), shell.wall_now() + 600);

        // The card then offers to lift it, which acts at once.
        ASSERT_TRUE(h.click("member-102"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-lift-timeout"); }));
        EXPECT_TRUE(testing::shown(h, "card-timeout-note"));
        // No dialog follows this button, so there is none to wait for: the work is settled and the
        // list fetched again to see that the time-out is gone.
        ASSERT_TRUE(h.click("card-lift-timeout"));
        testing::settle();
        store.start_members(402, false);
        ASSERT_TRUE(testing::until([&] {
            auto m = listed(store, 402, 102);
            return m && !m->timeout_until;
        }));

        // A ban for a week, and a removal.
        ASSERT_TRUE(h.click("member-104"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-ban"); }));
        ASSERT_TRUE(h.click("card-ban"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "term-1"); }));
        // The ban's terms are drawn as destructive, unlike those of the time-out above.
        EXPECT_EQ(h.find("term-1")->property("look").toInt(), int(ui::button_style::Style::Destructive));
        ASSERT_TRUE(h.click("term-1"));
        // The ban's answer reloads the list without them; only then is the banned list asked.
        ASSERT_TRUE(testing::until([&] {
            // The extra conditions rule out a list that is loading or empty, since listed()
            // returns nothing for those too.
            const auto &m = store.members;
            return m && !m->loading && !m->list.empty() && !listed(store, 402, 104);
        }));
        auto banned = store.space_banned(402);
        // Two levels: the optional says whether the answer has arrived, the result inside says
        // whether the request succeeded. They are checked in that order before the people are
        // read.
        std::optional<store::Result<std::vector<v1::Person>>> got;
        banned.then(nullptr, [&](auto r) { got = std::move(r); });
        ASSERT_TRUE(testing::until([&] { return got.has_value(); }));
        ASSERT_TRUE(*got);
        EXPECT_TRUE(
            std::any_of((*got)->begin(), (*got)->end(), [](const v1::Person &p) { return p.id() == 104; }));
        // Fetches the members again before the next row is clicked, so the card opens from a
        // finished list.
        store.start_members(402, false);
        ASSERT_TRUE(testing::until([&] { return store.members && !store.members->loading; }));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-106"); }));
        ASSERT_TRUE(h.click("member-106"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "card-kick"); }));
        ASSERT_TRUE(h.click("card-kick"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "term-0"); }));
        // A removal has no length to choose, so the dialog offers a single button, numbered 0 like
        // the first of the terms.
        EXPECT_EQ(h.find("term-1"), nullptr) << "one choice";
        ASSERT_TRUE(h.click("term-0"));
        testing::settle();
        // The list is requested again, so the person's absence is read from the server's answer.
        store.start_members(402, false);
        ASSERT_TRUE(testing::until([&] {
            const auto &m = store.members;
            return m && !m->loading && !m->list.empty() && !listed(store, 402, 106);
        }));

        // The owner stays: the server's refusal shows, nobody leaves the list.
        const auto count = store.members->list.size();
        // Called directly, because a card offers no moderation towards the community's owner. The
        // server still has to refuse on its own.
        group::Groups::of(shell).ask_remove_from_community(101, QStringLiteral("Демьян"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "term-0"); }));
        ASSERT_TRUE(h.click("term-0"));
        ASSERT_TRUE(
            testing::until([&] { return testing::toasts(h).contains("Владельца нельзя исключить."); }));
        // The count is compared after a fresh load, so it shows the server's members and not a
        // list the window merely kept.
        store.start_members(402, false);
        ASSERT_TRUE(testing::until([&] { return store.members && !store.members->loading; }));
        EXPECT_EQ(store.members->list.size(), count);
    }
    // Puts the shared theme back to light after the dark pass, as the confirmation test does.
    ui::Theme::instance().set_light(true);
}

} // namespace
} // namespace wemb::shell
