/*
 * Lets members switch the self-assignable roles of the open community on and off. The offer and
 * the starting choice are copied at opening, toggles change the chosen set, and saving merges that
 * set with the community as it stands then, because the store is given the whole role list.
 */
#include "shell/communities/self_roles.hpp"

#include "model/store_text.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/ids.hpp"

#include <algorithm>

namespace wemb::shell::order {

namespace {

std::set<std::int64_t> offered_ids(const store::Community &community) {
    std::set<std::int64_t> out;
    for (const auto &r : community.roles_to_take())
        out.insert(r.id);
    return out;
}

} // namespace

int dot_colour(const std::optional<std::int64_t> &color) {
    // The range is tested on the 64-bit value before narrowing, so a huge number cannot wrap into
    // 0..6.
    return color && *color >= 0 && *color <= 6 ? int(*color) : -1;
}

std::set<std::int64_t> held_choices(const store::Community &community) {
    std::set<std::int64_t> out;
    const auto offer = offered_ids(community);
    for (const auto id : community.my_roles)
        if (offer.contains(id))
            out.insert(id);
    return out;
}

// With roles 9 and 3 held, 3 and 5 offered and 5 chosen, the result is 9, 5: role 9 is kept, 3 was
// switched off, 5 is added. A chosen role withdrawn from the offer is skipped unless already held.
std::vector<std::int64_t> new_roles(const store::Community &community, const std::set<std::int64_t> &chosen) {
    const auto offer = offered_ids(community);
    std::vector<std::int64_t> out;
    for (const auto id : community.my_roles)
        if (!offer.contains(id) && std::find(out.begin(), out.end(), id) == out.end())
            out.push_back(id);
    for (const auto id : chosen)
        if (offer.contains(id))
            out.push_back(id);
    return out;
}

// initial_ copies `chosen`, so `chosen` must stay declared before it.
SelfRoles::SelfRoles(Shell &shell, const store::Community &community)
    : Form(shell), offered(community.roles_to_take()), chosen(held_choices(community)), initial_(chosen) {}

QVariantList SelfRoles::rows() const {
    QVariantList out;
    for (const auto &r : offered) {
        RoleChoice row;
        row.id = r.id;
        row.key = view_text(r.id);
        row.name = r.name;
        row.colour = dot_colour(r.color);
        row.on = chosen.contains(r.id);
        out.push_back(QVariant::fromValue(row));
    }
    return out;
}

void SelfRoles::toggle(const RoleChoice &row, bool on) {
    const qint64 id = row.id;
    if (on)
        chosen.insert(id);
    else
        chosen.erase(id);
    redraw();
}

std::optional<store::Answer<store::Ack>> SelfRoles::action() {
    store::Store &store = shell_->store();
    // Without the community the operation refuses at once.
    if (!store.community)
        return store.set_own_roles({});
    // Uses the live community, so a role granted by a manager while the picker was open is not
    // lost.
    return store.set_own_roles(new_roles(*store.community, chosen));
}

void pick_roles(Shell &shell) {
    const auto &c = shell.store().community;
    if (!c)
        return;
    group_admin::opened(shell, std::make_unique<SelfRoles>(shell, *c), QStringLiteral("SelfRoles.qml"),
                        QStringLiteral("form"), QStringLiteral("communities"));
}

} // namespace wemb::shell::order
