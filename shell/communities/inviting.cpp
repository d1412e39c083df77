/*
 * Lists the people who can be invited, tracks which are ticked, and sends the invitations in a
 * single request. Typing in the search field and store changes both lead to redraw, which emits
 * changed when the visible state differs, and the views then read the rows and the counter again.
 * Picks are held as peer ids apart from the rows, so a query that hides a person does not unpick
 * them. A successful send closes the dialog; a failed one leaves it open with the error.
 */
#include "shell/communities/inviting.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "ui/palette.hpp"

namespace wemb::shell::invites {

// The result points into the two vectors passed in, so it must be used before either of them
// changes.
std::vector<const store::Chat *> candidates(const std::vector<store::Chat> &chats,
                                            const std::vector<store::Chat> &archived, const QString &query) {
    const QString q = query.trimmed().toLower();
    std::vector<const store::Chat *> out;
    for (const auto *list : {&chats, &archived})
        for (const auto &chat : *list)
            if (!chat.is_group && !chat.is_saved && chat.peer &&
                (q.isEmpty() || chat.name.toLower().contains(q)))
                out.push_back(&chat);
    return out;
}

InviteDialog::InviteDialog(Shell &shell) : shell_(&shell), search_(std::make_unique<TextInput>()) {
    search_->set_placeholder(store::text::tr("Найти"));
    connect(search_.get(), &TextInput::changed_by_user, this, &InviteDialog::redraw);
    connect(&shell.store(), &store::Store::changed, this, &InviteDialog::redraw);
}

InviteDialog::~InviteDialog() = default;

QVariantList InviteDialog::rows() const {
    QVariantList out;
    if (!shell_)
        return out;
    const auto &lists = shell_->store().lists;
    for (const store::Chat *chat : candidates(lists.chats, lists.archived, search_->text())) {
        Candidate c;
        c.id = *chat->peer;
        c.key = view_text(c.id);
        c.face = theme::person_index(c.id);
        c.name = chat->name;
        c.account = chat->mobile_account_id.value_or(QString());
        c.label = store::text::fill("Пригласить: {a0}", {{"a0", store::utf8(chat->name)}});
        c.picked = picked.contains(*chat->peer);
        // At the cap the unpicked rows go disabled while the picked ones stay enabled: with 50
        // picked, one can still be taken off to make room for another.
        c.enabled = c.picked || picked.size() < kAtOnce;
        out.push_back(QVariant::fromValue(c));
    }
    return out;
}

QString InviteDialog::counter() const {
    if (picked.empty())
        return {};
    return store::text::fill("Выбрано: {a0} из {AT_ONCE}",
                             {{"a0", std::int64_t(picked.size())}, {"AT_ONCE", std::int64_t(kAtOnce)}});
}

void InviteDialog::redraw() {
    if (shown_.differ(*this))
        Q_EMIT changed();
}

// Toggles the person. The cap is tested here as well as in rows, so a 51st pick changes nothing.
void InviteDialog::pick(const Candidate &row) {
    const qint64 id = row.id;
    const auto person = id;
    if (picked.contains(person))
        picked.erase(person);
    else if (picked.size() < kAtOnce)
        picked.insert(person);
    redraw();
}

void InviteDialog::send() {
    if (!shell_ || picked.empty())
        return;
    // The dialog or the shell may be destroyed before the answer arrives; the guarded pointers
    // then read as null.
    QPointer<InviteDialog> self(this);
    QPointer<Shell> shell = shell_;
    shell_->store()
        .invite_people({picked.begin(), picked.end()})
        .then(group_admin::home(shell_), [self, shell](store::Result<QString> said) {
            if (said) {
                if (self)
                    self->cancel();
                // Reported through the shell even if the dialog was closed while the request ran.
                if (shell)
                    shell->on_done(*said);
                return;
            }
            if (!self)
                return;
            // The picks are kept, so the same people can be sent again.
            self->failure = said.error();
            self->redraw();
        });
}

void InviteDialog::cancel() {
    group_admin::close_top(shell_);
}

void ask_invite(Shell &shell) {
    if (!shell.store().community)
        return;
    auto dialog = std::make_unique<InviteDialog>(shell);
    // Taken before the dialog is moved away, and used only when opening succeeded.
    TextInput *search = dialog->search();
    if (group_admin::opened(shell, std::move(dialog), QStringLiteral("InviteDialog.qml"),
                            QStringLiteral("invite"), QStringLiteral("communities")) != nullptr)
        search->focus();
}

} // namespace wemb::shell::invites
