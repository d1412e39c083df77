#include "shell/groups/column.hpp"

#include "model/store_text.hpp"
#include "ui/palette.hpp"

#include <algorithm>

namespace wemb::shell::members {

QVariantList ColumnPlan::line_list() const {
    QVariantList out;
    out.reserve(qsizetype(lines.size()));
    for (const auto &l : lines)
        out.push_back(QVariant::fromValue(l));
    return out;
}

std::vector<store::CommunityRole> group_roles() {
    store::CommunityRole admins;
    admins.id = kAdminRole;
    admins.name = store::text::tr("Администраторы");
    admins.hoist = true;
    return {admins};
}

namespace {

Line row(const store::Member &m, const ColumnInput &in) {
    Line l;
    l.id = QStringLiteral("member-%1").arg(m.id);
    l.user = m.id;
    l.face = theme::person_index(m.id);
    l.text = in.name ? in.name(m) : m.name;
    l.timeout = timeout_text(m, in.now);
    l.account = (in.account ? in.account(m) : m.mobile_account_id).value_or(QString());
    l.owner = m.is_owner;
    if (!l.timeout.isEmpty())
        l.label = l.text + QStringLiteral(", ") + l.timeout.toLower();
    else if (m.is_owner)
        l.label = store::text::fill("{a0}, владелец", {{"a0", l.text.toStdString()}});
    else
        l.label = l.text;
    return l;
}

} // namespace

ColumnPlan column_plan(const ColumnInput &in) {
    ColumnPlan plan;
    const store::Members *state =
        in.members && *in.members && (*in.members)->conversation_id == in.target ? &**in.members : nullptr;
    if (state == nullptr) {
        plan.status = store::text::tr("Загружаем участников…");
        return plan;
    }
    if (state->list.empty()) {
        if (state->failed) {
            plan.status = store::text::tr("Не удалось загрузить участников");
            plan.retry = true;
        } else if (state->loading) {
            plan.status = store::text::tr("Загружаем участников…");
        } else if (!state->query.isEmpty()) {
            plan.status = store::text::tr("Никого не нашли");
        } else {
            plan.status = store::text::tr("Участников пока нет");
        }
        return plan;
    }

    // One section per hoisted role in the community's order, then the one without a role; each member
    // goes to the first section whose role they hold, keeping the list's order within it.
    std::vector<const store::CommunityRole *> hoisted;
    if (in.roles != nullptr)
        for (const auto &r : *in.roles)
            if (r.hoist)
                hoisted.push_back(&r);
    std::vector<std::vector<const store::Member *>> sections(hoisted.size() + 1);
    for (const auto &m : state->list) {
        std::size_t at = hoisted.size();
        for (std::size_t i = 0; i < hoisted.size(); ++i)
            if (std::find(m.roles.begin(), m.roles.end(), hoisted[i]->id) != m.roles.end()) {
                at = i;
                break;
            }
        sections[at].push_back(&m);
    }
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].empty())
            continue;
        const bool rest = i == hoisted.size();
        Line heading;
        heading.heading = true;
        heading.id = QStringLiteral("members-%1").arg(rest ? 0 : hoisted[i]->id);
        heading.text = (rest ? store::text::tr("Участники") : hoisted[i]->name) + QStringLiteral(" — ") +
                       QString::number(sections[i].size());
        plan.lines.push_back(std::move(heading));
        for (const auto *m : sections[i])
            plan.lines.push_back(row(*m, in));
    }

    if (state->cursor || state->failed) {
        plan.footer_more = state->cursor.has_value();
        if (state->loading) {
            plan.footer = store::text::tr("Загружаем…");
        } else if (state->failed) {
            plan.footer = store::text::tr("Не удалось загрузить. Повторить");
            plan.footer_error = true;
            plan.footer_active = true;
        } else {
            plan.footer = store::text::tr("Показать ещё");
            plan.footer_active = true;
        }
    }
    return plan;
}

} // namespace wemb::shell::members
