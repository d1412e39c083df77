/*
 * Runs the three community dialogs from opening to answer: creating a community, editing its
 * settings and changing the member's nickname. Each form owns its text inputs, whose edits lead to
 * redraw, and works out validity and changes afresh from their current texts. Saving calls the
 * store, whose answer closes the dialog or, on failure, leaves it open with the error text. The
 * two larger forms raise a saving flag that blocks a second request and cancelling, and they ask
 * before closing over unsaved input. The free functions at the end build a form, hand over its
 * ownership and focus its first field.
 */
#include "shell/communities/forms.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "proto/rules/common.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/newchat/newchat.hpp"
#include "shell/shell.hpp"
#include "text/links.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace wemb::shell::communities {

namespace {

const QString kFolder = QStringLiteral("communities");

// Opens a QML file of the communities folder as one more dialog on top of the form that asks the
// question.
QObject *open_over(Shell &shell, const QString &file, QVariantMap properties) {
    return group::Groups::of(shell).open_dialog(file, std::move(properties), kFolder);
}

} // namespace

Typed typed(const QString &title, const QString &about, const QString &name) {
    return {title.trimmed(), about.trimmed(), name.trimmed().toLower()};
}

Rules rules(const Typed &typed, bool by_name) {
    Rules out;
    const auto title = new_chat::scalars(typed.title);
    out.about_too_long = new_chat::scalars(typed.about) > kAboutMost;
    const bool name_ok = links::is_name(store::utf8(typed.name));
    // An empty name is not marked as bad, so a field nobody has filled in shows no error.
    out.name_bad = !typed.name.isEmpty() && !name_ok;
    // With by_name off, a malformed name does not stand in the way. The title is counted after
    // trimming, so one made of spaces has length 0 and fails.
    out.valid = title >= 1 && title <= kTitleMost && !out.about_too_long && (!by_name || name_ok);
    return out;
}

// An emptied value is a change too: going from the name "club" to an empty one gives an empty
// string, while none means the value stays as it is.
Change change(const Typed &now, const Typed &initial) {
    Change out;
    if (now.title != initial.title)
        out.title = now.title;
    if (now.about != initial.about)
        out.about = now.about;
    if (now.name != initial.name)
        out.name = now.name;
    return out;
}

QString name_note() {
    // The short-link host is part of the one translated text.
    static_assert(links::kShortLinkHost == "wemb.me");
    return store::text::tr("wemb.me/c/имя — от 5 до 32 латинских букв, цифр и «_».");
}

// --- The new-community dialog ------------------------------------------------------------------

QString NewCommunity::about_note() const {
    return about_too_long()
               ? store::text::fill("Не длиннее {ABOUT} символов.", {{"ABOUT", std::int64_t(kAboutMost)}})
               : store::text::tr("Необязательно. Его видят в сообществе и перед вступлением.");
}

// The request id is made once per dialog, so a retry after a failure sends the same id again.
NewCommunity::NewCommunity(Shell &shell)
    : request_id(wemb_proto::rules::new_uuid_v4()), shell_(&shell), title_(std::make_unique<TextInput>()),
      about_(std::make_unique<TextInput>()), name_(std::make_unique<TextInput>()) {
    title_->set_placeholder(store::text::tr("Например, «Киберклуб»"));
    about_->set_placeholder(store::text::tr("О чём это сообщество"));
    name_->set_placeholder(QStringLiteral("cyberclub"));
    for (auto *input : {title_.get(), about_.get(), name_.get()})
        connect(input, &TextInput::changed_by_user, this, &NewCommunity::redraw);
}

NewCommunity::~NewCommunity() = default;

Typed NewCommunity::now() const {
    return typed(title_->text(), about_->text(), name_->text());
}

bool NewCommunity::unsaved() const {
    const Typed t = now();
    // The texts are compared after trimming, so spaces alone are not worth a question. A typed
    // name counts even while the community is not open by name.
    return !saving && (!t.title.isEmpty() || !t.about.isEmpty() || !t.name.isEmpty());
}

void NewCommunity::redraw() {
    // One signal serves the properties that can change, and it goes out only when shown_ finds a
    // difference.
    if (shown_.differ(*this))
        Q_EMIT changed();
}

void NewCommunity::choose(bool by_name) {
    open = by_name;
    redraw();
}

