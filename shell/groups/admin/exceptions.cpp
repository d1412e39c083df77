/*
 * Shows a group's restricted members and lets the user add, change or lift a restriction through
 * three dialogs. show_exceptions opens the list and load fills it from two store requests; the
 * list opens the picker or the editor, and the picker closes itself before it opens the editor.
 * Rights are bit masks of what a member keeps, masked with what the group allows, and an absent
 * end means a restriction without a term. Changes go to the store's restrict, whose answer leads
 * to a reload instead of a local patch. Dialogs may close before an answer arrives, so callbacks
 * hold them by QPointer and test them first.
 */
#include "shell/groups/admin/exceptions.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/groups/ask.hpp"
#include "text/phrases.hpp"

namespace wemb::shell::group_exceptions {

namespace {

using group_admin::close_top;
using group_admin::home;
using group_admin::opened;
using group_admin::variants;

// Sending messages: what a new restriction takes away first.
constexpr std::int32_t kSend = 1;

QString q(const std::string &s) {
    return QString::fromStdString(s);
}

QString until_text(std::uint32_t end, std::int64_t now) {
    return q(text::until(end, text::LocalTime::of(now)));
}

// Folds two ways of saying "no end", an absent field and a zero, into nullopt, so that later code
// tests the optional alone. A present value of 0 gives nullopt, a present 5000 gives 5000.
std::optional<std::uint32_t> end_of(bool has, std::uint32_t until) {
    return has && until != 0 ? std::optional(until) : std::nullopt;
}

// group_admin::person takes a v1::Member, so the three fields known here are put into one.
v1::Member member_of(std::int64_t id, const QString &name, const QString &account) {
    v1::Member m;
    m.set_id(id);
    m.set_name(name.toStdString());
    m.set_mobile_account_id(account.toStdString());
    return m;
}

} // namespace

// A right is named when the group grants it and the member lacks it; what the group denies to
// everybody is not this member's loss. With member_rights 7 and kept 5 the bit 2 alone is missing,
// so the head is its label. With 7 and 7 nothing is missing and the general word stands in.
QString summary(std::int32_t kept, std::int32_t member_rights, std::optional<std::uint32_t> end,
                std::int64_t now) {
    QStringList taken;
    for (const auto &t : TAKEN_LABELS)
        if ((member_rights & t.bit) != 0 && (kept & t.bit) == 0)
            taken << store::text::tr(t.label);
    QString head = taken.isEmpty() ? store::text::tr("ограничен(а)") : taken.join(QStringLiteral(", "));
    // head.at(0) below needs a text that is not empty.
    if (!head.isEmpty()) {
        // The first character only, by the full Unicode rule; a surrogate pair counts as one.
        const qsizetype first = head.at(0).isHighSurrogate() && head.size() > 1 ? 2 : 1;
        head = head.left(first).toUpper() + head.mid(first);
    }
    const QString tail = end ? until_text(*end, now) : store::text::tr("навсегда");
    return head + QStringLiteral(" \u00B7 ") + tail;
}

// --- The list ----------------------------------------------------------------------------------------

Exceptions::Exceptions(Shell &shell, std::int64_t chat) : chat(chat), shell_(&shell) {
    // A store change redraws without asking the server again; the list itself is refreshed by
    // load.
    connect(&shell.store(), &store::Store::changed, this, &Exceptions::redraw);
}

// The failure is tested before the rights, so it shows even when rights from an earlier load are
// still held.
Exceptions::State Exceptions::listed() const {
    if (list && std::holds_alternative<QString>(*list))
        return State::Failed;
    return list && member_rights ? State::Ready : State::Loading;
}

// The qualified name is needed: inside the class, plain `load` finds this method and not the free
// function.
void Exceptions::load() {
    if (shell_)
        group_exceptions::load(*shell_, *this);
}

QString Exceptions::failure_text() const {
    return list && std::holds_alternative<QString>(*list) ? std::get<QString>(*list) : QString();
}

// Ready proves that `list` holds the members and that `member_rights` is set, so std::get<0> and
// the dereferences below cannot fail.
std::vector<group_admin::Person> Exceptions::people() const {
    std::vector<group_admin::Person> out;
    if (listed() != State::Ready || !shell_)
        return out;
    // One reading of the clock serves the whole list, so its rows word their ends against the same
    // moment.
    const std::int64_t now = shell_->wall_now();
    for (const auto &u : std::get<0>(*list)) {
        // The mask drops rights that the record carries but the group does not allow: 6 under
        // member_rights 3 leaves 2, and the summary then names bit 1 as taken.
        const QString line =
            summary(*member_rights & u.rights(), *member_rights, end_of(u.has_until(), u.until()), now);
        auto p = group_admin::person(member_of(u.id(), q(u.name()), q(u.mobile_account_id())), q(u.name()),
                                     line, true);
        out.push_back(std::move(p));
    }
    return out;
}

QVariantList Exceptions::rows() const {
    return variants(people());
}

// Looks the member up in the list as it is now, so a row whose member has gone with a reload gives
// nullopt and the callers do nothing. The result is a copy and outlives the next reload.
std::optional<Person> Exceptions::person_of(qint64 user) const {
    if (listed() != State::Ready)
        return std::nullopt;
    for (const auto &u : std::get<0>(*list))
        if (u.id() == user)
            return Person{u.id(),
                          q(u.name()),
                          q(u.mobile_account_id()),
                          *member_rights & u.rights(),
                          end_of(u.has_until(), u.until()),
                          true};
    return std::nullopt;
}

void load(Shell &shell, Exceptions &exceptions) {
    // Both requests start at once; the rights decide whether the list is shown.
    auto info = shell.store().group_info(exceptions.chat);
    auto restricted = shell.store().group_restricted(exceptions.chat);
    QPointer<Exceptions> self(&exceptions);
    QObject *context = home(&shell);
    // With the second continuation nested in the first, the inner handler has both results in hand
    // and the list changes once per load.
    info.then(context, [self, restricted, context](store::Result<v1::GroupInfo> got) mutable {
        restricted.then(context, [self, got = std::move(got)](
                                     store::Result<std::vector<v1::RestrictedUser>> users) mutable {
            if (!self)
                return;
            // Without the group's rights no row can be summed up, so this error takes the place of
            // the list even when the members did arrive. When the members alone fail, the rights
            // are still stored and adding stays possible.
            if (!got) {
                self->list = got.error();
            } else {
                self->member_rights = got->member_rights();
                if (users)
                    self->list = std::move(*users);
                else
                    self->list = users.error();
            }
            self->redraw();
        });
    });
}

// The picker takes the rights by value, so nothing opens before a load has brought them.
void Exceptions::add() {
    if (!shell_ || !member_rights)
        return;
    Picker *made = opened(*shell_, std::make_unique<Picker>(*shell_, chat, *member_rights, *this),
                          QStringLiteral("ExceptionPicker.qml"), QStringLiteral("picker"));
    if (made != nullptr) {
        // The empty search fills the candidates before the user types. A null `made` means that no
        // dialog was opened and the entity is already destroyed.
        made->search(QString());
        made->search_input()->focus();
    }
}

// A value from person_of also proves that `member_rights` is set, as it is given in the Ready
// state alone.
void Exceptions::open(const group_admin::Person &row) {
    if (!shell_)
        return;
    if (auto p = person_of(row.user))
        opened(*shell_, std::make_unique<Editor>(*shell_, chat, *member_rights, std::move(*p), this),
               QStringLiteral("RestrictionEditor.qml"), QStringLiteral("editor"));
}

void Exceptions::ask_lift(const group_admin::Person &row) {
    const auto p = person_of(row.user);
    if (!shell_ || !p)
        return;
    // The question and the server's answer can both outlast this entity, so the closures take weak
    // pointers and copied ids instead of `this`.
    QPointer<Shell> shell = shell_;
    QPointer<Exceptions> self(this);
    const std::int64_t group = chat;
    const std::int64_t id = p->id;
    // Lifting: the member keeps everything the group allows, with no end.
    const std::int32_t all = *member_rights;
    group::ask(shell_->window(),
               {store::text::fill("Снять ограничения с {a0}?", {{"a0", p->name.toStdString()}}), std::nullopt,
                store::text::tr("Снять"), false, [shell, self, group, id, all] {
                    if (!shell)
                        return;
                    shell->store()
                        .restrict(group, id, all, std::nullopt)
                        .then(home(shell), [shell, self](store::Ack ack) {
                            // The list is reloaded after a refusal too, so that it shows what the
                            // server holds.
                            if (!ack)
                                told(shell, ack.error());
                            if (shell && self)
                                group_exceptions::load(*shell, *self);
                        });
                }});
}

// --- The picker --------------------------------------------------------------------------------------

Picker::Picker(Shell &shell, std::int64_t chat, std::int32_t member_rights, Exceptions &exceptions)
    : chat(chat), member_rights(member_rights), shell_(&shell), exceptions_(&exceptions),
      search_(std::make_unique<TextInput>()) {
    search_->set_placeholder(store::text::tr("Поиск участников"));
    connect(search_.get(), &TextInput::changed_by_user, this, [this] { search(search_->text().trimmed()); });
    connect(&shell.store(), &store::Store::changed, this, &Picker::redraw);
}

Picker::~Picker() = default;

// Judged by the members on offer: a search that found nobody but administrators is Empty although
// `candidates` has entries.
Picker::State Picker::listed() const {
    if (!candidates)
        return State::Loading;
    return offered().empty() ? State::Empty : State::Ready;
}

// Repeats the search with the text that is in the field now.
void Picker::load() {
    search(search_->text().trimmed());
}

// With a blank field an empty result is explained by who can be restricted; with a typed text it
// means that nothing matched.
QString Picker::note() const {
    return search_->text().trimmed().isEmpty()
               ? store::text::tr("Ограничить можно только обычных участников.")
               : store::text::tr("Никого не нашлось.");
}

// `candidates` keeps the whole answer and the role is filtered here. listed, rows and choose go
// through this method, so they agree on who can be picked.
std::vector<v1::Member> Picker::offered() const {
    std::vector<v1::Member> out;
    if (candidates)
        for (const auto &m : *candidates)
            if (m.role() == "member")
                out.push_back(m);
    return out;
}

QVariantList Picker::rows() const {
    std::vector<group_admin::Person> out;
    for (const auto &m : offered())
        out.push_back(group_admin::person(m, q(m.name()), QString(), true));
    return variants(out);
}

void Picker::search(const QString &text) {
    if (!shell_)
        return;
    QPointer<Picker> self(this);
    // `task_` holds one search at a time: starting another destroys the handle of the one before.
    // The former candidates stay in place until the new answer replaces them.
    task_ = group_admin::search_members(*shell_, chat, text, [self](std::vector<v1::Member> found) {
        if (!self)
            return;
        self->candidates = std::move(found);
        self->redraw();
    });
}

// For a member without a restriction the sending bit is cleared at the start: member_rights 7
// gives 7 & ~1 = 6, which differs from 7 and can be saved at once. Where the group itself denies
// sending, 6 stays 6, and the editor cannot save until another right is switched off.
Person person_of(const v1::Member &member, std::int32_t member_rights) {
    const bool restricted = member.has_restricted_rights();
    return Person{member.id(),
                  q(member.name()),
                  q(member.mobile_account_id()),
                  member_rights & ~(restricted ? member.restricted_rights() : kSend),
                  end_of(member.has_restricted_until(), member.restricted_until()),
                  restricted};
}

void Picker::choose(const group_admin::Person &row) {
    const qint64 user = row.user;
    if (!shell_)
        return;
    // Searched again among the members on offer, so a row that a newer search has removed does
    // nothing.
    for (const auto &m : offered())
        if (m.id() == user) {
            // Closing the dialog can destroy this picker, which is its child, and `m` is a copy
            // inside the loop's range. What the editor needs is therefore held in locals, and no
            // member is touched after close_top.
            Shell *shell = shell_;
            QPointer<Exceptions> exceptions = exceptions_;
            const Person chosen = person_of(m, member_rights);
            const std::int64_t group = chat;
            const std::int32_t allowed = member_rights;
            // Closing comes before opening, so that the editor lies directly on the list and
            // closing it leads back there.
            close_top(shell);
            opened(*shell, std::make_unique<Editor>(*shell, group, allowed, chosen, exceptions.data()),
                   QStringLiteral("RestrictionEditor.qml"), QStringLiteral("editor"));
            return;
        }
}

// --- The editor --------------------------------------------------------------------------------------

Editor::Editor(Shell &shell, std::int64_t chat, std::int32_t member_rights, Person person,
               Exceptions *exceptions)
    : chat(chat), member_rights(member_rights), member(std::move(person)),
      rights(member.rights & member_rights), shell_(&shell), exceptions_(exceptions) {
    // `rights` was initialised from `member`, not from the moved-out `person`; this relies on
    // `member` being declared before it.
    term_ = term_of(
        shell, [] { return store::text::tr("Ограничения действуют"); }, this);
    // A known end is kept as it stands, a restriction without one starts as Forever, and a new
    // restriction starts with a limited term.
    if (member.until)
        term_->value = Until{*member.until};
    else if (member.restricted)
        term_->value = Forever{};
    else
        term_->value = For{86400};
    connect(term_, &Term::changed, this, &Editor::redraw);
    connect(&shell.store(), &store::Store::changed, this, &Editor::redraw);
}

QString Editor::title() const {
    return member.restricted ? store::text::tr("Ограничения") : store::text::tr("Ограничить");
}

QVariant Editor::person_row() const {
    // The restriction as it was when the editor opened, not the edited one.
    const QString line = member.restricted && shell_
                             ? summary(member.rights, member_rights, member.until, shell_->wall_now())
                             : store::text::tr("Участник");
    return QVariant::fromValue(
        group_admin::person(member_of(member.id, member.name, member.account), member.name, line, false));
}

// A right the group denies is listed as not kept and cannot be switched, and while a request runs
// none can.
std::vector<group_admin::Switch> Editor::rows() const {
    std::vector<group_admin::Switch> out;
    for (const auto &r : group_admin::MEMBER_RIGHTS) {
        const bool allowed = (member_rights & r.bit) != 0;
        out.push_back({QStringLiteral("keep-right-%1").arg(r.bit), store::text::tr(r.label),
                       (kept() & r.bit) != 0, !busy && allowed, r.bit});
    }
    return out;
}

QVariantList Editor::switches() const {
    return variants(rows());
}

QString Editor::end_note() const {
    const auto end = term_->ends();
    if (!end)
        return store::text::tr("Ограничения действуют, пока их не снимут.");
    // The local clock stands in when the shell has gone.
    const std::int64_t now = shell_ ? shell_->wall_now() : text::LocalTime::now().unix;
    return store::text::fill("Ограничения действуют {a0}, затем снимутся сами.",
                             {{"a0", text::until(*end, text::LocalTime::of(now))}});
}

// An existing restriction can be saved even with every right kept; save then sends it without an
// end, which lifts it.
bool Editor::can_save() const {
    // A new restriction that takes nothing away is no restriction.
    return !busy && (member.restricted || kept() != member_rights);
}

// Repeats the conditions under which rows disables a switch, so a direct call cannot grant a
// denied right or alter the rights during a request.
void Editor::toggle(int bit, bool on) {
    if (busy || (member_rights & bit) == 0)
        return;
    rights = group_admin::with_bit(rights, bit, on);
    redraw();
}

void Editor::save() {
    if (!can_save())
        return;
    // Keeping everything lifts the restriction, so it has no end.
    send(kept(), kept() != member_rights ? term_->ends() : std::nullopt);
}

void Editor::lift() {
    // A new restriction is not on the server yet, so there is nothing to lift.
    if (busy || !member.restricted)
        return;
    // Set before send, whose redraw then shows the full rights while the answer is awaited.
    rights = member_rights;
    send(member_rights, std::nullopt);
}

void Editor::cancel() {
    close_top(shell_);
}

void Editor::send(std::int32_t keep, std::optional<std::uint32_t> end) {
    if (!shell_)
        return;
    // Set before the request goes out: toggle, save and lift return early until the answer clears
    // it, so a second press sends nothing.
    busy = true;
    redraw();
    QPointer<Editor> self(this);
    QPointer<Shell> shell = shell_;
    QPointer<Exceptions> exceptions = exceptions_;
    shell_->store()
        .restrict(chat, member.id, keep, end)
        .then(home(shell_), [self, shell, exceptions](store::Ack ack) {
            // Cleared whatever the answer, so that a refused change can be tried again with the
            // edits still in place.
            if (self) {
                self->busy = false;
                self->redraw();
            }
            if (!shell)
                return;
            if (!ack) {
                told(shell, ack.error());
                return;
            }
            // The editor is the topmost dialog while its answer is awaited.
            if (self)
                close_top(shell);
            // Reached on success alone, and also when the editor was closed in the meantime, since
            // the list has changed either way.
            if (exceptions)
                group_exceptions::load(*shell, *exceptions);
        });
}

void show_exceptions(Shell &shell, std::int64_t chat) {
    Exceptions *made = opened(shell, std::make_unique<Exceptions>(shell, chat),
                              QStringLiteral("Exceptions.qml"), QStringLiteral("exceptions"));
    // The entity has no data before this load; with no dialog there is no entity to fill.
    if (made != nullptr)
        load(shell, *made);
}

} // namespace wemb::shell::group_exceptions
