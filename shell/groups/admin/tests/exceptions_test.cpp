// The group's exceptions: a term's end and its chip, the restriction summary across midnight and a
// change of summer time, and over the real chat core and the demo server a member restricted until a
// moment, changed, and lifted.
#include "shell/groups/admin/exceptions.hpp"
#include "shell/groups/groups.hpp"
#include "shell/tests/support.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace wemb::shell::group_exceptions_tests {
namespace {

namespace ge = group_exceptions;

// The local time zone of the process while it lives.
struct Zone {
    // The old value is copied into a string before setenv runs, because the text getenv points to
    // may change with the variable. tzset then makes the C library read the new zone. The variable
    // belongs to the whole process, so the zone holds for all code that runs meanwhile.
    explicit Zone(const char *tz) {
        if (const char *old = std::getenv("TZ"))
            saved = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    // A variable that was not set before is removed again, so the process gets back exactly what
    // it had.
    ~Zone() {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved;
};

TEST(GroupExceptions, TermEndsAndSummariesAcrossMidnightAndSummerTime) {
    // The object needs a name: an unnamed one would be destroyed at the end of this line, and the
    // zone with it.
    const Zone berlin("Europe/Berlin");
    // Saturday 28 March 2026 in Berlin: noon (the clocks go forward that night), and half past eleven.
    const std::int64_t noon = 1774695600;
    // 41400 seconds after noon, which is eleven and a half hours.
    const std::int64_t late = 1774737000;
    // kept is the mask the member still has and group the mask the group gives everyone. A null
    // chip or summary leaves that check out for the case.
    struct Case {
        const char *what;
        ge::TermValue term;
        std::int64_t now;
        std::optional<std::uint32_t> end;
        const char *chip;
        std::int32_t kept;
        std::int32_t group;
        const char *summary;
    };
    // The summary names the bits that are in the group's mask and not in the kept one. 7 without 6
    // leaves 1, which is messages; 17 without 0 leaves 1 and 16, messages and the profile; 31
    // without 24 leaves 1, 2 and 4. When nothing is left, as with 7 and 7, the general
    // "Ограничен(а)" stands in its place.
    const std::vector<Case> cases{
        {"a day across the change: 24 hours, the clock an hour on", ge::For{86400}, noon,
         std::uint32_t(noon + 86400), "Выбрать дату", 6, 7, "Без сообщений · до завтра, 13:00"},
        {"an hour across midnight", ge::For{3600}, late, std::uint32_t(late + 3600), "Выбрать дату", 0, 17,
         "Без сообщений, без изменения профиля · до завтра, 00:30"},
        {"an own moment later today: the clock time alone", ge::Until{std::uint32_t(late + 1200)}, late,
         std::uint32_t(late + 1200), "23:50", 1, 3, "Без медиа · до 23:50"},
        {"an own moment after midnight", ge::Until{std::uint32_t(late + 3600)}, late,
         std::uint32_t(late + 3600), "завтра, 00:30", 7, 7, "Ограничен(а) · до завтра, 00:30"},
        {"an own moment in the past stays", ge::Until{5}, noon, 5u, nullptr, 2, 3, nullptr},
        {"for good", ge::Forever{}, noon, std::nullopt, "Выбрать дату", 24, 31,
         "Без сообщений, без медиа, без приглашений · навсегда"},
        {"a right the group lacks is never named", ge::Forever{}, noon, std::nullopt, "Выбрать дату", 0, 1,
         "Без сообщений · навсегда"},
        {"beyond 32 bits is no end", ge::For{86400}, 4'294'967'000, std::nullopt, "Выбрать дату", 0, 0,
         "Ограничен(а) · навсегда"},
    };
    for (const auto &c : cases) {
        const auto end = ge::until(c.term, c.now);
        EXPECT_EQ(end, c.end) << c.what;
        const auto chips = ge::chips(c.term, c.now);
        // The four presets of TERMS and the own moment, which is therefore at index 4.
        ASSERT_EQ(chips.size(), 5u);
        if (c.chip != nullptr) {
            EXPECT_EQ(chips[4].label, c.chip) << c.what;
        }
        EXPECT_EQ(chips[4].selected, std::holds_alternative<ge::Until>(c.term)) << c.what;
        if (c.summary != nullptr) {
            // The summary gets the end that until worked out and not the term itself, so a span
            // too long for 32 bits reads as "навсегда" here.
            EXPECT_EQ(ge::summary(c.kept, c.group, end, c.now), c.summary) << c.what;
        }
    }
    // In English the translation of "до " goes from the chip instead.
    const testing::English english;
    EXPECT_EQ(ge::chips(ge::Until{std::uint32_t(late + 3600)}, late)[4].label, "tomorrow, 00:30");
    EXPECT_EQ(ge::summary(0, 3, std::nullopt, late), "No messages, no media · forever");
}

// The editor's member from a picked one: a new restriction takes sending away, a standing one shows
// what it took.
TEST(GroupExceptions, PickedMemberStartsTheEditor) {
    v1::Member plain;
    plain.set_id(5);
    plain.set_name("Вера");
    plain.set_role("member");
    const auto fresh = ge::person_of(plain, 7);
    EXPECT_FALSE(fresh.restricted);
    // 7 less the right to send, 1, is 6.
    EXPECT_EQ(fresh.rights, 6);
    EXPECT_EQ(fresh.until, std::nullopt);
    EXPECT_EQ(ge::person_of(plain, 6).rights, 6) << "a group without sending takes nothing";
    v1::Member held = plain;
    held.set_restricted_rights(2);
    held.set_restricted_until(0);
    const auto standing = ge::person_of(held, 7);
    EXPECT_TRUE(standing.restricted);
    // The member's restricted_rights holds what was taken away, so 2 out of the group's 7 leaves 5
    // in the editor.
    EXPECT_EQ(standing.rights, 5);
    EXPECT_EQ(standing.until, std::nullopt) << "an end of 0 is none";
    held.set_restricted_until(1800000000);
    EXPECT_EQ(ge::person_of(held, 7).until, 1800000000u);
}

std::optional<std::vector<v1::RestrictedUser>> restricted_of(store::Store &store, std::int64_t chat) {
    // Held apart from this frame, so that an answer after a give-up lands nowhere harmful.
    auto got = std::make_shared<std::optional<store::Result<std::vector<v1::RestrictedUser>>>>();
    store.group_restricted(chat).then(nullptr, [got](auto r) { *got = std::move(r); });
    // The stars go from the pointer to the optional, to the result and to its list. A failed
    // request gives nullopt, which stays distinct from an empty list, where nobody is restricted.
    if (!testing::until([&] { return got->has_value(); }) || !**got)
        return std::nullopt;
    return ***got;
}

// Each pass lifts the restriction it made, so the light pass finds the list empty again on the
// same demo server. The dialogs pile up on the way, permissions, exceptions, editor and moment
// picker, and the counts follow that pile up to 4 and back.
TEST(GroupExceptionsScenario, DemoRestrictsAMemberUntilAMomentAndLiftsIt) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        auto &h = shown.h;
        store::Store &store = shown.store();
        ASSERT_TRUE(testing::open_group(shown));

        // From the permissions to the exceptions, which open over them; nobody is restricted yet.
        ASSERT_TRUE(testing::choose_group_entry(h, "group-permissions"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-right-8"); }));
        ASSERT_TRUE(testing::reveal(h, "permissions-scroll", "exceptions"));
        ASSERT_TRUE(h.click("exceptions"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "exceptions-rows"); }));
        EXPECT_EQ(shown.dialogs(), 2);
        auto *exceptions = testing::top_dialog(h)->property("exceptions").value<ge::Exceptions *>();
        ASSERT_NE(exceptions, nullptr);
        EXPECT_EQ(exceptions->member_rights, 7);
        EXPECT_TRUE(exceptions->people().empty());

        // The picker offers the ordinary members only; a new restriction starts without sending, a day.
        ASSERT_TRUE(h.click("exception-add"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-person-104"); }));
        auto *picker = testing::top_dialog(h)->property("picker").value<ge::Picker *>();
        ASSERT_NE(picker, nullptr);
        QList<qint64> offered;
        for (const auto &m : picker->offered())
            offered << m.id();
        EXPECT_EQ(offered, (QList<qint64>{102, 104, 106})) << "neither the owner nor an admin";
        if (!light) {
            h.park_pointer();
            h.screenshot("group-exception-picker-en-dark");
        }
        ASSERT_TRUE(testing::press(h, "group-person-104"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "restriction-done"); }));
        EXPECT_EQ(shown.dialogs(), 3)
            << "the picker gave way to the editor, over the list and the permissions";
        auto *editor = testing::top_dialog(h)->property("editor").value<ge::Editor *>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->title(), light ? "Ограничить" : "Restrict");
        EXPECT_FALSE(h.find("keep-right-1")->property("checked").toBool());
        EXPECT_TRUE(h.find("keep-right-2")->property("checked").toBool());
        EXPECT_FALSE(h.find("keep-right-8")->property("enabled").toBool()) << "the group does not allow it";
        EXPECT_TRUE(h.find("term-86400")->property("selected").toBool());
        EXPECT_FALSE(testing::shown(h, "restriction-lift"));