void NewCommunity::create() {
    if (!shell_ || !valid() || saving)
        return;
    const Typed t = now();
    // Raised before the request leaves, so a second press returns at the guard above.
    saving = true;
    failure.reset();
    redraw();
    // The answer may arrive after the dialog or the shell is gone; a QPointer then reads as null,
    // where a captured this would dangle.
    QPointer<NewCommunity> self(this);
    QPointer<Shell> shell = shell_;
    // A name typed before the choice was switched off stays in its input but is not sent.
    shell_->store()
        .create_space(t.title, t.about, request_id, open ? std::optional(t.name) : std::nullopt)
        .then(group_admin::home(shell_), [self, shell](store::Result<std::int64_t> made) {
            // The new community opens even when the dialog is already gone. The closing does
            // depend on the dialog, since it goes by count and would otherwise hit another one.
            if (made) {
                if (self)
                    group_admin::close_dialogs(shell, 1);
                if (shell)
                    shell->open_community(*made);
                return;
            }
            if (!self)
                return;
            // Lowering the flag lets the person try again with the texts still in place.
            self->saving = false;
            self->failure = made.error();
            self->redraw();
        });
}

void NewCommunity::cancel() {
    if (saving)
        return;
    // With nothing typed the dialog closes at once; otherwise the discard question opens over it
    // and answers through keep or drop.
    if (!unsaved()) {
        group_admin::close_dialogs(shell_, 1);
        return;
    }
    if (shell_)
        open_over(*shell_, QStringLiteral("DraftDiscard.qml"),
                  {{QStringLiteral("draft"), QVariant::fromValue(this)},
                   {QStringLiteral("names"), QStringLiteral("community-")},
                   {QStringLiteral("title"), store::text::tr("Не создавать сообщество?")}});
}

void NewCommunity::keep() {
    // One dialog closes, the question, and the form under it stays.
    group_admin::close_dialogs(shell_, 1);
}

void NewCommunity::drop() {
    // Two dialogs close: the question and the form beneath it.
    group_admin::close_dialogs(shell_, 2);
}

// --- The settings editor -------------------------------------------------------------------------

SettingsEdit::SettingsEdit(Shell &shell, const Typed &initial, bool open)
    : initial(initial), open(open), shell_(&shell), title_(std::make_unique<TextInput>()),
      about_(std::make_unique<TextInput>()), name_(std::make_unique<TextInput>()) {
    title_->set_placeholder(store::text::tr("Название сообщества"));
    title_->set_text(initial.title);
    about_->set_placeholder(store::text::tr("О чём это сообщество"));
    about_->set_text(initial.about);
    name_->set_placeholder(QStringLiteral("cyberclub"));
    name_->set_text(initial.name);
    // Connected after the texts are set, so filling in the opening values does not lead to redraw.
    for (auto *input : {title_.get(), about_.get(), name_.get()})
        connect(input, &TextInput::changed_by_user, this, &SettingsEdit::redraw);
}

SettingsEdit::~SettingsEdit() = default;

Typed SettingsEdit::now() const {
    Typed t = typed(title_->text(), about_->text(), name_->text());
    // The name reads as empty here while the input keeps its text, so switching back brings it
    // back. For a community that opened with a name, switching off therefore counts as a change to
    // an empty name.
    if (!open)
        t.name.clear();
    return t;
}

QString SettingsEdit::about_note() const {
    return about_too_long()
               ? store::text::fill("Не длиннее {ABOUT} символов.", {{"ABOUT", std::int64_t(kAboutMost)}})
               : store::text::tr("Его видят в сообществе и перед вступлением.");
}

void SettingsEdit::redraw() {
    if (shown_.differ(*this))
        Q_EMIT changed();
}

void SettingsEdit::choose(bool by_name) {
    open = by_name;
    redraw();
}

void SettingsEdit::save() {
    if (!shell_ || !valid() || !is_changed() || saving)
        return;
    // Only the values that differ are filled in; the others go to the store as none.
    Change c = change(now(), initial);
    saving = true;
    failure.reset();
    redraw();
    // The shared helper takes the answer; it is given this form and the field for the failure
    // text.
    shell_->store()
        .edit_community(std::move(c.title), std::move(c.about), std::move(c.name))
        .then(group_admin::home(shell_),
              group_admin::close_when_saved<SettingsEdit>(shell_, this, &SettingsEdit::failure));
}

void SettingsEdit::cancel() {
    if (saving)
        return;
    if (!is_changed()) {
        group_admin::close_dialogs(shell_, 1);
        return;
    }
    // Whether the values may be saved is read once, as the question opens; the form's texts lie
    // underneath it meanwhile.
    if (shell_)
        open_over(
            *shell_, QStringLiteral("CommunityKeep.qml"),
            {{QStringLiteral("edit"), QVariant::fromValue(this)}, {QStringLiteral("savable"), valid()}});
}

void SettingsEdit::keep_editing() {
    group_admin::close_dialogs(shell_, 1);
}

void SettingsEdit::keep_drop() {
    group_admin::close_dialogs(shell_, 2);
}

