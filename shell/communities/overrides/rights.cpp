/*
 * Turns the overrides stored on a community's sections into what the dialogs show, and an edited
 * pair of masks into the list to store. Nothing here keeps state or alters its arguments; results
 * are new values, or references and pointers into the data passed in. A caller first resolves a
 * section through `source`, then feeds that one section to `target_rows`, `addable` and
 * `saved_list`, so that what is listed and what is saved rest on the same overrides. Edits pass
 * through `chosen` and are judged by `may_change`.
 */
#include "shell/communities/overrides/rights.hpp"

#include "model/store_ops.hpp"
#include "model/store_text.hpp"
#include "shell/ids.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace wemb::shell::permissions {

namespace {

// Recognised by its label text, so this string must stay equal to the role table's, or the group
// would show up in text channels too.
bool is_voice_group(const roles::RightGroup &group) {
    return std::strcmp(group.label, "Голос") == 0;
}

// Two rights get a wording about a single channel; the others keep the role table's label.
const char *override_label(const roles::Right &right) {
    if (right.bit == kManageChannels)
        return "Управлять каналом";
    if (right.bit == 0x200)
        return "Видеть канал";
    return right.label;
}

} // namespace

std::vector<roles::RightGroup> rights(bool voice) {
    std::vector<roles::RightGroup> out;
    for (const auto &group : roles::right_groups()) {
        if (is_voice_group(group) && !voice)
            continue;
        roles::RightGroup kept{group.label, {}};
        for (const auto &right : group.rights) {
            // Every bit of the right must lie inside the mask: 0x8 does, 0x4 does not and is
            // dropped. The right to manage voice is tested by itself, whichever group holds it.
            if ((right.bit & kOverridable) != right.bit || (right.bit == kManageVoice && !voice))
                continue;
            kept.rights.push_back({right.bit, override_label(right)});
        }
        // A group with no rights left is dropped, so no bare heading is offered.
        if (!kept.rights.empty())
            out.push_back(std::move(kept));
    }
    return out;
}

// A category counts as well, because voice channels may follow its overrides.
bool voice_rights(store::SectionKind kind) {
    return kind == store::SectionKind::Voice || kind == store::SectionKind::Category;
}

int state(Masks masks, SpacePermissions bit) {
    if ((masks.deny & bit) != 0)
        return -1;
    return (masks.allow & bit) != 0 ? 1 : 0;
}

// Both masks are rewritten each time, so the bit never ends up in both. With allow 0x8 and value
// -1, allow becomes 0 and deny 0x8; value 0 clears the bit from both.
Masks chosen(Masks masks, SpacePermissions bit, int value) {
    masks.allow = value > 0 ? masks.allow | bit : masks.allow & ~bit;
    masks.deny = value < 0 ? masks.deny | bit : masks.deny & ~bit;
    return masks;
}

bool may_edit(const store::Community &community) {
    return community.owner || (roles::holds(community.rights, kManageChannels) &&
                               roles::holds(community.rights, roles::kManageRoles));
}

bool may_change(const store::Community &community, Masks saved, Masks now) {
    if (!may_edit(community))
        return false;
    // Collects the bits that differ in either mask; when none do, the loop is skipped and the
    // answer is true.
    SpacePermissions moved = (saved.allow ^ now.allow) | (saved.deny ^ now.deny);
    while (moved != 0) {
        // Isolates the lowest set bit, which the end of the loop clears: 0x9 yields 0x1, then 0x8.
        const SpacePermissions bit = moved & (~moved + 1);
        // States are compared, not raw masks: a bit that was in both and loses only its allow
        // stays denied, so it needs no right.
        if (state(saved, bit) != state(now, bit) && !roles::switchable(community, true, false, bit))
            return false;
        moved &= moved - 1;
    }
    return true;
}

