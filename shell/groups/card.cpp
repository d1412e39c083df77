#include "shell/groups/card.hpp"

#include "model/store_text.hpp"
#include "shell/ids.hpp"
#include "text/phrases.hpp"
#include "ui/palette.hpp"

#include <algorithm>

namespace wemb::shell::members {

namespace {

bool holds(const std::vector<std::int64_t> &roles, std::int64_t role) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

// The place of the highest of `held` among the community's roles (highest first); past the end for
// none.
std::size_t highest(const std::vector<store::CommunityRole> &roles, const std::vector<std::int64_t> &held) {
    for (std::size_t i = 0; i < roles.size(); ++i)
        if (holds(held, roles[i].id))
            return i;
    return roles.size();
}

bool may_moderate(const store::Member &member, const store::Community &c, bool mine) {
    const bool right = (c.rights & (kModerateRight | kAdministrator)) != 0;
    if (mine || member.is_owner || c.owner || !right)
        return c.owner && !mine && !member.is_owner;
    // Someone with the right acts only on members whose every role stands below their own highest.
    return highest(c.roles, c.my_roles) < highest(c.roles, member.roles);
}

} // namespace

QString timeout_text(const store::Member &member, std::uint32_t now) {
    if (!member.timeout_until || *member.timeout_until <= now)
        return {};
    return store::text::fill("Тайм-аут {a0}", {{"a0", text::until(*member.timeout_until,
                                                                  text::LocalTime::of(std::int64_t(now)))}});
}

CardPlan card(const store::Member &member, const CardInput &in) {
    CardPlan plan;
    plan.user = member.id;
    plan.key = view_text(member.id);
    plan.face = theme::person_index(member.id);
    plan.name = in.name ? in.name(member) : member.name;
    QStringList parts;
    if (member.username)
        parts << QLatin1Char('@') + *member.username;
    if (member.is_owner)
        parts << store::text::tr("владелец");
    plan.subtitle = parts.join(QStringLiteral(" · "));
    if (const QString t = timeout_text(member, in.now); !t.isEmpty())
        plan.timeout = store::text::fill("{timeout}: читает, но не пишет.", {{"timeout", t.toStdString()}});
    const bool mine = in.me && *in.me == member.id;
    plan.write = !mine;
    plan.writing = in.writing_to == member.id;
    const bool admin = holds(member.roles, kAdminRole);
    if (in.chat != nullptr) {
        if (admin)
            plan.roles.push_back(QVariantMap{{QStringLiteral("name"), store::text::tr("Администраторы")},
                                             {QStringLiteral("dot"), -1}});
        if (in.chat->is_group && !member.is_owner && !mine)
            // An owner removes admins and members; an admin with the ban right removes plain members only.
            plan.remove = in.chat->is_owner || ((in.chat->rights & kBanRight) != 0 && !admin);
    }
    if (in.community != nullptr) {
        for (const auto &role : in.community->roles)
            if (holds(member.roles, role.id))
                plan.roles.push_back(
                    QVariantMap{{QStringLiteral("name"), role.name},
                                {QStringLiteral("dot"),
                                 role.color ? int(std::clamp<std::int64_t>(*role.color, 0, 6)) : -1}});
        plan.moderate = may_moderate(member, *in.community, mine);
    }
    return plan;
}

} // namespace wemb::shell::members
