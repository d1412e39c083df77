// The member's own roles in the open community: a switch for each role the managers made
// self-assignable. Saving sends the member's whole role list, keeping every role they hold but cannot
// take themselves.
#pragma once

#include "shell/communities/order.hpp"
#include "shell/ids.hpp"

#include <QVariantList>

#include <cstdint>
#include <set>
#include <vector>

namespace wemb::shell::order {

// One offered role as the picker draws it.
struct RoleChoice {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString name MEMBER name)
    // The person colour's index 0..6, -1 for the neutral dot.
    Q_PROPERTY(int colour MEMBER colour)
    Q_PROPERTY(bool on MEMBER on)

public:
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    // The id spelled in C++ for the views' names: a JavaScript number rounds ids above 2^53.
    QString key;
    QString name;
    int colour = -1;
    bool on = false;
    bool operator==(const RoleChoice &) const = default;
};

// A role's colour index as the dot shows it: 0..6, else -1 for the neutral dot.
int dot_colour(const std::optional<std::int64_t> &color);
// The offered roles' ids that the member holds.
std::set<std::int64_t> held_choices(const store::Community &community);
// The member's new role list: the held roles that are not offered, in their order, then the chosen ones
// still offered, ascending.
std::vector<std::int64_t> new_roles(const store::Community &community, const std::set<std::int64_t> &chosen);

class SelfRoles : public Form {
    Q_OBJECT
    QML_NAMED_ELEMENT(SelfRoles)
    QML_UNCREATABLE("made by pick_roles")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    SelfRoles(Shell &shell, const store::Community &community);

    // The offer and the member's choice at opening; a reload while open changes neither.
    const std::vector<store::CommunityRole> offered;
    std::set<std::int64_t> chosen;

    QVariantList rows() const;
    bool edited() const override { return chosen != initial_; }
    Q_INVOKABLE void toggle(const wemb::shell::order::RoleChoice &row, bool on);
    std::optional<store::Answer<store::Ack>> action() override;

private:
    const std::set<std::int64_t> initial_;
};

// Opens the picker for the open community; nothing without one.
void pick_roles(Shell &shell);

} // namespace wemb::shell::order