// The result refers to one of the arguments, so both must outlive it.
const store::Section &source(const store::Community &community, const store::Section &section) {
    if (section.kind == store::SectionKind::Category || !section.category || !section.synced)
        return section;
    const auto *category = community.section(*section.category);
    return category != nullptr && category->kind == store::SectionKind::Category ? *category : section;
}

// Kind and id must both match, since a role and a member may share a number. The pointer lasts
// only as long as the section's list is unchanged.
const store::Override *find(const store::Section &section, const QString &kind, std::int64_t id) {
    const auto at = std::find_if(section.overrides.begin(), section.overrides.end(),
                                 [&](const auto &o) { return o.target_kind == kind && o.target_id == id; });
    return at == section.overrides.end() ? nullptr : &*at;
}

std::vector<store::Override> saved_list(const store::Section &source, const QString &kind, std::int64_t id,
                                        Masks masks) {
    std::vector<store::Override> list;
    for (const auto &o : source.overrides)
        if (o.target_kind != kind || o.target_id != id)
            list.push_back(o);
    // Empty masks add nothing, which is how an override is removed. Otherwise the target moves to
    // the end of the list.
    if (masks.allow != 0 || masks.deny != 0)
        list.push_back({kind, id, masks.allow, masks.deny});
    return list;
}

QString summary(const store::Override *override_) {
    if (override_ == nullptr || (override_->allow == 0 && override_->deny == 0))
        return store::text::tr("Как в сообществе");
    QStringList parts;
    if (override_->allow != 0)
        parts << store::text::fill("разрешено: {a0}", {{"a0", std::popcount(override_->allow)}});
    if (override_->deny != 0)
        parts << store::text::fill("запрещено: {a0}", {{"a0", std::popcount(override_->deny)}});
    QString text = parts.join(QStringLiteral(", "));
    // Capitalised after joining, since either part may come first: allow 0x9 with deny 0x1 counts
    // 2 and 1, while deny alone starts with the second wording.
    if (!text.isEmpty())
        text.replace(0, 1, text.left(1).toUpper());
    return text;
}

namespace {

TargetRow row(const QString &kind, std::int64_t id, const QString &name, const store::Override *override_) {
    TargetRow r;
    // The kind is part of the id, so a role and a member with the same number keep distinct rows.
    r.id = QStringLiteral("target-%1-%2").arg(kind).arg(id);
    r.kind = kind;
    r.target = id;
    r.name = name;
    r.summary = summary(override_);
    r.label = name + QStringLiteral(": ") + r.summary;
    r.icon = kind == kMember ? QStringLiteral("user") : QStringLiteral("shield");
    return r;
}

} // namespace

std::vector<TargetRow> target_rows(const store::Community &community, const store::Section &source,
                                   const std::optional<store::Members> &members) {
    std::vector<TargetRow> out;
    // Listed even without an override; its role id is the community's own id.
    out.push_back(row(kRole, community.id, store::text::tr("@все"), find(source, kRole, community.id)));
    for (const auto &role : community.roles)
        if (const auto *o = find(source, kRole, role.id))
            out.push_back(row(kRole, role.id, role.name, o));
    for (const auto &o : source.overrides) {
        if (o.target_kind != kMember)
            continue;
        // Stands in while the members are not loaded, or when the list lacks this one.
        QString name = store::text::tr("Участник");
        if (members) {
            const auto &list = members->list;
            const auto m =
                std::find_if(list.begin(), list.end(), [&](const auto &m) { return m.id == o.target_id; });
            if (m != list.end())
                name = m->name;
        }
        out.push_back(row(kMember, o.target_id, name, &o));
    }
    return out;
}

// Complements the role rows of `target_rows`: a role with an override is listed there, one without
// is offered here.
std::vector<AddRole> addable(const store::Community &community, const store::Section &source) {
    std::vector<AddRole> out;
    for (const auto &role : community.roles)
        if (find(source, kRole, role.id) == nullptr)
            out.push_back({role.id, view_text(role.id), role.name});
    return out;
}

} // namespace wemb::shell::permissions
