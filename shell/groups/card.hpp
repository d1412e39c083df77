// The member card: who a member of the open group or community is, and what the user may do about
// them (write to them; remove them from the group; time them out, remove or ban them in the
// community). It is drawn anew from the store's member list while it is open.
#pragma once

#include "model/rows.hpp"
#include "proto/rules/space_rights.hpp"
#include "shell/ids.hpp"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace wemb::shell::members {

// The right of a group admin to remove and ban members.
inline constexpr std::int64_t kBanRight = 64;
// The role id the store gives a group's owner and admins.
inline constexpr std::int64_t kAdminRole = -1;
// A community's rights to moderate members, and to do everything.
inline constexpr store::SpacePermissions kModerateRight = wemb_proto::rules::rights::kKickBanTimeOut;
inline constexpr store::SpacePermissions kAdministrator = wemb_proto::rules::rights::kAdministrator;

struct CardPlan {
    Q_GADGET
    Q_PROPERTY(QString user READ user_text)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(int face MEMBER face)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString timeout MEMBER timeout)
    Q_PROPERTY(QVariantList roles MEMBER roles)
    Q_PROPERTY(bool write MEMBER write)
    Q_PROPERTY(bool writing MEMBER writing)
    Q_PROPERTY(bool remove MEMBER remove)
    Q_PROPERTY(bool moderate MEMBER moderate)

public:
    qint64 user = 0;
    QString user_text() const { return view_text(user); }
    // The id spelled in C++ for the views' names: a JavaScript number rounds ids above 2^53.
    QString key;
    // The person colour's index.
    int face = 0;
    QString name;
    // "@username · владелец", either part when it applies.
    QString subtitle;
    // The note of a running time-out ("Тайм-аут до …: читает, но не пишет."); empty without one.
    QString timeout;
    // The role chips: [{name, dot}], dot the person colour 0..6, or -1 for the muted colour.
    QVariantList roles;
    // Not the user's own card.
    bool write = false;
    // The direct chat with this member is being asked for.
    bool writing = false;
    // The user may remove this member from the group.
    bool remove = false;
    // The user may time out, remove and ban this member in the community.
    bool moderate = false;
    bool operator==(const CardPlan &) const = default;
};

struct CardInput {
    // The open chat as the store lists it, or the open community; at most one is set.
    const store::Chat *chat = nullptr;
    const store::Community *community = nullptr;
    std::optional<std::int64_t> me;
    std::uint32_t now = 0;
    std::optional<std::int64_t> writing_to;
    // The name the member goes by in this place (people::name); unset, the list's.
    std::function<QString(const store::Member &)> name{};
};
CardPlan card(const store::Member &member, const CardInput &in);

// The row's time-out text ("Тайм-аут до …") while the time-out runs; empty otherwise.
QString timeout_text(const store::Member &member, std::uint32_t now);

} // namespace wemb::shell::members
