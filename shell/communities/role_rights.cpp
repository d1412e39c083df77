#include "shell/communities/role_rights.hpp"

#include "shell/newchat/newchat.hpp"

#include <algorithm>

namespace wemb::shell::roles {

namespace rights = wemb_proto::rules::rights;

const std::array<RightGroup, 4> &right_groups() {
    static const std::array<RightGroup, 4> groups{{
        {"Основные", {{rights::kViewChannels, "Видеть каналы"}, {kInvitePeople, "Приглашать"}}},
        {"Сообщения",
         {{rights::kSendMessages, "Отправлять сообщения"},
          {rights::kAttachFiles, "Прикреплять файлы и медиа"},
          {rights::kAddReactions, "Ставить реакции"},
          {rights::kPinMessages, "Закреплять сообщения"},
          {rights::kMentionEveryone, "Упоминать @все и любые роли"},
          {rights::kLaunchApps, "Запускать приложения"}}},
        {"Голос",
         {{rights::kJoinVoice, "Входить в голосовые каналы"},
          {rights::kSpeak, "Говорить"},
          {rights::kCameraAndScreen, "Включать камеру и показывать экран"}}},
        {"Управление",
         {{rights::kManageChannels, "Управлять каналами"},
          {rights::kManageMessages, "Управлять сообщениями"},
          {rights::kKickBanTimeOut, "Исключать, блокировать, тайм-аут"},
          {kManageRoles, "Управлять ролями"},
          {rights::kManageVoice, "Управлять голосом"},
          {kEditCommunity, "Изменять сообщество"}}},
    }};
    return groups;
}

bool holds(SpacePermissions mask, SpacePermissions bit) {
    const SpacePermissions low = mask & 0xFFFFFFFFu;
    return (low & kAdministrator) != 0 || (low & bit) == bit;
}

bool may_manage(const store::Community &community) {
    return community.owner || (community.rights & 0xFFFFFFFFu & kManagesRoles) != 0;
}

namespace {

bool is_everyone(const store::Community &community, const store::CommunityRole &role) {
    return role.id == community.id;
}

} // namespace

bool editable(const store::Community &community, const std::optional<store::CommunityRole> &role) {
    if (!role)
        return true;
    if (!may_manage(community))
        return false;
    return is_everyone(community, *role) || role->position < community.my_top();
}

bool switchable(const store::Community &community, bool editable, bool busy, SpacePermissions bit) {
    return editable && !busy && (community.owner || holds(community.rights, bit));
}

bool locked(const store::Community &community, const store::CommunityRole &role) {
    if (is_everyone(community, role) || !may_manage(community))
        return true;
    return role.position >= community.my_top();
}

bool may_create(const store::Community &community) {
    return may_manage(community) && community.my_top() > 1;
}

std::optional<std::vector<std::int64_t>> moved(const store::Community &community, std::int64_t role,
                                               bool up) {
    const auto &list = community.roles;
    const auto at = std::find_if(list.begin(), list.end(), [&](const auto &r) { return r.id == role; });
    if (at == list.end() || locked(community, *at))
        return std::nullopt;
    const auto i = std::size_t(at - list.begin());
    if (up ? i == 0 : i + 1 == list.size())
        return std::nullopt;
    const std::size_t j = up ? i - 1 : i + 1;
    // A role never passes one at or above the member's own top position.
    if (up && locked(community, list[j]))
        return std::nullopt;
    std::vector<std::int64_t> ids;
    for (const auto &r : list)
        ids.push_back(r.id);
    std::swap(ids[i], ids[j]);
    return ids;
}

bool name_valid(const QString &trimmed, bool everyone) {
    if (everyone)
        return true;
    const auto n = new_chat::scalars(trimmed);
    return n >= 1 && n <= 64;
}

bool changed(const RoleValues &now, const std::optional<store::CommunityRole> &saved) {
    const QString name = now.name.trimmed();
    if (!saved)
        return !name.isEmpty() || now.color || now.hoist || now.mentionable || now.rights != 0;
    return name != saved->name.trimmed() || now.color != saved->color || now.hoist != saved->hoist ||
           now.mentionable != saved->mentionable || now.rights != saved->permissions;
}

} // namespace wemb::shell::roles
