// The rules of who may change which role and which right, and the orders that moving a role sends.
#include "shell/communities/role_rights.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace wemb::shell::roles {
namespace {

using store::Community;
using store::CommunityRole;

CommunityRole role(std::int64_t id, std::int32_t position, SpacePermissions rights = 0) {
    CommunityRole r;
    r.id = id;
    r.name = QStringLiteral("r%1").arg(id);
    r.position = position;
    r.permissions = rights;
    return r;
}

// Roles at positions 4, 3, 2 and 1 (ids 14 .. 11), «@все» with the community's id 10.
Community community(bool owner, SpacePermissions rights, std::vector<std::int64_t> mine) {
    Community c;
    c.id = 10;
    c.owner = owner;
    c.rights = rights;
    c.my_roles = std::move(mine);
    c.roles = {role(14, 4), role(13, 3), role(12, 2), role(11, 1)};
    c.everyone = role(10, 0);
    return c;
}

TEST(CommunityRights, TheGroupsHoldEachShownRightOnceAndNoOther) {
    std::set<SpacePermissions> bits;
    std::size_t count = 0;
    for (const auto &group : right_groups())
        for (const auto &right : group.rights) {
            bits.insert(right.bit);
            ++count;
        }
    EXPECT_EQ(count, bits.size());
    EXPECT_EQ(bits, (std::set<SpacePermissions>{0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200,
                                                0x400, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000}));
    EXPECT_STREQ(right_groups()[0].label, "Основные");
    EXPECT_EQ(right_groups()[3].rights[3].bit, kManageRoles);
}

TEST(CommunityRights, WhoMayChangeWhichRoleAndRight) {
    struct Case {
        const char *who;
        bool owner;
        SpacePermissions rights;
        std::vector<std::int64_t> mine;
        // Editable roles among 14 .. 11 and «@все».
        std::set<std::int64_t> editable;
        bool may_create;
        // Switchable among: kick (0x40), manage roles, administrator.
        bool kick, manage, admin;
    };
    const Case cases[] = {
        {"owner", true, 0, {}, {14, 13, 12, 11, 10}, true, true, true, true},
        {"manager at 3", false, kManageRoles, {13, 11}, {12, 11, 10}, true, false, true, false},
        {"administrator at 2", false, kAdministrator, {12}, {11, 10}, true, true, true, true},
        {"manager at 1", false, kManageRoles, {11}, {10}, false, false, true, false},
        {"manager without a role", false, kManageRoles, {}, {10}, false, false, true, false},
        {"plain member at 4", false, 0x40, {14}, {}, false, true, false, false},
        // A right above the low 32 bits does not count.
        {"high bit only", false, SpacePermissions(kManageRoles) << 32, {14}, {}, false, false, false, false},
    };
    for (const auto &c : cases) {
        const Community com = community(c.owner, c.rights, c.mine);
        std::set<std::int64_t> got;
        for (const auto &r : com.roles)
            if (editable(com, r))
                got.insert(r.id);
        if (editable(com, com.everyone))
            got.insert(10);
        EXPECT_EQ(got, c.editable) << c.who;
        EXPECT_TRUE(editable(com, std::nullopt)) << c.who << ": a new role";
        EXPECT_EQ(may_create(com), c.may_create) << c.who;
        EXPECT_EQ(switchable(com, true, false, 0x40), c.kick) << c.who;
        EXPECT_EQ(switchable(com, true, false, kManageRoles), c.manage) << c.who;
        EXPECT_EQ(switchable(com, true, false, kAdministrator), c.admin) << c.who;
        EXPECT_FALSE(switchable(com, true, true, 0x40)) << c.who << ": busy";
        EXPECT_FALSE(switchable(com, false, false, 0x40)) << c.who << ": read-only";
    }
}

TEST(CommunityRights, MovesOnlyBelowTheTopPositionAndSendTheWholeOrder) {
    using Ids = std::vector<std::int64_t>;
    struct Case {
        const char *who;
        bool owner;
        SpacePermissions rights;
        Ids mine;
        std::int64_t role;
        bool up;
        std::optional<Ids> order;
    };
    const Case cases[] = {
        {"owner moves the highest down", true, 0, {}, 14, false, Ids{13, 14, 12, 11}},
        {"owner: the highest has no way up", true, 0, {}, 14, true, std::nullopt},
        {"owner: the lowest has no way down", true, 0, {}, 11, false, std::nullopt},
        {"owner moves the lowest up", true, 0, {}, 11, true, Ids{14, 13, 11, 12}},
        {"manager at 4 moves 3 down", false, kManageRoles, {14}, 13, false, Ids{14, 12, 13, 11}},
        {"manager at 4: 3 may not pass 4", false, kManageRoles, {14}, 13, true, std::nullopt},
        {"manager at 4: 4 itself is locked", false, kManageRoles, {14}, 14, false, std::nullopt},
        {"manager at 3 moves 2 down", false, kManageRoles, {13}, 12, false, Ids{14, 13, 11, 12}},
        {"member without the right", false, 0x40, {14}, 12, false, std::nullopt},
        {"«@все» never moves", true, 0, {}, 10, true, std::nullopt},
        {"an unknown role", true, 0, {}, 99, true, std::nullopt},
    };
    for (const auto &c : cases) {
        const Community com = community(c.owner, c.rights, c.mine);
        EXPECT_EQ(moved(com, c.role, c.up), c.order) << c.who;
    }
    const Community manager = community(false, kManageRoles, {13});
    EXPECT_TRUE(locked(manager, manager.roles[0]));
    EXPECT_TRUE(locked(manager, manager.roles[1]));
    EXPECT_FALSE(locked(manager, manager.roles[2]));
    EXPECT_TRUE(locked(manager, *manager.everyone));
}

TEST(CommunityRights, NamesAndChanges) {
    struct Name {
        QString text;
        bool everyone;
        bool valid;
    };
    const Name names[] = {
        {QString(), false, false},
        {QString(64, QChar(0x0416)), false, true},
        {QString(65, QChar(0x0416)), false, false},
        {QString::fromUcs4(U"\U0001F600"), false, true},
        {QString(), true, true},
    };
    for (const auto &n : names)
        EXPECT_EQ(name_valid(n.text, n.everyone), n.valid) << n.text.size();

    EXPECT_FALSE(changed({QStringLiteral("  "), {}, 0, false, false}, std::nullopt));
    EXPECT_TRUE(changed({QStringLiteral("a"), {}, 0, false, false}, std::nullopt));
    EXPECT_TRUE(changed({QString(), 0, 0, false, false}, std::nullopt)) << "a colour alone";
    EXPECT_TRUE(changed({QString(), {}, 0x1, false, false}, std::nullopt));
    CommunityRole saved = role(12, 2, 0x800 | 0x1);
    saved.name = QStringLiteral("Модераторы");
    saved.color = 3;
    const RoleValues same{QStringLiteral("  Модераторы "), 3, 0x801, false, false};
    EXPECT_FALSE(changed(same, saved));
    for (auto change : std::vector<RoleValues>{
             {QStringLiteral("Модер"), 3, 0x801, false, false},
             {QStringLiteral("Модераторы"), std::nullopt, 0x801, false, false},
             {QStringLiteral("Модераторы"), 4, 0x801, false, false},
             {QStringLiteral("Модераторы"), 3, 0x1, false, false},
             {QStringLiteral("Модераторы"), 3, 0x801, true, false},
             {QStringLiteral("Модераторы"), 3, 0x801, false, true},
         })
        EXPECT_TRUE(changed(change, saved));
    EXPECT_TRUE(holds(kAdministrator, 0x40));
    EXPECT_FALSE(holds(0x20, 0x40));
    EXPECT_EQ(community(true, 0, {}).my_top(), std::numeric_limits<std::int32_t>::max());
}

} // namespace
} // namespace wemb::shell::roles
