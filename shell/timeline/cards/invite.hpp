// The invitation card's state: the two answer buttons, or a status line with its icon.
#pragma once

#include <QString>

#include <optional>

namespace wemb::shell::timeline {

struct InviteStatus {
    // The answer buttons stand in place of the status line.
    bool buttons = false;
    QString text;
    QString icon;
    bool success = false;
    bool operator==(const InviteStatus &) const = default;
};

// From the answer given ("joined", "requested" or another value), when there is one, and whether the
// invitation is the user's own.
InviteStatus invite_status(const std::optional<QString> &answer, bool mine);

} // namespace wemb::shell::timeline