        // Media off too, until a moment of the user's own in the day and time picker.
        ASSERT_TRUE(h.click("keep-right-2"));
        // The new restriction began at 6, the group's 7 without sending; without media, 2, it is
        // 4.
        ASSERT_TRUE(testing::until([&] { return editor->kept() == 4; }));
        ASSERT_TRUE(testing::reveal(h, "restriction", "term-own"));
        ASSERT_TRUE(h.click("term-own"));
        // The term is still the preset of a day, so the picker opens a day ahead of now, and
        // accepting it unchanged takes that moment.
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "when-done"); }));
        EXPECT_EQ(shown.dialogs(), 4) << "over the editor";
        ASSERT_TRUE(h.click("when-done"));
        ASSERT_TRUE(testing::until([&] { return h.find("term-own")->property("selected").toBool(); }));
        EXPECT_EQ(shown.dialogs(), 3);
        ASSERT_TRUE(std::holds_alternative<ge::Until>(editor->term_entity()->value));
        const std::uint32_t end = std::get<ge::Until>(editor->term_entity()->value).t;
        // A day is 86400 seconds. The 400 left over allow for the time that has passed since the
        // picker opened.
        EXPECT_GT(std::int64_t(end), shown.shell->wall_now() + 86000) << "tomorrow at this time";
        h.park_pointer();
        h.screenshot(light ? "group-restriction-ru-light" : "group-restriction-en-dark");
        ASSERT_TRUE(h.click("restriction-done"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 2 && testing::shown(h, "lift-104"); }));
        auto held = restricted_of(store, kGroup);
        ASSERT_TRUE(held);
        ASSERT_EQ(held->size(), 1u);
        // In this answer the mask holds what the member keeps, 4, unlike the member's
        // restricted_rights, which holds what was taken.
        EXPECT_EQ((*held)[0].rights(), 4);
        // An own moment does not shift with the time of sending, so the stored end can be compared
        // exactly; a span would be counted from a later now.
        EXPECT_EQ((*held)[0].until(), end);
        const auto row = exceptions->people();
        ASSERT_EQ(row.size(), 1u);
        EXPECT_TRUE(
            row[0].subtitle.startsWith(light ? "Без сообщений, без медиа · " : "No messages, no media · "))
            << row[0].subtitle.toStdString();
        h.park_pointer();
        h.screenshot(light ? "group-exceptions-ru-light" : "group-exceptions-en-dark");

        if (light) {
            // The row opens the standing restriction: its end on the own chip, the lift button there.
            ASSERT_TRUE(testing::press(h, "group-person-104"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "restriction-lift"); }));
            editor = testing::top_dialog(h)->property("editor").value<ge::Editor *>();
            EXPECT_EQ(editor->title(), "Ограничения");
            EXPECT_TRUE(h.find("term-own")->property("selected").toBool());
            // Pinning is not the group's to give: every request masks it away.
            editor->toggle(8, true);
            // 4 with 8 would be 12; masked with the group's 7 it is 4 again.
            EXPECT_EQ(editor->kept(), 4);
            // term-0 is the chip of Forever, whose missing seconds are written as 0 in its name.
            ASSERT_TRUE(h.click("term-0"));
            ASSERT_TRUE(h.click("restriction-done"));
            ASSERT_TRUE(testing::until([&] {
                auto now = restricted_of(store, kGroup);
                // For good is stored as no end at all, so the absence of the field is checked and
                // not a value of 0.
                return now && now->size() == 1 && !(*now)[0].has_until();
            }));
            ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 2; }));
        }

        // Lifting asks first; the member then keeps what the group allows and leaves the list.
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "lift-104"); }));
        ASSERT_TRUE(testing::press(h, "lift-104"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
        ASSERT_TRUE(h.click("confirm-action"));
        ASSERT_TRUE(testing::until([&] { return exceptions->people().empty(); }));
        // A failed request is replaced by a list of one, so that it fails the comparison with 0
        // and cannot pass for an empty list.
        EXPECT_EQ(restricted_of(store, kGroup)
                      .value_or(std::vector<v1::RestrictedUser>{v1::RestrictedUser{}})
                      .size(),
                  0u);
        EXPECT_TRUE(testing::toasts(h).isEmpty()) << "a lift says nothing of its own";
        ASSERT_TRUE(h.click("exceptions-close"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
        EXPECT_TRUE(testing::shown(h, "member-right-8")) << "the permissions stay open";
    }
    // The theme is shared by the whole process and is left light for later tests.
    ui::Theme::instance().set_light(true);
}

TEST(GroupExceptionsScenario, AGroupThatFailsToLoadShowsItsTextAndOffersNothing) {
    testing::Demo demo;
    testing::DemoWindow shown(demo, true);
    ASSERT_TRUE(shown.shell);
    auto &h = shown.h;
    ASSERT_TRUE(testing::until([&] { return shown.store().lists.find_chat(kGroup) != nullptr; }));
    ge::show_exceptions(*shown.shell, 424242);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "exceptions-failure"); }));
    EXPECT_EQ(h.find("exceptions-failure")->property("text").toString(), "Группа недоступна.");
    // Here the add button stays in the dialog but is disabled, since without the group's rights
    // and members there is nothing to pick from.
    EXPECT_FALSE(h.find("exception-add")->property("enabled").toBool());
    EXPECT_FALSE(testing::shown(h, "exceptions-rows"));
}

} // namespace
} // namespace wemb::shell::group_exceptions_tests
