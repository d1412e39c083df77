// What a member may do with a community's roles: the rights the role editor lays out, who may manage
// roles and change which of them and which rights, and the order a move of one role sends.
#pragma once

#include "model/rows.hpp"
#include "proto/rules/space_rights.hpp"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::roles {

using store::SpacePermissions;

inline constexpr SpacePermissions kInvitePeople = wemb_proto::rules::rights::kInvitePeople;
inline constexpr SpacePermissions kManageRoles = wemb_proto::rules::rights::kManageRoles;
inline constexpr SpacePermissions kEditCommunity = wemb_proto::rules::rights::kEditCommunity;
inline constexpr SpacePermissions kAdministrator = wemb_proto::rules::rights::kAdministrator;
// Either of these lets a member manage roles.
inline constexpr SpacePermissions kManagesRoles = kManageRoles | kAdministrator;

struct Right {
    SpacePermissions bit = 0;
    // The label, untranslated.
    const char *label = "";
};
struct RightGroup {
    const char *label = "";
    std::vector<Right> rights;
};
// The four groups of rights, in the order the editors show them; the administrator right is not among
// them.
const std::array<RightGroup, 4> &right_groups();

// Whether a test of `bit` on the low 32 bits of `mask` passes; the administrator right passes every one.
bool holds(SpacePermissions mask, SpacePermissions bit);
// The owner, or a member holding the right to manage roles or the administrator right.
bool may_manage(const store::Community &community);
// Whether the member may change `role` (none: a new one): a new role always; otherwise only one who may
// manage roles, and then «@все» and every role strictly below their top position.
bool editable(const store::Community &community, const std::optional<store::CommunityRole> &role);
// Whether the switch of `bit` may be changed: the role is editable, no save runs, and the member owns
// the community, is an administrator or holds that very right.
bool switchable(const store::Community &community, bool editable, bool busy, SpacePermissions bit);
// A row without arrows: every one for a member who may not manage roles, else one at or above the top
// position; «@все» is never moved.
bool locked(const store::Community &community, const store::CommunityRole &role);
// Whether "Новая роль" is offered: the member may manage roles and stands above position 1.
bool may_create(const store::Community &community);
// The complete order of roles (highest first, «@все» not among them) after moving `role` one place, or
// none when that move is not allowed: at an end of the list, for a locked role, or up past a role at
// or above the member's top position.
std::optional<std::vector<std::int64_t>> moved(const store::Community &community, std::int64_t role, bool up);
// A role's name once trimmed: 1 to 64 characters; «@все» needs none.
bool name_valid(const QString &trimmed, bool everyone);

// The values of a role as the editor holds them.
struct RoleValues {
    QString name;
    std::optional<std::int64_t> color;
    SpacePermissions rights = 0;
    bool hoist = false;
    bool mentionable = false;
};
// Whether saving would change anything: for a new role (no `saved`) anything entered; for an existing
// one any value differing from the saved one, names compared trimmed.
bool changed(const RoleValues &now, const std::optional<store::CommunityRole> &saved);

} // namespace wemb::shell::roles
