/*
 * Fetches the audit log page by page and turns its entries into sentences for the dialog.
 * show_audit opens an Audit on a copy of the community and starts the first load; each answer
 * passes through AuditPages::take, and redraw then signals the change. One request runs at a time,
 * and the id of the last entry held marks where the next page begins.
 */
#include "shell/communities/audit.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "text/audit.hpp"

namespace wemb::shell::order {

AuditRow audit_row(const wemb_proto::v1::SpaceAuditEntry &entry, const store::Community &community,
                   std::int64_t now, std::optional<std::int64_t> me) {
    // The names are views into the community's own texts, kept alive for the call.
    std::vector<std::string> texts;
    // The reserve is required, not a speed-up: `roles` and `sections` hold views into these
    // strings, and a growing vector would move short strings and leave the views dangling. Three
    // roles and four sections reserve seven places, exactly as many as are pushed.
    texts.reserve(community.roles.size() + community.sections.size());
    std::vector<audit::Named> roles;
    std::vector<audit::Named> sections;
    for (const auto &r : community.roles) {
        texts.push_back(store::utf8(r.name));
        roles.push_back({r.id, texts.back()});
    }
    for (const auto &s : community.sections) {
        texts.push_back(store::utf8(s.name));
        sections.push_back({s.id, texts.back()});
    }
    AuditRow row;
    row.key = QStringLiteral("audit-") + QString::number(entry.id());
    row.icon = QString::fromUtf8(audit::icon(entry));
    row.sentence = QString::fromStdString(audit::line(entry, roles, sections, me));
    if (auto time = audit::time(entry, text::LocalTime::of(now)))
        row.time = QString::fromStdString(*time);
    return row;
}

void AuditPages::take(std::optional<std::vector<wemb_proto::v1::SpaceAuditEntry>> page) {
    loading = false;
    if (!page) {
        failed = true;
        return;
    }
    // A full page only hints at older entries. If the log ends exactly on a page boundary, one
    // more fetch brings an empty page, and that turns `more` off.
    more = page->size() >= kAuditPage;
    entries.insert(entries.end(), std::make_move_iterator(page->begin()),
                   std::make_move_iterator(page->end()));
}

QString AuditPages::state() const {
    // Entries already fetched win over a failure, so a later page that fails leaves the rows in
    // place without a message.
    if (!entries.empty())
        return {};
    if (failed)
        return store::text::tr("Не удалось загрузить журнал.");
    if (loading)
        return store::text::tr("Загрузка…");
    return store::text::tr("Пока ничего не происходило. Здесь будут видны изменения ролей, прав и чатов, "
                           "исключения, блокировки и то, что остановила автомодерация.");
}

Audit::Audit(Shell &shell, store::Community community) : community(std::move(community)), shell_(&shell) {}

// Rows are built anew on each read, so their times follow the current clock. Without a shell the
// clock is 0 and no entry counts as the reader's own.
QVariantList Audit::rows() const {
    QVariantList out;
    const std::int64_t now = shell_ ? shell_->wall_now() : 0;
    const std::optional<std::int64_t> me = shell_ ? shell_->store().lists.connection.user_id : std::nullopt;
    for (const auto &e : pages.entries)
        out.push_back(QVariant::fromValue(audit_row(e, community, now, me)));
    return out;
}

void Audit::redraw() {
    if (shown_.differ(*this))
        Q_EMIT changed();
}

void Audit::load(std::optional<std::int64_t> before) {
    if (!shell_ || pages.loading)
        return;
    // Set before the request goes out, so a second call meanwhile returns at the check above and
    // no page is appended twice.
    pages.loading = true;
    redraw();
    // The answer can come after the dialog has closed; the guarded pointer is then null and the
    // page is dropped.
    QPointer<Audit> self(this);
    shell_->store().audit(before).then(
        group_admin::home(shell_), [self](std::optional<std::vector<wemb_proto::v1::SpaceAuditEntry>> page) {
            if (!self)
                return;
            self->pages.take(std::move(page));
            self->redraw();
        });
}

void Audit::load_more() {
    if (!pages.more_shown())
        return;
    // Entries run newest first, so the last one is the oldest held and its id is the bound for the
    // next page.
    load(pages.entries.empty() ? std::nullopt : std::optional(pages.entries.back().id()));
}

void show_audit(Shell &shell) {
    const auto &c = shell.store().community;
    if (!c)
        return;
    if (Audit *audit =
            group_admin::opened(shell, std::make_unique<Audit>(shell, *c), QStringLiteral("AuditLog.qml"),
                                QStringLiteral("audit"), QStringLiteral("communities")))
        audit->load(std::nullopt);
}

} // namespace wemb::shell::order
