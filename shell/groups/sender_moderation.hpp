// Deleting a group message as its moderator: in one request the message goes, and optionally all the
// sender wrote in the group, a spam report, and a ban or a restriction of the sender for a term.
#pragma once

#include "model/rows.hpp"
#include "shell/groups/admin/term.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::moderation {

namespace v1 = wemb_proto::v1;

// The moderator's standing and what the dialog was opened on.
struct Target {
    std::int64_t chat = 0;
    std::int64_t rights = 0;
    bool owner = false;
    std::int64_t message = 0;
    std::int64_t sender = 0;
    std::optional<QString> sender_name;
    QString text;
    bool offer_report = false;
};

// Whether the moderator may ban or restrict the loaded sender.
bool can_punish(const Target &t, const std::optional<v1::Member> &member);

class Moderation : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SenderModeration)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(QVariant person READ person_row NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString allLabel READ all_label NOTIFY changed)
    Q_PROPERTY(bool loaded MEMBER loaded NOTIFY changed)
    Q_PROPERTY(bool busy MEMBER busy NOTIFY changed)
    Q_PROPERTY(bool deleteAll MEMBER delete_all NOTIFY changed)
    Q_PROPERTY(bool allOffered READ all_offered NOTIFY changed)
    Q_PROPERTY(bool report MEMBER report NOTIFY changed)
    Q_PROPERTY(bool offerReport READ offer_report CONSTANT)
    Q_PROPERTY(bool canPunish READ punishable NOTIFY changed)
    Q_PROPERTY(bool ownerNote READ owner_note NOTIFY changed)
    Q_PROPERTY(bool punishActive READ punish_active NOTIFY changed)
    Q_PROPERTY(bool banMode READ ban_mode NOTIFY changed)
    Q_PROPERTY(bool restrictOffered READ restrict_offered NOTIFY changed)
    Q_PROPERTY(QVariantList rights READ right_rows NOTIFY changed)
    Q_PROPERTY(QString punishNote READ punish_note NOTIFY changed)
    Q_PROPERTY(QString termNote READ term_note NOTIFY changed)
    Q_PROPERTY(wemb::shell::group_exceptions::Term *term READ term_entity CONSTANT)
    Q_PROPERTY(QString failure READ failure_text NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirm_label NOTIFY changed)

public:
    Moderation(Shell &shell, Target target);

    const Target target;
    std::optional<v1::Member> member;
    std::optional<QString> failure;
    std::int32_t group_rights = 0;
    std::int32_t kept_rights = 0;
    bool loaded = false;
    bool delete_all = false;
    bool report = false;
    bool punish = false;
    bool ban = true;
    bool busy = false;

    QVariant person_row() const;
    QString name() const;
    QString all_label() const;
    bool offer_report() const { return target.offer_report; }
    // The owner's messages go one at a time: the server refuses all of them at once.
    bool all_offered() const { return loaded && !(member && member->role() == "owner"); }
    bool deleting_all() const { return delete_all && all_offered(); }
    bool punishable() const { return can_punish(target, member); }
    bool owner_note() const { return !punishable() && (target.owner || (target.rights & 64) != 0); }
    bool punish_active() const { return punish && punishable(); }
    bool restrict_offered() const { return member && member->role() == "member"; }
    bool ban_mode() const { return !(member && !ban && member->role() == "member"); }
    QVariantList right_rows() const;
    QString punish_note() const;
    QString term_note() const;
    group_exceptions::Term *term_entity() const { return term_; }
    QString failure_text() const { return failure.value_or(QString()); }
    QString confirm_label() const;
    // Takes the two loads: the sender (none when it failed or found nobody) and the group's rights.
    void took(std::optional<v1::Member> sender, std::int32_t rights);
    void redraw() { Q_EMIT changed(); }

    Q_INVOKABLE void set_delete_all(bool on);
    Q_INVOKABLE void set_report(bool on);
    Q_INVOKABLE void set_punish(bool on);
    Q_INVOKABLE void choose_ban(bool on);
    Q_INVOKABLE void toggle_right(int bit, bool on);
    // Sends the whole decision; success closes the dialog, a failure keeps every choice and shows why.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    QPointer<Shell> shell_;
    group_exceptions::Term *term_;
};

// Opens the dialog for a group message of another person.
void show_moderation(Shell &shell, const store::Chat &chat, const store::Message &message, bool offer_report);

} // namespace wemb::shell::moderation
