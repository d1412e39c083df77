// The community side of the sidebar: sections under their categories with folded categories, the
// community menu by ownership and features, and over the demo server a community's list, a folded
// category, an opened channel, the menu's notification change and the leave confirmation.
#include "model/store_text.hpp"
#include "proto/rules/space_rights.hpp"
#include "shell/calls/state.hpp"
#include "shell/sidebar/community.hpp"
#include "shell/sidebar/sidebar.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using sidebar::Entry;
using sidebar::SectionRow;
using store::SectionKind;

using testing::section;

// Flattens the rows to their keys, so that one comparison checks which rows exist and in what
// order, category rows and channel rows together.
std::vector<QString> keys(const std::vector<SectionRow> &rows) {
    std::vector<QString> out;
    for (const auto &r : rows)
        out.push_back(r.key);
    return out;
}

// Works in two steps: first the pure grouping of the server's flat list, then the rows built from
// the same community, unfolded and folded. The sections are changed in place between the steps, so
// the later expectations depend on the earlier setup.
TEST(CommunitySections, GroupedUnderTheirCategoriesAndFolded) {
    store::Community c;
    // The server lists a channel without a category after the categories, one of category 10's channels
    // after category 20, and one channel under a category that does not exist.
    c.sections = {section(10, SectionKind::Category), section(11, SectionKind::Text, 10),
                  section(20, SectionKind::Category), section(12, SectionKind::Voice, 10),
                  section(21, SectionKind::Feed, 20), section(1, SectionKind::Text),
                  section(2, SectionKind::Text, 99),  section(30, SectionKind::Category)};
    // Grouping gathers channels by the category they name, not by their place in the list: channel
    // 12 comes after category 20 in the input, yet belongs with 11 under category 10.
    const auto groups = channels::groups(c.sections);
    // Stops the test here on a wrong count, since the lines below index into the vector. The four
    // are the group without a category and the categories 10, 20 and 30.
    ASSERT_EQ(groups.size(), 4u);
    // Channel 1 names no category and channel 2 names 99, which is not in the list. Both fall into
    // the leading group, so a channel with an unknown category still gets a row.
    EXPECT_EQ(groups[0], (channels::Group{std::nullopt, {1, 2}}));
    EXPECT_EQ(groups[1], (channels::Group{10, {11, 12}}));
    // A category without channels keeps its group, which is what later gives it a row of its own.
    EXPECT_EQ(groups[3], (channels::Group{30, {}}));

    // With nothing folded and no channel open, each category's row is followed by its channels.
    // The leading group has no category, so its channels come first without a heading row.
    EXPECT_EQ(keys(sidebar::section_rows(c, {}, std::nullopt)),
              (std::vector<QString>{"section-1", "section-2", "category-10", "section-11", "section-12",
                                    "category-20", "section-21", "category-30"}));

    // A folded category keeps its channels that are unread, have mentions or are open.
    c.sections[1].unread = true;
    // Index 3 is channel 12, the voice channel of category 10, because the sections keep the order
    // of the initialiser above and not the grouped one.
    c.sections[3].unread_mentions = 150;
    // Channels 13 and 14 are set up alike, with neither unread messages nor mentions. Only 14 is
    // passed as the open channel below, so 13 is the one row that folding hides.
    c.sections.push_back(section(13, SectionKind::Text, 10));
    c.sections.push_back(section(14, SectionKind::Text, 10));
    // Of the folded ids, 10 hides its quiet channels, 30 has none to hide and still shows its row,
    // and 77 names no category and has no effect. That is why stale ids may stay in the folded
    // set.
    const auto rows = sidebar::section_rows(c, {10, 30, 77}, 14);
    EXPECT_EQ(keys(rows),
              (std::vector<QString>{"section-1", "section-2", "category-10", "section-11", "section-12",
                                    "section-14", "category-20", "section-21", "category-30"}));
    // From here the indexes follow the list just checked: 2 is category-10, 4 is section-12, 5 is
    // section-14, 6 is category-20 and 7 is section-21. A row added above shifts them all.
    EXPECT_EQ(rows[2].icon, "chevron-right");
    EXPECT_EQ(rows[2].label, "s10, свёрнута");
    EXPECT_EQ(rows[6].label, "s20, развёрнута");
    EXPECT_TRUE(rows[5].open);
    EXPECT_EQ(rows[4].mentions, "@99") << "the badge stops at 99";
    // A voice channel's label says what a click does. It leaves out the 150 mentions set above,
    // which for this row appear only in the badge.
    EXPECT_EQ(rows[4].label, "Войти в голосовой канал s12");
    EXPECT_EQ(rows[4].icon, "volume-2");
    EXPECT_EQ(rows[7].icon, "megaphone");
}

