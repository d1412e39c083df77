/*
 * Turns rights masks, preset values and member lists into the texts, checks and lists that group
 * administration works with. viewer_of condenses the store's row into a Viewer, and the permission
 * rules then judge from that and, where one is passed, the member. Ownership stands in for the
 * mask's bits in these rules, so an owner with a mask of 0 still passes the bit tests. No state is
 * kept between calls.
 */
#include "shell/groups/admin/rights.hpp"

#include "model/store_text.hpp"

#include <algorithm>
#include <limits>

namespace wemb::shell::group_admin {

std::int32_t with_bit(std::int32_t mask, std::int32_t bit, bool on) {
    return on ? (mask | bit) : (mask & ~bit);
}

namespace {

template <std::size_t N>
const Preset *preset_of(const std::array<Preset, N> &presets, std::uint32_t seconds) {
    // Zero means off and must find nothing, although both tables hold an entry for it with an
    // empty span.
    for (const auto &p : presets)
        if (p.seconds == seconds && seconds != 0)
            return &p;
    return nullptr;
}

} // namespace

QString slow_note(std::uint32_t seconds) {
    if (const Preset *p = preset_of(SLOW_MODES, seconds))
        return store::text::fill(
            "Каждый участник может отправить одно сообщение раз в {span}. Администраторов это не касается.",
            {{"span", store::text::tr(p->span).toStdString()}});
    return store::text::tr("Участники пишут без ограничений по времени.");
}

QString timer_note(std::uint32_t seconds) {
    if (const Preset *p = preset_of(TIMERS, seconds))
        return store::text::fill("Новые сообщения удалятся у всех участников через {span} после отправки. "
                                 "Уже отправленные останутся.",
                                 {{"span", store::text::tr(p->span).toStdString()}});
    return store::text::tr("Сообщения остаются в группе, пока их не удалят.");
}

Viewer viewer_of(const store::Chat *row, std::optional<std::int64_t> me) {
    Viewer v;
    v.my_id = me.value_or(0);
    if (row == nullptr)
        return v;
    // Checked before the cast, which would otherwise keep only the low 32 bits and could produce
    // rights nobody granted; out of range leaves 0.
    if (row->rights >= std::numeric_limits<std::int32_t>::min() &&
        row->rights <= std::numeric_limits<std::int32_t>::max())
        v.my_rights = std::int32_t(row->rights);
    v.is_owner = row->is_owner;
    return v;
}

bool may_change(const Viewer &v) {
    return v.is_owner || (v.my_rights & kEditProfile) != 0;
}

bool may_moderate(const Viewer &v) {
    return v.is_owner || (v.my_rights & kBanUsers) != 0;
}

bool may_add_admins(const Viewer &v) {
    return v.is_owner || (v.my_rights & kAddAdmins) != 0;
}

std::int32_t starting_rights(const Viewer &v, const v1::Member &member) {
    if (member.role() == "admin")
        return member.admin_rights();
    // An appointing admin passes on only bits they hold: 196 (128 + 64 + 4) & 124 gives 68, so the
    // right to appoint admins is dropped.
    return v.is_owner ? kNewAdminRights : (v.my_rights & kNewAdminRights);
}

std::int32_t grantable(const Viewer &v) {
    return v.is_owner ? 255 : (v.my_rights & 255);
}

bool may_edit(const Viewer &v, const v1::Member &member) {
    // An admin needs both the appointing right and to have appointed this member; nobody edits
    // their own entry, not even the owner.
    return member.role() == "admin" && member.id() != v.my_id &&
           (v.is_owner || ((v.my_rights & kAddAdmins) != 0 && member.appointed_by_me()));
}

std::vector<v1::Member> admins_of(std::vector<v1::Member> people) {
    std::erase_if(people, [](const v1::Member &m) { return m.role() == "member"; });
    auto key = [](const v1::Member &m) {
        // False sorts before true, so the owner leads whatever the name; the rest compare by UTF-8
        // bytes, not by locale.
        return std::pair{m.role() != "owner", QString::fromStdString(m.name()).toLower().toUtf8()};
    };
    std::stable_sort(people.begin(), people.end(),
                     [&](const v1::Member &a, const v1::Member &b) { return key(a) < key(b); });
    return people;
}

std::vector<v1::Member> candidates_of(const std::vector<v1::Member> &people, std::int64_t me) {
    std::vector<v1::Member> out;
    for (const auto &m : people)
        if (m.role() == "member" && m.id() != me)
            out.push_back(m);
    return out;
}

} // namespace wemb::shell::group_admin
