// The rules of a section's permission overrides: which rights a section may override, the three-way
// choice of one right, the section whose overrides a channel shows, the targets listed with their
// summaries, and the whole list a save sends.
#pragma once

#include "model/rows.hpp"
#include "proto/rules/space_rights.hpp"
#include "shell/communities/role_rights.hpp"
#include "shell/ids.hpp"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::store {
struct Members;
}

namespace wemb::shell::permissions {

using store::SpacePermissions;

inline constexpr SpacePermissions kManageChannels = wemb_proto::rules::rights::kManageChannels;
inline constexpr SpacePermissions kManageVoice = wemb_proto::rules::rights::kManageVoice;
// The rights a section may override at all.
inline constexpr SpacePermissions kOverridable = 0x3FF3B;
inline const QString kRole = QStringLiteral("role");
inline const QString kMember = QStringLiteral("member");

// The groups of rights that a section of this kind offers, in the role table's order: the voice group
// and the right to manage voice only for voice channels and categories.
std::vector<roles::RightGroup> rights(bool voice);
bool voice_rights(store::SectionKind kind);

// One right's state in a target's masks: -1 denied (deny wins), 1 allowed, 0 as the community gives it.
struct Masks {
    SpacePermissions allow = 0;
    SpacePermissions deny = 0;
    bool operator==(const Masks &) const = default;
};
int state(Masks masks, SpacePermissions bit);
// The masks once `bit` is set to `value`; every other bit stays.
Masks chosen(Masks masks, SpacePermissions bit, int value);

// The owner, or a member who manages both the channels and the roles.
bool may_edit(const store::Community &community);
// Whether the member may make this change of a target: they may edit overrides, and hold every right
// whose state differs between the two.
bool may_change(const store::Community &community, Masks saved, Masks now);

// The section whose overrides `section` shows and saves from: its category when it follows one of the
// community's categories, else itself.
const store::Section &source(const store::Community &community, const store::Section &section);
// The first override of the target in `section`, none without one.
const store::Override *find(const store::Section &section, const QString &kind, std::int64_t id);
// The list a save sends: the section's overrides without this target's, then the target's own unless
// both masks are empty.
std::vector<store::Override> saved_list(const store::Section &source, const QString &kind, std::int64_t id,
                                        Masks masks);

// "Как в сообществе", or the counts of allowed and denied rights, the first letter capitalised.
QString summary(const store::Override *override_);

// One listed target.
struct TargetRow {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString target READ target_text)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString summary MEMBER summary)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)

public:
    QString id;
    QString kind;
    qint64 target = 0;
    QString target_text() const { return view_text(target); }
    QString name;
    QString summary;
    QString label;
    QString icon;
    bool operator==(const TargetRow &) const = default;
};
// «@все» first, then the roles with an override in role order, then the members in list order.
std::vector<TargetRow> target_rows(const store::Community &community, const store::Section &source,
                                   const std::optional<store::Members> &members);

// A role the add menu offers.
struct AddRole {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString name MEMBER name)

public:
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    // The id spelled in C++ for the views' names: a JavaScript number rounds ids above 2^53.
    QString key;
    QString name;
    bool operator==(const AddRole &) const = default;
};
// The roles without an override in `source`, in role order.
std::vector<AddRole> addable(const store::Community &community, const store::Section &source);

} // namespace wemb::shell::permissions
