/*
 * Edits the permissions of one section, for roles and for single members. Overrides lists the
 * targets and opens the Target editor, which changes a working copy of the allow and deny masks
 * until save sends the full list; PersonPicker finds a member and leads to the same editor. The
 * dialogs hold the section's id and look it up again through section_in, because a store change
 * can take it away. The rules shown come from source, which may be the category the section
 * follows instead of the section itself.
 */
#include "shell/communities/overrides/overrides.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/admin/admin.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "ui/palette.hpp"

#include <algorithm>

namespace wemb::shell::permissions {

using namespace std::chrono_literals;

namespace {

const QString kOverridesFolder = QStringLiteral("communities/overrides");
// Typing has to rest this long before the store is asked for members.
constexpr auto kPickPause = 250ms;

} // namespace

// Null when the shell, the community or the section is missing. A result other than null also
// proves that the community is set, which is why callers dereference it without another check.
// Look the section up anew after any store change instead of keeping the pointer.
const store::Section *section_in(const Shell *shell, std::int64_t id) {
    if (shell == nullptr || !shell->store().community)
        return nullptr;
    return shell->store().community->section(id);
}

// --- The dialog ------------------------------------------------------------------------------------

Overrides::Overrides(Shell &shell, std::int64_t section) : section(section), shell_(&shell) {
    connect(&shell.store(), &store::Store::changed, this, &Overrides::redraw);
}

bool Overrides::gone() const {
    return section_in(shell_, section) == nullptr;
}

QString Overrides::title() const {
    const auto *s = section_in(shell_, section);
    if (s == nullptr)
        return {};
    return s->kind == store::SectionKind::Category ? store::text::tr("Права категории")
                                                   : store::text::tr("Права канала");
}

// The hint that the channel still uses its category's rules; empty when it has its own or is gone.
QString Overrides::follows() const {
    const auto *s = section_in(shell_, section);
    if (s == nullptr)
        return {};
    const auto &from = source(*shell_->store().community, *s);
    // Compared by address: source hands back the section itself when nothing is inherited. The
    // line above must therefore bind a reference, as a copy would never compare equal.
    if (&from == s)
        return {};
    return store::text::fill(
        "Права канала сейчас те же, что у категории «{a0}». Изменение здесь даст каналу свои права.",
        {{"a0", store::utf8(from.name)}});
}

// Lists the rules in force, so a channel that follows its category shows the category's targets.
QVariantList Overrides::rows() const {
    const auto *s = section_in(shell_, section);
    if (s == nullptr)
        return {};
    const auto &c = *shell_->store().community;
    return group_admin::variants(target_rows(c, source(c, *s), shell_->store().members));
}

// The roles that can still be added, judged against the same source as rows.
QVariantList Overrides::roles() const {
    const auto *s = section_in(shell_, section);
    if (s == nullptr)
        return {};
    const auto &c = *shell_->store().community;
    return group_admin::variants(addable(c, source(c, *s)));
}

void Overrides::redraw() {
    if (shown_.differ(*this))
        Q_EMIT changed();
}

// Rows of other kinds do not open an editor.
void Overrides::open(const TargetRow &row) {
    if (shell_ && (row.kind == kRole || row.kind == kMember))
        edit_target(*shell_, section, row.kind, row.target, row.name);
}

// The role is looked up again by id, as it may have been deleted since the list was drawn; the
// name too comes from the store and not from the row.
void Overrides::add_role(const AddRole &role) {
    const qint64 id = role.id;
    if (!shell_ || !shell_->store().community)
        return;
    const auto &list = shell_->store().community->roles;
    const auto r = std::find_if(list.begin(), list.end(), [&](const auto &r) { return r.id == id; });
    if (r != list.end())
        edit_target(*shell_, section, kRole, r->id, r->name);
}

void Overrides::add_member() {
    if (shell_)
        pick_person(*shell_, section);
}

void Overrides::close() {
    group_admin::close_top(shell_);
}

// --- The target editor -----------------------------------------------------------------------------

Target::Target(Shell &shell, store::Community community, std::int64_t section,
               store::SectionKind section_kind, QString kind, std::int64_t id, QString label, Masks saved)
    : section(section), section_kind(section_kind), kind(std::move(kind)), id(id), label(std::move(label)),
      saved(saved), masks(saved), shell_(&shell), copy_(std::move(community)) {
    connect(&shell.store(), &store::Store::changed, this, &Target::redraw);
}

// The live community while there is one, otherwise the copy taken when the editor opened, so that
// groups can still be drawn after the community goes away. The reference may point into the store,
// so it should not be kept across a store change.
const store::Community &Target::community() const {
    if (shell_ && shell_->store().community)
        return *shell_->store().community;
    return copy_;
}

// One map per group of rights, each with its label and its rows. The kind of section, fixed at
// opening, decides which rights are on offer.
QVariantList Target::groups() const {
    QVariantList out;
    for (const auto &group : rights(voice_rights(section_kind))) {
        QVariantList rows;
        for (const auto &right : group.rights) {
            RightRow row;
            row.bit = qint64(right.bit);
            row.label = store::text::tr(right.label);
            row.state = state(masks, right.bit);
            // The same test as in choose, so what the view shows as editable is what choose
            // accepts.
            row.editable = roles::switchable(community(), true, busy, right.bit);
            rows.push_back(QVariant::fromValue(row));
        }
        out.push_back(QVariantMap{{QStringLiteral("label"), store::text::tr(group.label)},
                                  {QStringLiteral("rights"), rows}});
    }
    return out;
}

void Target::redraw() {
    if (shown_.differ(*this))
        Q_EMIT changed();
}

// The arguments come from the view and are checked before use: the bit must be one of those groups
// offers, the value -1, 0 or 1, and the right switchable at this moment. Otherwise the masks stay
// as they were.
void Target::choose(qint64 bit, int value) {
    const auto b = SpacePermissions(bit);
    const bool offered = std::ranges::any_of(rights(voice_rights(section_kind)), [&](const auto &g) {
        return std::ranges::any_of(g.rights, [&](const auto &r) { return r.bit == b; });
    });
    if (offered && value >= -1 && value <= 1 && roles::switchable(community(), true, busy, b))
        masks = chosen(masks, b, value);
    redraw();
}

void Target::save() {
    if (can_save())
        permissions::save(*this, false);
}

// Removal takes the same path as saving, only with empty masks in place of the edited ones.
void Target::remove() {
    if (removable() && !busy)
        permissions::save(*this, true);
}

// While a save runs the dialog stays, so that the answer finds it, either to close it or to show
// the failure in it.
void Target::cancel() {
    if (!busy)
        group_admin::close_top(shell_);
}

// Checks the change against the present community, then sends the section's whole list and not
// just this target. On success the editor closes; on failure it stays open with its masks, ready
// for another try.
void save(Target &target, bool remove) {
    Shell *shell = target.shell();
    const auto *s = section_in(shell, target.section);
    if (s == nullptr)
        return;
    const auto &c = *shell->store().community;
    const Masks masks = remove ? Masks{} : target.masks;
    // The dialog may be older than the member's rights: what they may not do is not sent.
    if (!may_change(c, target.saved, masks)) {
        target.failure = store::text::tr("Нет прав на это изменение");
        target.redraw();
        return;
    }
    // The list is built from the rules in force. For a channel that follows its category this
    // means starting from the category's rules and storing the outcome on the channel, which gives
    // it rules of its own.
    const auto list = saved_list(source(c, *s), target.kind, target.id, masks);
    target.busy = true;
    target.failure.reset();
    // Shows the busy state and clears the old failure before the request goes out.
    target.redraw();
    QPointer<Target> self(&target);
    shell->store()
        .set_permissions(target.section, list)
        .then(group_admin::home(shell), [self](store::Ack ack) {
            if (!self)
                return;
            if (ack) {
                group_admin::close_top(self->shell());
                return;
            }
            // Cleared only on failure: after a success the editor closes, and staying busy until
            // then keeps it from saving twice.
            self->busy = false;
            self->failure = ack.error();
            self->redraw();
        });
}

// --- The person picker -----------------------------------------------------------------------------

PersonPicker::PersonPicker(Shell &shell, std::int64_t section, std::int64_t community)
    : section(section), community(community), shell_(&shell), search_(std::make_unique<TextInput>()) {
    search_->set_placeholder(store::text::tr("Имя или ник"));
    connect(search_.get(), &TextInput::changed_by_user, this, [this] { search(search_->text()); });
    connect(&shell.store(), &store::Store::changed, this, &PersonPicker::redraw);
}

PersonPicker::~PersonPicker() = default;

// result has three levels: no value means no answer yet, an error means the search failed, and a
// list may be empty or not. A new search leaves the old result in place, so Loading shows only
// before the first answer.
PersonPicker::State PersonPicker::listed() const {
    if (!result)
        return State::Loading;
    if (!*result)
        return State::Failed;
    return (*result)->empty() ? State::Empty : State::Ready;
}

// Searches again with the text now in the field, which also serves to retry after a failure.
void PersonPicker::load() {
    search(search_->text());
}

QString PersonPicker::failure_text() const {
    return result && !*result ? result->error() : QString();
}

QVariantList PersonPicker::rows() const {
    QVariantList out;
    if (!result || !*result)
        return out;
    for (const auto &m : **result) {
        group_admin::Person p;
        p.user = m.id;
        p.key = view_text(m.id);
        p.face = theme::person_index(m.id);
        p.name = m.name;
        p.initials = m.name;
        if (m.username)
            p.subtitle = QLatin1Char('@') + *m.username;
        p.account = m.mobile_account_id.value_or(QString());
        // With a username the label reads "Name, @nick", without one just the name.
        p.label = p.subtitle.isEmpty() ? p.name : p.name + QStringLiteral(", ") + p.subtitle;
        p.clickable = true;
        out.push_back(QVariant::fromValue(p));
    }
    return out;
}

void PersonPicker::search(const QString &text) {
    if (!shell_)
        return;
    // Replacing the task drops the older search, waiting or asking, with its answer.
    task_ = std::make_unique<store::Task>();
    QPointer<PersonPicker> self(this);
    // Belongs to this task and not to the picker: once a newer search has replaced the task it is
    // null, even though the picker is still alive.
    QPointer<QObject> context = task_->context();
    // Typing "an" and then "ann" within 250 ms asks the store once, for "ann".
    task_->after(*shell_->context().clock, kPickPause, [self, context, text] {
        if (!self || !self->shell_ || !context)
            return;
        self->shell_->store()
            .find_space_members(self->community, text)
            .then(context, [self](store::Result<std::vector<store::Member>> answer) {
                if (!self)
                    return;
                // Failures are stored too; listed and failure_text read them from here.
                self->result = std::move(answer);
                self->redraw();
            });
    });
}

// The row is matched by user id against the present result, which may have been replaced since the
// row was drawn; a person no longer in it is ignored.
void PersonPicker::choose(const group_admin::Person &row) {
    const qint64 user = row.user;
    if (!shell_ || !result || !*result)
        return;
    for (const auto &m : **result)
        if (m.id == user) {
            Shell *shell = shell_;
            const std::int64_t id = m.id;
            const QString name = m.name;
            group_admin::close_top(shell);
            edit_target(*shell, section, kMember, id, name);
            return;
        }
}

void PersonPicker::cancel() {
    group_admin::close_top(shell_);
}

void show_overrides(Shell &shell, qint64 section) {
    if (section_in(&shell, section) == nullptr)
        return;
    group_admin::opened(shell, std::make_unique<Overrides>(shell, section),
                        QStringLiteral("SectionOverrides.qml"), QStringLiteral("overrides"),
                        kOverridesFolder);
}

// Opens the editor on what the target has now in the rules in force, which for a following channel
// are the category's.
void edit_target(Shell &shell, std::int64_t section, const QString &kind, std::int64_t id,
                 const QString &label) {
    const auto *s = section_in(&shell, section);
    if (s == nullptr)
        return;
    const auto &c = *shell.store().community;
    const auto *o = find(source(c, *s), kind, id);
    // A target without an entry starts from empty masks. That is the case for a role or member
    // just being added.
    const Masks saved = o != nullptr ? Masks{o->allow, o->deny} : Masks{};
    group_admin::opened(shell, std::make_unique<Target>(shell, c, section, s->kind, kind, id, label, saved),
                        QStringLiteral("TargetEditor.qml"), QStringLiteral("target"), kOverridesFolder);
}

void pick_person(Shell &shell, std::int64_t section) {
    if (section_in(&shell, section) == nullptr)
        return;
    // The community's id is fixed here, so later searches stay within the community the picker was
    // opened for.
    auto picker = std::make_unique<PersonPicker>(shell, section, shell.store().community->id);
    PersonPicker *made = picker.get();
    if (group_admin::opened(shell, std::move(picker), QStringLiteral("OverridePicker.qml"),
                            QStringLiteral("picker"), kOverridesFolder) == nullptr)
        return;
    // The empty query fetches the first list, after the same pause as typing. It runs only once
    // the dialog is known to be open, since made would otherwise point at nothing usable.
    made->search(QString());
    made->search_input()->focus();
}

} // namespace wemb::shell::permissions
