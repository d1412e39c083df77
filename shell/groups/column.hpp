// The members column: the store's member list of the open group or community, grouped by the hoisted
// roles without reordering, with its status lines, a retry and the next page's button. The column keeps
// nothing of its own; the plan is made anew from the store's state on every repaint.
#pragma once

#include "model/rows.hpp"
#include "model/store_ops.hpp"
#include "shell/groups/card.hpp"
#include "shell/ids.hpp"
#include "shell/input.hpp"

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace wemb::shell::members {

// One line of the column: a section's heading or a member's row.
struct Line {
    Q_GADGET
    Q_PROPERTY(bool heading MEMBER heading)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString user READ user_text)
    Q_PROPERTY(int face MEMBER face)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString timeout MEMBER timeout)
    Q_PROPERTY(QString account MEMBER account)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool owner MEMBER owner)

public:
    bool heading = false;
    // "members-<role>" for a heading, "member-<user>" for a row.
    QString id;
    qint64 user = 0;
    QString user_text() const { return view_text(user); }
    // The person colour's index.
    int face = 0;
    // The heading's "title — count", or the member's name.
    QString text;
    // "Тайм-аут до …" while a time-out runs.
    QString timeout;
    // The key of the member's photo; empty without one.
    QString account;
    // The row's accessible label.
    QString label;
    bool owner = false;
    bool operator==(const Line &) const = default;
};

struct ColumnPlan {
    Q_GADGET
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(bool retry MEMBER retry)
    Q_PROPERTY(QVariantList lines READ line_list)
    Q_PROPERTY(QString footer MEMBER footer)
    Q_PROPERTY(bool footerError MEMBER footer_error)
    Q_PROPERTY(bool footerActive MEMBER footer_active)

public:
    // The status line in place of the list; empty when members are listed.
    QString status;
    // "Повторить" under a failed first page.
    bool retry = false;
    std::vector<Line> lines;
    // The button under the list; empty without one.
    QString footer;
    bool footer_error = false;
    bool footer_active = false;
    // What the footer's click asks for: the next page (a cursor was held) or the first page again.
    bool footer_more = false;
    QVariantList line_list() const;
    bool operator==(const ColumnPlan &) const = default;
};

// What the column is drawn for: the open place's id and the roles whose holders get sections, highest
// first (a group's owner and admins hold the one role of id `kAdminRole`).
struct ColumnInput {
    const std::optional<store::Members> *members = nullptr;
    std::int64_t target = 0;
    const std::vector<store::CommunityRole> *roles = nullptr;
    std::uint32_t now = 0;
    // The name a member goes by in the open place; the member list's own without it.
    std::function<QString(const store::Member &)> name{};
    // The account whose photo is a member's face; the member list's own without it.
    std::function<std::optional<QString>(const store::Member &)> account{};
};
ColumnPlan column_plan(const ColumnInput &in);

// The roles a group chat's column is drawn with: one hoisted "Администраторы".
std::vector<store::CommunityRole> group_roles();

} // namespace wemb::shell::members