// The rows here are in the order of the sections, since there are no categories, so rows[i]
// describes c.sections[i].
TEST(CommunitySections, ChannelTextsAndOccupancy) {
    store::Community c;
    c.sections = {section(1, SectionKind::Text), section(2, SectionKind::Voice),
                  section(3, SectionKind::Voice), section(4, SectionKind::Voice)};
    c.sections[0].unread_mentions = 150;
    c.sections[1].user_limit = 5;
    // The call holds its id, the people listed and the server's count. Here the list and the count
    // agree at three; the last channel below makes them differ.
    c.sections[1].call = store::VoiceCall{QStringLiteral("call"), {{}, {}, {}}, 3};
    c.sections[2].user_limit = 0;
    c.sections[3].user_limit = 50;
    // One person is listed while the count says 40. Counting the list would give 1/50, so the
    // expected 40/50 shows which of the two the text comes from.
    c.sections[3].call = store::VoiceCall{QStringLiteral("call"), {{}}, 40};
    const auto rows = sidebar::section_rows(c, {}, std::nullopt);
    EXPECT_EQ(rows[0].label, "s1, упоминаний: 150") << "the label names the whole count";
    // The badge and the label come from the same number but only the badge is capped: 150 gives
    // "@99" here and stays 150 in the label.
    EXPECT_EQ(rows[0].mentions, "@99");
    EXPECT_EQ(rows[1].occupancy, "3/5");
    EXPECT_EQ(rows[2].occupancy, "") << "no limit, no occupancy";
    EXPECT_EQ(rows[3].occupancy, "40/50") << "the server's count, not the people it lists";
    // Without mentions the badge text is empty, not "@0".
    EXPECT_EQ(rows[1].mentions, "");
}

// Each row of the table is one call of voice_refusal, which answers with the reason as text, or
// with null when the user may enter.
TEST(CommunitySections, VoiceEntryRefusedWithoutTheRightOrWhenFull) {
    namespace rights = wemb_proto::rules::rights;
    const store::SpacePermissions join = rights::kJoinVoice;
    const store::VoiceCall two{QStringLiteral("call"), {{}, {}}, 2};
    const store::VoiceCall one{QStringLiteral("call"), {{}}, 1};
    // The count says two while one person is listed. With a limit of 2 this must still be full, so
    // the check has to use the count.
    const store::VoiceCall two_listing_one{QStringLiteral("call"), {{}}, 2};
    struct Case {
        const char *what;
        store::SpacePermissions rights;
        std::uint32_t limit;
        std::optional<store::VoiceCall> call;
        bool inside;
        const char *refusal;
    };
    // The right to join is decided before the room's size: without it even being inside does not
    // help. With it, a limit of 2 refuses at a count of 2 and admits at 1, unless the user manages
    // voice, is an administrator or is already inside. A limit of 0 means no limit.
    const Case cases[] = {
        {"no right to join", rights::kSpeak, 0, std::nullopt, false, "Нет права входить в этот канал"},
        {"no right, even inside", 0, 0, std::nullopt, true, "Нет права входить в этот канал"},
        {"the administrator joins anything", rights::kAdministrator, 2, two, false, nullptr},
        {"full", join, 2, two, false, "Канал заполнен"},
        {"full, the server listing one of the two", join, 2, two_listing_one, false, "Канал заполнен"},
        {"full, for one who manages voice", join | rights::kManageVoice, 2, two, false, nullptr},
        {"full, and the reader is inside", join, 2, two, true, nullptr},
        {"room to spare", join, 2, one, false, nullptr},
        {"no limit", join, 0, two, false, nullptr},
        {"a limit and no call", join, 2, std::nullopt, false, nullptr},
    };
    for (const auto &c : cases) {
        // A fresh section for each case, so that no rights, limit or call carry over from the one
        // before.
        auto s = section(1, SectionKind::Voice);
        s.rights = c.rights;
        s.user_limit = c.limit;
        s.call = c.call;
        const char *got = sidebar::voice_refusal(s, c.inside);
        // Null, meaning no refusal, is turned into an empty string first: a std::string cannot be
        // built from null, and comparing the bare pointers would compare addresses instead of
        // texts.
        EXPECT_EQ(std::string(got ? got : ""), std::string(c.refusal ? c.refusal : "")) << c.what;
    }
}

