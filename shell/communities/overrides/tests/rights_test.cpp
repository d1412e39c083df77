// The rules of section overrides as tables: the rights a section offers, the three-way choice, who may
// change what, the source section, the list a save sends, and the targets listed with their summaries.
#include "model/store_ops.hpp"
#include "shell/communities/overrides/rights.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb::shell::permissions {
namespace {

using store::Override;
using store::SectionKind;

store::Section section(std::int64_t id, SectionKind kind, std::optional<std::int64_t> category, bool synced,
                       std::vector<Override> overrides = {}) {
    store::Section s;
    s.id = id;
    s.kind = kind;
    s.name = QStringLiteral("s%1").arg(id);
    s.category = category;
    s.synced = synced;
    s.overrides = std::move(overrides);
    return s;
}

store::CommunityRole role(std::int64_t id, const char *name, std::int32_t position) {
    store::CommunityRole r;
    r.id = id;
    r.name = QString::fromUtf8(name);
    r.position = position;
    return r;
}

// A community 7 with two roles, a category 10 with its overrides, a channel 11 that follows it, a channel
// 12 that does not, and a channel 13 that follows a text channel (so it keeps its own).
store::Community community() {
    store::Community c;
    c.id = 7;
    c.owner = true;
    c.roles = {role(71, "Модераторы", 2), role(72, "Капитаны", 1)};
    c.sections = {section(10, SectionKind::Category, std::nullopt, false, {{"role", 72, 0x1, 0}}),
                  section(11, SectionKind::Text, 10, true, {{"member", 5, 0x8, 0}}),
                  section(12, SectionKind::Voice, 10, false), section(13, SectionKind::Text, 12, true)};
    return c;
}

std::vector<SpacePermissions> bits(const std::vector<roles::RightGroup> &groups) {
    std::vector<SpacePermissions> out;
    for (const auto &g : groups)
        for (const auto &r : g.rights)
            out.push_back(r.bit);
    return out;
}

TEST(OverrideRights, ASectionOffersItsKindsRightsWithTheSectionLabels) {
    const auto text = rights(voice_rights(SectionKind::Text));
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(bits(text),
              (std::vector<SpacePermissions>{0x200, 0x1, 0x2, 0x400, 0x8, 0x2000, 0x20000, 0x10, 0x20}));
    EXPECT_STREQ(text[0].rights[0].label, "Видеть канал");
    EXPECT_STREQ(text[2].rights[0].label, "Управлять каналом");
    EXPECT_EQ(bits(rights(voice_rights(SectionKind::Feed))), bits(text));
    for (const auto kind : {SectionKind::Voice, SectionKind::Category}) {
        const auto voice = rights(voice_rights(kind));
        ASSERT_EQ(voice.size(), 4u);
        EXPECT_STREQ(voice[2].label, "Голос");
        EXPECT_EQ(bits(voice), (std::vector<SpacePermissions>{0x200, 0x1, 0x2, 0x400, 0x8, 0x2000, 0x20000,
                                                              0x4000, 0x8000, 0x10000, 0x10, 0x20, 0x100}));
    }
}

TEST(OverrideRights, TheThreeWayChoiceKeepsEveryOtherBit) {
    struct Case {
        Masks masks;
        SpacePermissions bit;
        int state;
    };
    const Case states[] = {
        {{0, 0}, 0x1, 0},      {{0x1, 0}, 0x1, 1},   {{0, 0x1}, 0x1, -1},
        {{0x1, 0x1}, 0x1, -1}, {{0x2, 0x4}, 0x1, 0},
    };
    for (const auto &c : states)
        EXPECT_EQ(state(c.masks, c.bit), c.state) << c.masks.allow << "/" << c.masks.deny;

    // Bits no row shows (0x800, 0x80000) go through every choice untouched.
    const Masks start{0x800 | 0x1, 0x80000};
    EXPECT_EQ(chosen(start, 0x1, -1), (Masks{0x800, 0x80000 | 0x1}));
    EXPECT_EQ(chosen(start, 0x1, 0), (Masks{0x800, 0x80000}));
    EXPECT_EQ(chosen(start, 0x8, 1), (Masks{0x800 | 0x1 | 0x8, 0x80000}));
    EXPECT_EQ(chosen(chosen(start, 0x8, 1), 0x8, 0), start) << "changed back, nothing changed";
}

TEST(OverrideRights, OnlyManagersChangeAndOnlyTheRightsTheyHold) {
    struct Case {
        const char *name;
        bool owner;
        SpacePermissions rights;
        Masks now;
        bool may;
    };
    const Masks saved{0x1, 0};
    const Case cases[] = {
        {"the owner, any right", true, 0, {0x1, 0x100}, true},
        {"an administrator", false, 0x40000000, {0x1, 0x20000}, true},
        {"a manager holding the right", false, 0x10 | 0x80 | 0x8, {0x1 | 0x8, 0}, true},
        {"a manager without the right", false, 0x10 | 0x80, {0x1 | 0x8, 0}, false},
        {"a manager taking back a right they lack", false, 0x10 | 0x80, {0, 0}, false},
        {"channels without roles", false, 0x10 | 0x8, {0x1 | 0x8, 0}, false},
        {"roles without channels", false, 0x80 | 0x8, {0x1 | 0x8, 0}, false},
        {"a manager changing nothing", false, 0x10 | 0x80, saved, true},
    };
    for (const auto &c : cases) {
        store::Community m = community();
        m.owner = c.owner;
        m.rights = c.rights;
        EXPECT_EQ(may_change(m, saved, c.now), c.may) << c.name;
    }
}

TEST(OverrideRights, ASavedListReplacesTheTargetAtTheEnd) {
    const auto c = community();
    // A channel that follows its category shows and saves from the category; one following a text
    // channel, or not following, keeps its own.
    EXPECT_EQ(source(c, *c.section(11)).id, 10);
    EXPECT_EQ(source(c, *c.section(12)).id, 12);
    EXPECT_EQ(source(c, *c.section(13)).id, 13);
    EXPECT_EQ(source(c, *c.section(10)).id, 10);

    const auto member = [](std::int64_t id, SpacePermissions allow, SpacePermissions deny) {
        return Override{"member", id, allow, deny};
    };
    const auto gone_role = Override{"role", 99, 0, 0x2};
    const auto list = store::Section{.overrides = {member(5, 0x8, 0), gone_role, member(6, 0, 0x1)}};
    struct Case {
        const char *name;
        QString kind;
        std::int64_t id;
        Masks masks;
        std::vector<Override> sent;
    };
    const Case cases[] = {
        {"an edited member moves last",
         "member",
         5,
         {0x8, 0x1},
         {gone_role, member(6, 0, 0x1), member(5, 0x8, 0x1)}},
        {"all as in the community leaves it out", "member", 5, {}, {gone_role, member(6, 0, 0x1)}},
        {"a new target comes last",
         "role",
         71,
         {0, 0x400},
         {member(5, 0x8, 0), gone_role, member(6, 0, 0x1), {"role", 71, 0, 0x400}}},
        {"a new target left as it was adds nothing", "role", 71, {}, list.overrides},
        {"a kind is part of the target", "role", 5, {}, list.overrides},
    };
    for (const auto &c : cases)
        EXPECT_EQ(saved_list(list, c.kind, c.id, c.masks), c.sent) << c.name;
}

TEST(OverrideRights, TargetsAreListedInOrderWithTheirSummaries) {
    auto c = community();
    auto &own = *c.section(12);
    own.overrides = {{"member", 5, 0x1 | 0x2 | 0x400, 0x8},
                     {"role", 72, 0, 0x3},
                     {"role", 72, 0x1, 0},
                     {"role", 99, 0x1, 0},
                     {"member", 6, 0, 0},
                     {"group", 71, 0x1, 0},
                     {"role", 7, 0, 0}};
    store::Members members;
    members.list = {store::Member{.id = 6, .name = QStringLiteral("Bez")}};
    const auto rows = target_rows(c, own, members);
    std::vector<QString> ids, summaries;
    for (const auto &r : rows) {
        ids.push_back(r.id);
        summaries.push_back(r.summary);
    }
    EXPECT_EQ(
        ids, (std::vector<QString>{"target-role-7", "target-role-72", "target-member-5", "target-member-6"}));
    EXPECT_EQ(summaries, (std::vector<QString>{"Как в сообществе", "Запрещено: 2",
                                               "Разрешено: 3, запрещено: 1", "Как в сообществе"}));
    EXPECT_EQ(rows[2].name, "Участник") << "a member the store does not list";
    EXPECT_EQ(rows[3].name, "Bez");
    EXPECT_EQ(rows[3].label, "Bez: Как в сообществе");
    EXPECT_EQ(rows[0].icon, "shield");
    EXPECT_EQ(rows[2].icon, "user");
    // The add menu leaves out the roles with an override.
    ASSERT_EQ(addable(c, own).size(), 1u);
    EXPECT_EQ(addable(c, own)[0].id, 71);

    // Without overrides: «@все» alone, every role to add.
    const auto bare = *c.section(13);
    ASSERT_EQ(target_rows(c, bare, std::nullopt).size(), 1u);
    EXPECT_EQ(addable(c, bare).size(), 2u);
    c.roles.clear();
    EXPECT_TRUE(addable(c, bare).empty());
}

} // namespace
} // namespace wemb::shell::permissions
