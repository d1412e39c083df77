// The audit log of the open community: its entries newest first, fifty a page, each a sentence with an
// icon and a time; roles and sections are named as the community stood when the log opened.
#pragma once

#include "model/rows.hpp"
#include "proto/rules/audit_log.hpp"
#include "shell/entity.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::order {

// An audit log's page as the protocol gives it: a longer one is cut.
inline constexpr std::size_t kAuditPage = wemb_proto::rules::audit::kPageSize;

// One entry as the log draws it.
struct AuditRow {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString sentence MEMBER sentence)
    Q_PROPERTY(QString time MEMBER time)

public:
    QString key;
    QString icon;
    QString sentence;
    QString time;
    bool operator==(const AuditRow &) const = default;
};

// The row of `entry`, its roles and sections named by `community` and its time against `now`; the
// reader's own entries (`me`) name the actor with the program's word.
AuditRow audit_row(const wemb_proto::v1::SpaceAuditEntry &entry, const store::Community &community,
                   std::int64_t now, std::optional<std::int64_t> me = std::nullopt);

// The pages fetched so far and where the fetching stands.
struct AuditPages {
    std::vector<wemb_proto::v1::SpaceAuditEntry> entries;
    bool loading = false;
    // Once a fetch failed, for as long as the log is open.
    bool failed = false;
    // The last page was full, so older entries may exist.
    bool more = false;

    // Takes a fetched page, or none for a failed fetch: the entries stay and `more` keeps its value.
    void take(std::optional<std::vector<wemb_proto::v1::SpaceAuditEntry>> page);
    // The line in place of the rows while there are none: failed, loading, or an empty log.
    QString state() const;
    // "Показать ещё", never while a page is on its way.
    bool more_shown() const { return more && !loading; }
};

class Audit : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AuditLog)
    QML_UNCREATABLE("made by show_audit")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(bool more READ more_shown NOTIFY changed)

public:
    Audit(Shell &shell, store::Community community);

    const store::Community community;
    AuditPages pages;

    QVariantList rows() const;
    QString placeholder() const { return pages.state(); }
    bool more_shown() const { return pages.more_shown(); }
    // Fetches the page older than `before` (from the newest without one) and appends it.
    void load(std::optional<std::int64_t> before);
    // "Показать ещё": the page after the last entry.
    Q_INVOKABLE void load_more();
    void redraw();

Q_SIGNALS:
    void changed();

private:
    Shown shown_;
    QPointer<Shell> shell_;
};

// Opens the log of the open community and fetches its first page; nothing without one.
void show_audit(Shell &shell);

} // namespace wemb::shell::order
