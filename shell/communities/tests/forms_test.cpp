// The rules of the community forms: trimming, the limits, public names and what a save sends; and the
// drafts' own states over a store without a connection.
#include "shell/communities/forms.hpp"
#include "shell/tests/support.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::communities {
namespace {

// typed() trims the input and lowers the name, then rules() judges the result. The expected Rules
// read in order: the form may be sent, the description is too long, the name is wrong. An empty or
// overlong title has no flag of its own and only turns the first one off.
TEST(CommunityForms, TrimmedLoweredAndChecked) {
    struct Case {
        const char *what;
        QString title, about, name;
        // True for a public community. Only then can the name turn the first flag off: "club"
        // gives {false, false, true} here with true, but {true, false, true} with false, so the
        // name stays marked without blocking.
        bool by_name;
        Rules rules;
        // Checked for refused names too, since typed() cleans but never repairs: "cyber club"
        // keeps its inner space and is left for rules() to refuse.
        QString sent_name;
    };
    // A Cyrillic letter takes two bytes in UTF-8, so this title is 256 bytes long. It passes only
    // if the limit counts characters.
    const QString t128(128, QChar(0x0416));
    const Case cases[] = {
        {"spaces only are no title", "   ", "", "", false, {false, false, false}, ""},
        {"128 characters", t128, "", "", false, {true, false, false}, ""},
        {"129 characters", t128 + "x", "", "", false, {false, false, false}, ""},
        {"255 of description", "Клуб", QString(255, QChar('a')), "", false, {true, false, false}, ""},
        {"256 of description", "Клуб", QString(256, QChar('a')), "", false, {false, true, false}, ""},
        {"capitals are lowered", "Клуб", "", " Cyber_Club1 ", true, {true, false, false}, "cyber_club1"},
        {"four letters", "Клуб", "", "club", true, {false, false, true}, "club"},
        {"33 letters",
         "Клуб",
         "",
         QString(33, QChar('a')),
         true,
         {false, false, true},
         QString(33, QChar('a'))},
        {"a Cyrillic letter", "Клуб", "", "клубы", true, {false, false, true}, "клубы"},
        {"a hyphen", "Клуб", "", "cyber-club", true, {false, false, true}, "cyber-club"},
        {"an inner space", "Клуб", "", "cyber club", true, {false, false, true}, "cyber club"},
        {"an empty name is not marked", "Клуб", "", "", true, {false, false, false}, ""},
        {"a closed community does not test it", "Клуб", "", "club", false, {true, false, true}, "club"},
    };
    for (const auto &c : cases) {
        const Typed t = typed(c.title, c.about, c.name);
        EXPECT_EQ(rules(t, c.by_name), c.rules) << c.what;
        EXPECT_EQ(t.name, c.sent_name) << c.what;
    }
}

TEST(CommunityForms, ASaveSendsOnlyWhatChanged) {
    const Typed opened{"Клуб", "О нас", "club_one"};
    struct Case {
        const char *what;
        Typed now;
        Change sent;
    };
    // In a Change, nullopt leaves a field as it is, while an empty string is a value to send.
    // Making the community private therefore sends "" as the name, not nullopt.
    const Case cases[] = {
        {"nothing", opened, {}},
        {"the description alone", {"Клуб", "Другое", "club_one"}, {std::nullopt, "Другое", std::nullopt}},
        {"made private", {"Клуб", "О нас", ""}, {std::nullopt, std::nullopt, ""}},
        {"a new title", {"Клуб 2", "О нас", "club_one"}, {"Клуб 2", std::nullopt, std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(change(c.now, opened), c.sent) << c.what;
}

TEST(CommunityForms, DraftsOverAStoreWithoutAConnection) {
    testing::Offline offline;
    Shell &shell = *offline.shell;

    NewCommunity draft(shell);
    EXPECT_FALSE(draft.unsaved());
    EXPECT_FALSE(draft.valid());
    draft.title_input()->edited(QStringLiteral(" "), 1);
    EXPECT_FALSE(draft.unsaved()) << "a space is nothing typed";
    // The title is still blank here, so the name alone makes the draft unsaved.
    draft.name_input()->edited(QStringLiteral("abc"), 3);
    EXPECT_TRUE(draft.unsaved()) << "a name counts while the community is closed";
    draft.title_input()->edited(QStringLiteral("Клуб"), 4);
    EXPECT_TRUE(draft.valid()) << "a closed community does not test the name";
    // The draft keeps "abc" from before, and turning public puts it to the test: it is too short,
    // so the same text that was valid a line ago now blocks.
    draft.choose(true);
    EXPECT_FALSE(draft.valid());
    EXPECT_TRUE(draft.name_bad());
    draft.name_input()->edited(QStringLiteral("Cyber_Club"), 10);
    EXPECT_TRUE(draft.valid());
    // Copied before create(), so that the comparison after the failure would notice a newly made
    // id.
    const std::string id = draft.request_id;
    EXPECT_EQ(id.size(), 36u);
    draft.create();
    // The failure arrives later, so it can be read only once the draft is no longer busy.
    ASSERT_TRUE(testing::until([&] { return !draft.busy(); }));
    EXPECT_EQ(draft.failure, "Нет соединения");
    EXPECT_EQ(draft.request_id, id) << "a retry sends the same id";

    // A public community switched to invitations sends the empty name; back again, nothing changed.
    SettingsEdit edit(shell, {"Клуб", "О нас", "club_one"}, true);
    EXPECT_FALSE(edit.is_changed());
    edit.choose(false);
    EXPECT_TRUE(edit.is_changed());
    EXPECT_EQ(change(edit.now(), edit.initial), (Change{std::nullopt, std::nullopt, ""}));
    // Nothing is typed between the two switches, so the draft must have kept club_one while now()
    // gave an empty name.
    edit.choose(true);
    EXPECT_FALSE(edit.is_changed());
    edit.about_input()->edited(QStringLiteral("  О нас  "), 2);
    EXPECT_FALSE(edit.is_changed()) << "spaces around change nothing";
    // Opened without a public name: choosing public leaves the name empty, equal to the opened
    // one, so nothing has changed, yet the form can't be saved until a name is typed.
    SettingsEdit closed(shell, {"Клуб", "", ""}, false);
    closed.choose(true);
    EXPECT_FALSE(closed.is_changed());
    EXPECT_FALSE(closed.valid());
    EXPECT_FALSE(closed.name_bad()) << "muted until something is typed";

    // A nickname is blocked when, once trimmed, it equals the current one or is too long.
    Nickname nick(shell, QStringLiteral("Тим"));
    EXPECT_TRUE(nick.blocked());
    nick.input()->edited(QStringLiteral(" Тим "), 5);
    EXPECT_TRUE(nick.blocked());
    nick.input()->edited(QStringLiteral("тим"), 3);
    EXPECT_FALSE(nick.blocked()) << "case counts";
    nick.input()->edited(QString(32, QChar(0x0416)), 32);
    EXPECT_FALSE(nick.blocked());
    nick.input()->edited(QString(33, QChar(0x0416)), 33);
    EXPECT_TRUE(nick.blocked());
    EXPECT_EQ(nick.note(), "Не длиннее 32 символов.");
    // Empty input is allowed here because it differs from the current "Тим". With no nickname set,
    // as in the last check, the same empty input changes nothing and is blocked.
    nick.input()->edited(QString(), 0);
    EXPECT_FALSE(nick.blocked()) << "an empty nickname removes it";
    Nickname none(shell, QString());
    EXPECT_TRUE(none.blocked());
}

} // namespace
} // namespace wemb::shell::communities
