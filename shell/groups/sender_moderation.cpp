/*
 * Backs the dialog in which a moderator deletes a message and may punish its sender.
 * show_moderation() copies the chat and message into a Target, opens the dialog and starts two
 * loads; took() receives both results together and unlocks confirming. The dialog's choices are
 * kept as plain fields, and the changed signal makes QML read the derived properties again.
 * confirm() turns the fields into one store request and holds `busy` until the answer, which
 * either closes the dialog or leaves it open with the failure text.
 */
#include "shell/groups/sender_moderation.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/groups.hpp"
#include "shell/schedule/schedule.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

namespace wemb::shell::moderation {

namespace {

// owner_note() in the class tests the same bit as a literal 64, so the two must change together.
constexpr std::int64_t kBanRight = 64;
// Counted in code points, not in UTF-16 units.
constexpr qsizetype kExcerpt = 120;

} // namespace

// Without a loaded member nobody can be punished, which also keeps punish_active() false until the
// loads land. Rights of 64 without ownership suffice against a "member", but against an "admin"
// only if this moderator appointed them. Any other role, the owner's included, is refused.
bool can_punish(const Target &t, const std::optional<v1::Member> &member) {
    if (!member)
        return false;
    const bool bans = (t.rights & kBanRight) != 0;
    if (member->role() == "member")
        return t.owner || bans;
    if (member->role() == "admin")
        return t.owner || (member->appointed_by_me() && bans);
    return false;
}

Moderation::Moderation(Shell &shell, Target target) : target(std::move(target)), shell_(&shell) {
    // The label is a callback because it depends on ban_mode(), which changes while the dialog is
    // open.
    term_ = group_exceptions::term_of(
        shell,
        [this] {
            return ban_mode() ? store::text::tr("Блокировка действует")
                              : store::text::tr("Ограничения действуют");
        },
        this);
    connect(term_, &group_exceptions::Term::changed, this, &Moderation::redraw);
    connect(&shell.store(), &store::Store::changed, this, &Moderation::redraw);
}

// The loaded member's name wins over the one stored with the message; the generic word is the last
// resort.
QString Moderation::name() const {
    if (member)
        return QString::fromStdString(member->name());
    return target.sender_name.value_or(store::text::tr("Участник"));
}

QString Moderation::all_label() const {
    return store::text::fill("Удалить все сообщения от {name}", {{"name", name().toStdString()}});
}

QVariant Moderation::person_row() const {
    v1::Member m;
    m.set_id(target.sender);
    m.set_name(name().toStdString());
    if (member)
        m.set_mobile_account_id(member->mobile_account_id());
    // Cutting in UCS-4 never splits a surrogate pair: 120 emoji outside the basic plane survive
    // whole, though they take 240 UTF-16 units.
    auto points = target.text.toUcs4();
    if (points.size() > kExcerpt)
        points.resize(kExcerpt);
    const QString excerpt =
        QString::fromUcs4(reinterpret_cast<const char32_t *>(points.data()), points.size());
    return QVariant::fromValue(group_admin::person(m, name(), excerpt, false));
}

QVariantList Moderation::right_rows() const {
    QVariantList out;
    for (const auto &r : group_admin::MEMBER_RIGHTS) {
        // A right the group does not grant shows as off and locked. With group_rights 5 and
        // kept_rights 4, the switch for bit 1 is off but can be turned on, bit 4 is on, and bit 2
        // cannot be touched.
        const bool granted = (group_rights & r.bit) != 0;
        out.push_back(QVariant::fromValue(
            group_admin::Switch{QStringLiteral("moderate-right-%1").arg(r.bit), store::text::tr(r.label),
                                granted && (kept_rights & r.bit) != 0, granted && !busy, r.bit}));
    }
    return out;
}

QString Moderation::punish_note() const {
    return ban_mode() ? store::text::fill(
                            "{name} выйдет из группы и не сможет вернуться, пока блокировка действует.",
                            {{"name", name().toStdString()}})
                      : store::text::tr("Выключенное запрещается только этому участнику.");
}

QString Moderation::term_note() const {
    const auto end = term_->ends();
    if (!end)
        return store::text::tr("Действует, пока не снимут.");
    const std::int64_t now = shell_ ? shell_->wall_now() : text::LocalTime::now().unix;
    return store::text::fill("Действует {a0}.", {{"a0", text::until(*end, text::LocalTime::of(now))}});
}

QString Moderation::confirm_label() const {
    return deleting_all() ? store::text::tr("Удалить все сообщения") : store::text::tr("Удалить");
}

// Rights of 7 start with 6 kept. Setting `loaded` lets confirm() and set_delete_all() work from
// here on.
void Moderation::took(std::optional<v1::Member> sender, std::int32_t rights) {
    member = std::move(sender);
    group_rights = rights;
    // A fresh restriction takes away writing and keeps what the group allows.
    kept_rights = rights & ~1;
    loaded = true;
    redraw();
}

void Moderation::set_delete_all(bool on) {
    // all_offered() is false before the loads land and for the owner's messages; deleting_all()
    // checks it again when the request is built.
    if (!busy && all_offered()) {
        delete_all = on;
        redraw();
    }
}

void Moderation::set_report(bool on) {
    if (!busy) {
        report = on;
        redraw();
    }
}

void Moderation::set_punish(bool on) {
    if (!busy) {
        punish = on;
        redraw();
    }
}

// Turning the ban off matters only for a sender whose role is "member"; for others ban_mode()
// stays true.
void Moderation::choose_ban(bool on) {
    ban = on;
    redraw();
}

void Moderation::toggle_right(int bit, bool on) {
    if (busy || (group_rights & bit) == 0)
        return;
    kept_rights = group_admin::with_bit(kept_rights, bit, on);
    redraw();
}

void Moderation::confirm() {
    if (!shell_ || busy || !loaded)
        return;
    store::Sanction sanction;
    // Empty means no punishment was chosen, while a punishment whose term has no end sends 0.
    std::optional<std::uint32_t> until;
    if (punish_active()) {
        // The kept rights are masked with the group's, so a restriction never names a right that
        // the group itself withholds.
        if (ban_mode())
            sanction = store::Ban{};
        else
            sanction = store::Restriction{kept_rights & group_rights};
        until = term_->ends().value_or(0);
    }
    busy = true;
    failure.reset();
    redraw();
    // The dialog, and this object with it, may be gone before the answer comes. The check on
    // `self` also keeps a late success from reaching cancel(), which closes whichever dialog is
    // topmost.
    QPointer<Moderation> self(this);
    QPointer<Shell> shell = shell_;
    shell_->store()
        .moderate(target.chat, target.sender, target.message, deleting_all(), sanction, until, report)
        .then(&group::Groups::of(*shell_), [self, shell](store::Result<std::int32_t> r) {
            if (!self)
                return;
            self->busy = false;
            if (r) {
                self->cancel();
                return;
            }
            self->failure = r.error();
            self->redraw();
        });
}

void Moderation::cancel() {
    if (!shell_)
        return;
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->dialogs()->close_top();
}

void show_moderation(Shell &shell, const store::Chat &chat, const store::Message &message,
                     bool offer_report) {
    Target t;
    t.chat = chat.id;
    t.rights = chat.rights;
    t.owner = chat.is_owner;
    t.message = message.id;
    t.sender = message.sender_id;
    t.sender_name = message.sender_name;
    t.text = message.text;
    t.offer_report = offer_report;
    auto entity = std::make_unique<Moderation>(shell, t);
    QQmlEngine::setObjectOwnership(entity.get(), QQmlEngine::CppOwnership);
    QObject *dialog = group::Groups::of(shell).open_dialog(
        QStringLiteral("SenderModerationDialog.qml"),
        {{QStringLiteral("moderation"), QVariant::fromValue(entity.get())}});
    // With no dialog, the unique_ptr frees the entity and neither load is started.
    if (dialog == nullptr)
        return;
    QPointer<Moderation> self = entity.get();
    entity.release()->setParent(dialog);
    // Both loads are awaited; a failed one counts as nobody found or as no member rights, unseen.
    struct Loads {
        // The outer optional tells whether the answer has come, the inner one whether it held a
        // member.
        std::optional<std::optional<v1::Member>> member;
        std::optional<std::int32_t> rights;
    };
    auto loads = std::make_shared<Loads>();
    // Runs after each answer, in whichever order they come; the first finds the other slot empty
    // and does nothing, the second calls took().
    auto land = [self, loads] {
        if (self && loads->member && loads->rights)
            self->took(*loads->member, *loads->rights);
    };
    QObject *home = &group::Groups::of(shell);
    shell.store()
        .group_member(t.chat, t.sender)
        .then(home, [loads, land](store::Result<std::optional<v1::Member>> r) {
            // A failure still fills the outer optional, with an empty inner one; otherwise the
            // dialog would never become loaded.
            loads->member = r ? std::move(*r) : std::optional<v1::Member>{};
            land();
        });
    shell.store().group_info(t.chat).then(home, [loads, land](store::Result<v1::GroupInfo> r) {
        // With 0 every right switch is locked and a restriction keeps no rights.
        loads->rights = r ? r->member_rights() : 0;
        land();
    });
}

} // namespace wemb::shell::moderation