// Writes a separator as "|" and any other entry as its id, so the expected lists also pin where
// the separators stand.
std::vector<QString> ids(const std::vector<Entry> &menu) {
    std::vector<QString> out;
    for (const auto &e : menu)
        out.push_back(e.kind == Entry::Kind::Separator ? QStringLiteral("|") : e.id);
    return out;
}

// Checks the menu in three parts: the entries and their order for different viewers, then the icon
// and action of single entries, then the notification submenu.
TEST(CommunityMenu, ByOwnershipRightsAndFeatures) {
    store::Community member;
    member.id = 401;
    // Only this role may be taken by members themselves. The other one is given to every case,
    // which shows that having roles is not enough to offer "community-my-roles".
    store::CommunityRole offered;
    offered.id = 9;
    offered.self_assignable = true;
    store::CommunityRole kept;
    kept.id = 8;
    // Each case: who looks (rights, owner), what the community has, and the entries in order.
    struct Viewer {
        // A case names only what differs from a plain member; the rest keeps these defaults.
        // Designated initialisers must follow the order of declaration, so a new field's place
        // here decides its place in the cases.
        const char *label;
        store::SpacePermissions rights = 0;
        bool owner = false;
        bool reports = false;
        bool photo = false;
        bool named = false;
        bool self_roles = false;
        bool editor = false;
        std::vector<QString> ids;
    };
    // The run of tools shared by the owner and the administrator, in menu order. The entry that
    // removes the photo is not among them, because those two cases have no photo.
    const std::vector<QString> tools{"community-roles", "community-edit",    "community-photo",
                                     "community-rules", "community-automod", "community-banned",
                                     "community-audit"};
    // Puts a shared run between a case's own head and tail. The head is taken by value and grown,
    // so the shared list stays unchanged for the next case.
    auto with = [](std::vector<QString> head, const std::vector<QString> &middle, std::vector<QString> tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The owner gets the tools with an empty mask, and no report entry although reports are on. An
    // administrator gets the same tools but keeps reporting and leaving. The case of high bits
    // moves the administrator's and the banning bits up by 32, to bits 62 and 38, where they must
    // grant nothing.
    const std::vector<Viewer> cases = {
        {.label = "a member without rights, with reports",
         .reports = true,
         .ids = {"community-notify", "|", "community-nickname", "community-report", "|", "community-leave"}},
        {.label = "a member without reports keeps the separator",
         .ids = {"community-notify", "|", "community-nickname", "|", "community-leave"}},
        {.label = "the owner with an empty mask",
         .owner = true,
         .reports = true,
         .ids = with({"community-notify", "|", "community-invite", "|"}, tools,
                     {"community-nickname", "|", "community-delete"})},
        {.label = "an administrator: the owner's tools, yet a member's end",
         .rights = 0x40000000,
         .reports = true,
         .ids = with({"community-notify", "|", "community-invite", "|"}, tools,
                     {"community-nickname", "community-report", "|", "community-leave"})},
        {.label = "the audit log alone",
         .rights = 0x80000,
         .ids = {"community-notify", "|", "community-audit", "community-nickname", "|", "community-leave"}},
        {.label = "banning alone",
         .rights = 0x40,
         .ids = {"community-notify", "|", "community-banned", "community-nickname", "|", "community-leave"}},
        {.label = "editing the community reads the log too; a photo may be removed",
         .rights = 0x40000,
         .photo = true,
         .ids = {"community-notify", "|", "community-edit", "community-photo", "community-photo-remove",
                 "community-rules", "community-automod", "community-audit", "community-nickname", "|",
                 "community-leave"}},
        {.label = "roles alone",
         .rights = 0x80,
         .ids = {"community-notify", "|", "community-roles", "community-nickname", "|", "community-leave"}},
        {.label = "rights above the low 32 bits count for nothing",
         .rights = std::uint64_t(0x40000040) << 32,
         .ids = {"community-notify", "|", "community-nickname", "|", "community-leave"}},
        {.label = "own roles whatever the rights, and the link of a named community",
         .named = true,
         .self_roles = true,
         .ids = {"community-notify", "|", "community-my-roles", "community-nickname", "community-copy-link",
                 "|", "community-leave"}},
        {.label = "channels and categories once the editor is there",
         .rights = 0x10,
         .editor = true,
         .ids = {"community-notify", "|", "community-new-channel", "community-new-category", "|",
                 "community-nickname", "|", "community-leave"}},
        {.label = "no channel entries before it",
         .rights = 0x10,
         .ids = {"community-notify", "|", "community-nickname", "|", "community-leave"}},
    };
    for (const Viewer &c : cases) {
        // Starts from a copy of the plain member, so a name or a role given in one case does not
        // reach the next.
        store::Community community = member;
        community.rights = c.rights;
        community.owner = c.owner;
        if (c.named)
            community.public_name = QStringLiteral("chess_club");
        community.roles = {kept};
        if (c.self_roles)
            community.roles.push_back(offered);
        const auto menu = sidebar::community_menu(community, c.reports, c.photo, c.editor);
        EXPECT_EQ(ids(menu), c.ids) << c.label;
        // Whatever the rights, the last entry is the destructive one: deleting for the owner,
        // leaving for the others.
        EXPECT_EQ(menu.back().kind, Entry::Kind::Destructive) << c.label;
    }

    // Each tool names its icon and the action that opens it.
    store::Community owner = member;
    // An owner with a photo, the editor and a role to pick, so that every entry looked up below is
    // in the menu.
    owner.owner = true;
    owner.roles = {offered};
    using sidebar::Action;
    std::map<QString, std::pair<QString, int>> found;
    for (const auto &e : sidebar::community_menu(owner, false, true, true))
        found[e.id] = {e.icon, e.action};
    for (const auto &[id, icon, action] : std::vector<std::tuple<QString, QString, Action>>{
             {"community-new-channel", "plus", Action::NewChannel},
             {"community-new-category", "folder-plus", Action::NewCategory},
             {"community-photo-remove", "image-off", Action::RemoveCommunityPhoto},
             {"community-rules", "scroll-text", Action::EditRules},
             {"community-automod", "shield", Action::EditAutomod},
             {"community-banned", "ban", Action::ShowSpaceBanned},
             {"community-audit", "logs", Action::ShowAudit},
             {"community-my-roles", "users", Action::PickRoles},
             {"community-delete", "trash", Action::AskDeleteCommunity},
         }) {
        // Checked before the lookup, because operator[] on a missing id would insert an empty pair
        // and hide that the entry is absent.
        ASSERT_TRUE(found.contains(id)) << id.toStdString();
        EXPECT_EQ(found[id], std::pair(icon, int(action))) << id.toStdString();
    }

    // The notification submenu: ticks, the icon, and what each entry sends.
    struct Case {
        // No level set counts as hearing everything: the first case has none and expects the tick
        // on "notify-all".
        std::optional<QString> level;
        bool muted;
        const char *icon;
        const char *ticked;
    };
    for (const Case &c :
         {Case{std::nullopt, false, "bell", "notify-all"}, Case{"mentions", false, "bell", "notify-mentions"},
          Case{"none", false, "bell-off", "notify-none"}, Case{"all", true, "bell-off", "notify-all"}}) {
        store::Community community = member;
        community.notify = c.level;
        community.is_muted = c.muted;
        // Copies the entry out, since the menu is a temporary and a reference into it would dangle
        // after this line.
        const Entry hearing = sidebar::community_menu(community, false).front();
        EXPECT_EQ(hearing.icon, c.icon);
        std::vector<QString> ticked;
        for (const auto &e : hearing.entries)
            if (e.checked)
                ticked.push_back(e.id);
        std::vector<QString> expected{c.ticked};
        if (c.muted)
            expected.push_back("notify-muted");
        // The order matters too: the level's tick comes before the mute's. A muted community keeps
        // its level ticked, so "all" with mute gives two ticks and the crossed-out bell.
        EXPECT_EQ(ticked, expected) << c.icon;
        const auto muted = std::find_if(hearing.entries.begin(), hearing.entries.end(),
                                        [](const Entry &e) { return e.id == "notify-muted"; });
        ASSERT_NE(muted, hearing.entries.end());
        // The entry carries the value to set, not the present one: in a muted community it sends
        // false.
        EXPECT_EQ(muted->args.value("value").toBool(), !c.muted) << "a click asks for the opposite";
    }
}

// One walk through the demo community, where each step starts from the state the last one left:
// 416 stays folded and 413 open while the keyboard is tried, and the community is left only at the
// end.
TEST(CommunityScenario, DemoSectionsFoldingAChannelAndTheMenu) {
    // Declared before the window that is built with it, so it is destroyed after the window.
    ShellContext context;
    testing::DemoWindow shown(false, context);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    store::Store &store = shown.store();
    auto &side = sidebar::Sidebar::of(shell);

    shell.open_community(401);
    // The rows come some time after the call, so the test waits for one channel and one category
    // before it looks at anything else.
    ASSERT_TRUE(testing::until([&] { return h.find("section-413") && h.find("category-416"); }));
    EXPECT_NE(h.find("community-menu"), nullptr);
    // Seen here first, so that its absence after the fold below is the fold's doing.
    EXPECT_NE(h.find("section-417"), nullptr);
    h.screenshot("sidebar-community-sections");

    // A folded category shows only its row.
    ASSERT_TRUE(h.click("category-416"));
    ASSERT_TRUE(testing::until([&] { return h.find("section-417") == nullptr; }));
    EXPECT_TRUE(side.collapsed.contains(416));
    EXPECT_EQ(h.find("category-416")->property("label").toString(), "Голосовые каналы, свёрнута");

    // A text channel opens in the chat column.
    ASSERT_TRUE(h.click("section-413"));
    EXPECT_EQ(shell.conversation(), 413);
    // The shell's conversation has changed as soon as the click returns, but the row's own
    // property may follow later, hence the wait.
    ASSERT_TRUE(testing::until([&] { return h.find("section-413")->property("open").toBool(); }));

    // The keyboard: Tab from the menu button comes into the list on the open channel, Down walks on and
    // Enter opens the channel there; Tab goes on out of the list.
    h.find("community-menu")->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(h.press("tab"));
    EXPECT_EQ(h.window().activeFocusItem(), h.find("section-413"));
    QString next;
    // Down may stop on a category's row, which Enter would fold instead of opening, so it is
    // pressed until a channel has the focus. Four presses are the limit, so a stuck focus fails
    // the check below instead of looping for ever.
    for (int i = 0; i < 4 && !next.startsWith("section-"); ++i) {
        ASSERT_TRUE(h.press("down"));
        next = h.window().activeFocusItem() ? h.window().activeFocusItem()->objectName() : QString();
    }
    // Landing on 413 again would prove nothing, as that channel is already open before Enter is
    // pressed.
    ASSERT_TRUE(next.startsWith("section-") && next != "section-413") << next.toStdString();
    h.park_pointer();
    h.screenshot("sidebar-community-keyboard");
    ASSERT_TRUE(h.press("enter"));
    EXPECT_TRUE(testing::until([&] { return h.find(next)->property("open").toBool(); }))
        << next.toStdString();
    // One Tab leaves the list from whichever row has the focus, so the rows together are a single
    // tab stop. No focused item at all is accepted as well.
    ASSERT_TRUE(h.press("tab"));
    EXPECT_FALSE(h.window().activeFocusItem() &&
                 h.window().activeFocusItem()->objectName().startsWith("section-"));

    // The menu: a member's entries; leaving asks first, and its cancel leaves everything as it was.
    ASSERT_TRUE(h.click("community-menu"));
    ASSERT_TRUE(testing::until([&] { return h.find("community-leave") != nullptr; }));
    EXPECT_EQ(h.find("community-delete"), nullptr) << "only the owner deletes";
    h.screenshot("sidebar-community-menu");
    ASSERT_TRUE(h.click("community-leave"));
    ASSERT_TRUE(testing::until([&] { return h.find("confirm-action") != nullptr; }));
    h.screenshot("sidebar-community-leave");
    ASSERT_TRUE(h.click("confirm-cancel"));
    // Waits until the dialog is gone; otherwise the later wait for "confirm-action" could find
    // this one instead of the next.
    ASSERT_TRUE(testing::until([&] { return h.find("confirm-action") == nullptr; }));
    EXPECT_TRUE(shell.open().is_community(401));

    // A notification level applies at once.
    side.chosen(sidebar::Action::NotifyLevel, {{"value", "mentions"}});
    ASSERT_TRUE(store.community);
    EXPECT_EQ(store.community->notify, "mentions");
    testing::settle();

    // Leaving for good goes home.
    side.chosen(sidebar::Action::AskLeaveCommunity, {{"community", 401}});
    ASSERT_TRUE(testing::until([&] { return h.find("confirm-action") != nullptr; }));
    ASSERT_TRUE(h.click("confirm-action"));
    ASSERT_TRUE(testing::until([&] { return shell.open().kind == Place::Kind::Nothing; }));
}

// A channel read to its newest message loses its mention count, and the rail's badge goes with it,
// although the server pushes nothing for a channel's read mark.
TEST(CommunityScenario, ReadingAChannelClearsItsMentionAndTheRailsBadge) {
    testing::DemoWindow shown(false);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    // A badge may be gone from the tree or stay there hidden; both count as not visible.
    auto visible = [&](const char *id) {
        QQuickItem *item = h.find(id);
        return item != nullptr && item->isVisible();
    };
    // The rail's badge must show before the community is opened, or its disappearance at the end
    // would mean nothing.
    ASSERT_TRUE(testing::until([&] { return visible("space-401-badge"); }));
    shell.open_community(401);
    ASSERT_TRUE(testing::until([&] { return visible("section-413-mentions"); }));
    EXPECT_EQ(h.find("section-413")->property("mentions").toString(), "@1");
    h.screenshot("community-mention-unread");

    ASSERT_TRUE(h.click("section-413"));
    // Waits until the store's history belongs to this channel, so that the jump to the end is made
    // in it and not in whatever was loaded before.
    ASSERT_TRUE(testing::until([&] { return shown.store().lists.history_chat == 413; }));
    shown.store().go_to_end();
    // Both are waited for together, so the order in which the row's count and the rail's badge
    // clear does not matter.
    ASSERT_TRUE(
        testing::until([&] { return !visible("section-413-mentions") && !visible("space-401-badge"); }));
    h.screenshot("community-mention-read");
}

using testing::English;

// The club's referees' channel is closed to its members and its duel channel is taken: a click on either
// says why in a note and enters no room.
TEST(CommunityScenario, VoiceChannelsRefuseWithoutTheRightAndWhenFull) {
    // Two passes, Russian in the light theme and English in the dark one, each with a window of
    // its own.
    for (const bool english : {false, true}) {
        // Filled only in the English pass. Being declared before the window, it exists when the
        // window is built and is destroyed after it.
        std::optional<English> language;
        if (english)
            language.emplace();
        const bool light = !english;
        const QString tail = english ? "-en-dark" : "-ru-light";
        testing::DemoWindow shown(light);
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        auto &toasts = *ui::RootItem::of(shown.window.window())->toasts();
        // Looks through all the notes on show, not just the newest. The Russian text serves as the
        // key and is translated before comparing, so the same call works in both passes.
        auto noted = [&](const char *text) {
            return testing::until([&] {
                for (int i = 0; i < toasts.count(); ++i)
                    if (toasts.text(i) == store::text::tr(text))
                        return true;
                return false;
            });
        };
        shell.open_community(401);
        ASSERT_TRUE(testing::until([&] { return h.find("section-412") && h.find("section-419"); }));
        // Two people with a limit of two: the full room that the second refusal below relies on.
        EXPECT_EQ(h.find("section-419")->property("occupancy").toString(), "2/2");

        ASSERT_TRUE(h.click("section-412"));
        EXPECT_TRUE(noted("Нет права входить в этот канал"));
        // Read after the note has appeared, when the click has been handled; checked earlier, it
        // could pass merely because nothing had happened yet.
        EXPECT_FALSE(call::Live::of(shell).voice) << "no room without the right";
        h.park_pointer();
        h.screenshot("sidebar-voice-no-right" + tail);

        // The channel's own line, above the two people under it.
        QQuickItem *duel = h.find("section-419");
        // The row's item also holds the people in the room, so a click at half its height could
        // land on one of them. This one goes 16 units below its top, at half its width.
        QTest::mouseClick(&h.window(), Qt::LeftButton, {},
                          duel->mapToScene({duel->width() / 2, 16}).toPoint());
        EXPECT_TRUE(noted("Канал заполнен"));
        EXPECT_FALSE(call::Live::of(shell).voice) << "no room in a full channel";
        h.park_pointer();
        h.screenshot("sidebar-voice-full" + tail);
    }
    // The last pass ran in the dark theme, and the theme is one instance shared by the process, so
    // light is set again for the tests that follow.
    ui::Theme::instance().set_light(true);
}

TEST(CommunityScenario, DemoLooksInBothThemesAndLanguages) {
    for (const bool english : {false, true}) {
        std::optional<English> language;
        if (english)
            language.emplace();
        // Russian goes with dark and English with light, the opposite of the voice test above, so
        // the two tests together cover all four pairs.
        const bool light = english;
        ShellContext context;
        testing::DemoWindow shown(light, context);
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        shell.open_community(402);
        // Waits for a channel and the menu button, so the picture shows the loaded community and
        // not an empty sidebar. Apart from that the looks are only captured, not compared here.
        ASSERT_TRUE(testing::until([&] { return h.find("section-421") && h.find("community-menu"); }));
        h.screenshot(QString("sidebar-community") + (english ? "-en-light" : "-ru-dark"));
    }
    ui::Theme::instance().set_light(true);
}

} // namespace
} // namespace wemb::shell