void SettingsEdit::keep_save() {
    // The question has to go first, so that the form is the top dialog when the answer to save
    // arrives. The save checks the values again and does nothing when they are not valid.
    group_admin::close_dialogs(shell_, 1);
    save();
}

// --- The nickname ---------------------------------------------------------------------------------

Nickname::Nickname(Shell &shell, const QString &loaded)
    : loaded(loaded), shell_(&shell), input_(std::make_unique<TextInput>()) {
    input_->set_placeholder(store::text::tr("Ник в сообществе"));
    input_->set_text(loaded);
    connect(input_.get(), &TextInput::changed_by_user, this, &Nickname::redraw);
}

Nickname::~Nickname() = default;

bool Nickname::too_long() const {
    return new_chat::scalars(typed()) > kNicknameMost;
}

QString Nickname::note() const {
    return too_long() ? store::text::fill("Не длиннее {NICKNAME} символов.",
                                          {{"NICKNAME", std::int64_t(kNicknameMost)}})
                      : store::text::tr(
                            "Так вас называют в этом сообществе вместо имени. Пустой ник — имя, как везде.");
}

void Nickname::redraw() {
    if (shown_.differ(*this))
        Q_EMIT changed();
}

void Nickname::save() {
    // An empty nickname passes when one was loaded, and so clears it; the text it opened with is
    // blocked as no change.
    if (!shell_ || blocked())
        return;
    QPointer<Nickname> self(this);
    shell_->store().set_nickname(typed()).then(group_admin::home(shell_), [self](store::Ack ack) {
        if (!self)
            return;
        if (ack) {
            group_admin::close_dialogs(self->shell_, 1);
            return;
        }
        // The dialog stays open with what was typed, and the error appears in it.
        self->failure = ack.error();
        self->redraw();
    });
}

void Nickname::cancel() {
    // Closes without a question, even over a changed nickname.
    group_admin::close_dialogs(shell_, 1);
}

void edit_community(Shell &shell) {
    const auto &c = shell.store().community;
    if (!c)
        return;
    // Title and description are trimmed to match what the form reads back from its inputs. A
    // stored " Club " would otherwise differ from "Club" and make the untouched form look changed.
    auto edit = std::make_unique<SettingsEdit>(
        shell, Typed{c->title.trimmed(), c->about.trimmed(), c->public_name.value_or(QString())},
        c->public_name.has_value());
    // Taken before the move below empties the unique_ptr, and used only if the dialog did open.
    TextInput *title = edit->title_input();
    if (group_admin::opened(shell, std::move(edit), QStringLiteral("CommunityEditor.qml"),
                            QStringLiteral("edit"), kFolder) != nullptr)
        title->focus();
}

void edit_nickname(Shell &shell) {
    const auto &c = shell.store().community;
    if (!c)
        return;
    auto nickname = std::make_unique<Nickname>(shell, c->nickname.value_or(QString()));
    // The input's address is likewise fetched while the form is still held here.
    TextInput *input = nickname->input();
    if (group_admin::opened(shell, std::move(nickname), QStringLiteral("NicknameDialog.qml"),
                            QStringLiteral("nickname"), kFolder) != nullptr)
        input->focus();
}

std::optional<QString> community_link(const store::Community &community) {
    // An empty public name is treated like a missing one, so no link ends in a bare "/c/".
    if (!community.public_name || community.public_name->isEmpty())
        return std::nullopt;
    return QStringLiteral("https://") +
           QString::fromUtf8(links::kShortLinkHost.data(), qsizetype(links::kShortLinkHost.size())) +
           QStringLiteral("/c/") + *community.public_name;
}

void copy_community_link(Shell &shell) {
    const auto &c = shell.store().community;
    // Without an open community there is no link either, and both cases leave at the check below.
    const auto link = c ? community_link(*c) : std::nullopt;
    auto *clipboard = QGuiApplication::clipboard();
    if (!link || clipboard == nullptr)
        return;
    clipboard->setText(*link);
    // The note comes after the text is set, so it does not appear when there was nothing to copy.
    shell.on_done(store::text::tr("Ссылка скопирована"));
}

void ask_new_community(Shell &shell) {
    auto draft = std::make_unique<NewCommunity>(shell);
    TextInput *title = draft->title_input();
    if (group_admin::opened(shell, std::move(draft), QStringLiteral("NewCommunity.qml"),
                            QStringLiteral("draft"), QStringLiteral("communities")) != nullptr)
        title->focus();
}

void CommunityForms::ask_new_community(QObject *shell) const {
    // QML passes a plain QObject; when no shell is found for it, the call does nothing.
    if (Shell *s = shell_of(shell))
        communities::ask_new_community(*s);
}

} // namespace wemb::shell::communities
