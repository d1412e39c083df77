/*
 * Works out what the group editor draws and carries an edit from loading, through the
 * unsaved-changes prompt, to saving. Groups::edit_group, at the end, opens the dialog around a
 * form and passes the server's answer to took(), which sets the baseline that form_plan() compares
 * the typed fields with. Saving goes in two steps, the texts first and the photo after them;
 * saving stays set throughout unless failed() clears it, so a second save cannot start in between.
 * Handlers change the form's state and then call redraw(), and plan() is worked out again from
 * that state.
 */
#include "shell/groups/form.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/faces.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/groups/groups.hpp"
#include "shell/newchat/newchat.hpp"
#include "shell/shell.hpp"
#include "ui/palette.hpp"

#include <QQmlEngine>

namespace wemb::shell::group {

// Nothing counts as changed before the loaded texts are there, so a photo picked during loading
// does not enable saving yet. A description of 255 characters can be saved; at 256 the hint turns
// into the error and saving is disabled.
FormPlan form_plan(const FormInput &in) {
    FormPlan plan;
    using State = ui::LoadedListBase::State;
    plan.body = in.load_failed ? State::Failed : in.loaded ? State::Ready : State::Loading;
    plan.tile = in.title;
    plan.changed = in.loaded && (in.title.toUtf8() != in.loaded->first.toUtf8() ||
                                 in.about.toUtf8() != in.loaded->second.toUtf8() || in.photo_changed);
    const bool too_long = new_chat::scalars(in.about) > kAboutMost;
    plan.hint_error = too_long;
    plan.hint = too_long
                    ? store::text::fill("Не больше {ABOUT} знаков.", {{"ABOUT", std::int64_t(kAboutMost)}})
                    : store::text::tr("Описание видят все участники на странице группы.");
    plan.save_enabled = plan.changed && !in.title.isEmpty() && !too_long && !in.saving;
    return plan;
}

// The name given by the caller stands in the title field until took() replaces it with the loaded
// one.
Form::Form(Shell &shell, std::int64_t chat, const QString &name)
    : chat(chat), shell_(&shell), title_(std::make_unique<TextInput>()),
      about_(std::make_unique<TextInput>(8)) {
    title_->set_placeholder(store::text::tr("Название группы"));
    title_->set_text(name);
    about_->set_placeholder(store::text::tr("Описание"));
    for (auto *input : {title_.get(), about_.get()})
        connect(input, &TextInput::changed_by_user, this, &Form::redraw);
    // The group's photo follows the store's row and picture cache.
    connect(&shell.store(), &store::Store::changed, this, &Form::redraw);
}

Form::~Form() = default;

std::pair<QString, QString> Form::typed() const {
    return {title_->text().trimmed(), about_->text().trimmed()};
}

int Form::face() const {
    return theme::person_index(chat);
}

bool Form::is_changed() const {
    return plan().changed;
}

FormPlan Form::plan() const {
    auto [title, about] = typed();
    // The braces fill FormInput by position, so the order here has to follow the order of its
    // fields.
    return form_plan({loaded, load_failure.has_value(), saving, std::move(title), std::move(about),
                      picked.has_value() || photo_removed});
}

bool Form::group_has_photo() const {
    const store::Chat *row = shell_ ? shell_->store().lists.find_chat(chat) : nullptr;
    return row != nullptr && row->photo.has_value();
}

bool Form::has_photo() const {
    return picked.has_value() || (!photo_removed && group_has_photo());
}

QVariant Form::photo() const {
    if (picked)
        return faces::view_image(picked->preview);
    const store::Chat *row = shell_ && !photo_removed ? shell_->store().lists.find_chat(chat) : nullptr;
    const QImage face = row != nullptr ? shell_->chat_face(*row) : QImage();
    return faces::view_image(face);
}

// The baseline is trimmed just as typed() trims the fields: a loaded title " Club " is compared as
// "Club", so an untouched form is not taken for a changed one. An answer overwrites whatever was
// typed while it was awaited; an error leaves the fields alone and makes the plan's body Failed.
void Form::took(const std::expected<std::pair<QString, QString>, QString> &info) {
    if (!info) {
        load_failure = info.error();
    } else {
        title_->set_text(info->first);
        about_->set_text(info->second);
        loaded = std::pair{info->first.trimmed(), info->second.trimmed()};
    }
    redraw();
}

// Checks the title, the length and saving itself because keep_save() calls it without asking
// can_save(). With both texts unchanged, the text request is skipped and only the photo step runs.
void Form::save() {
    if (!loaded || !shell_)
        return;
    // A copy of what is sent: it becomes the new baseline on success, even if the fields have been
    // edited since.
    const auto edited = typed();
    const auto &[title, about] = edited;
    if (title.isEmpty() || new_chat::scalars(about) > kAboutMost || saving)
        return;
    saving = true;
    save_failure.reset();
    redraw();
    if (title.toUtf8() == loaded->first.toUtf8() && about.toUtf8() == loaded->second.toUtf8()) {
        save_photo();
        return;
    }
    QPointer<Form> self(this);
    auto task = shell_->store().edit_group(chat, title, loaded->first, about, loaded->second);
    task.then(this, [self, edited](store::Ack ack) {
        if (!self)
            return;
        if (!ack) {
            self->failed(ack.error());
            return;
        }
        // A second try sends only what is left.
        self->loaded = edited;
        self->save_photo();
    });
}

// A picked photo is sent as its bytes, a removal as an empty optional. Both marks are cleared only
// after success, so after a failure the next save() sends the same photo change again.
void Form::save_photo() {
    if (!shell_)
        return;
    if (!picked && !photo_removed) {
        close(1);
        return;
    }
    QPointer<Form> self(this);
    auto jpeg = picked ? std::optional(picked->jpeg) : std::nullopt;
    shell_->store().set_photo_of(chat, std::move(jpeg), false).then(this, [self](store::Ack ack) {
        if (!self)
            return;
        if (!ack) {
            self->failed(ack.error());
            return;
        }
        self->picked.reset();
        self->photo_removed = false;
        self->close(1);
    });
}

void Form::failed(const QString &why) {
    saving = false;
    save_failure = why;
    redraw();
}

// The prompt lies over the editor, so two dialogs are open while it asks. It is told whether a
// title is typed, since save() refuses an empty one.
void Form::cancel() {
    if (!is_changed()) {
        close(1);
        return;
    }
    QPointer<Groups> groups = shell_ ? &Groups::of(*shell_) : nullptr;
    if (groups)
        groups->open_dialog(QStringLiteral("KeepPrompt.qml"),
                            {{QStringLiteral("form"), QVariant::fromValue(this)},
                             {QStringLiteral("titled"), !typed().first.isEmpty()}});
}

void Form::choose_photo() {
    if (!shell_)
        return;
    QPointer<Form> self(this);
    new_chat::Photos::of(*shell_).pick(store::text::tr("Выбрать"), [self](new_chat::Photo photo) {
        if (!self)
            return;
        self->picked = std::move(photo);
        self->photo_removed = false;
        self->redraw();
    });
}

void Form::remove_photo() {
    picked.reset();
    // Only a photo the group really has needs removing. If the group has none, dropping a picked
    // photo brings the form back to unchanged.
    photo_removed = group_has_photo();
    redraw();
}

void Form::keep_editing() {
    close(1);
}

// Two dialogs go: the prompt and the editor beneath it.
void Form::keep_drop() {
    close(2);
}

void Form::keep_save() {
    // The prompt has to go first, because a successful save closes just the topmost dialog, which
    // must then be the editor.
    close(1);
    save();
}

void Form::close(int dialogs) {
    group_admin::close_dialogs(shell_.data(), dialogs);
}

} // namespace wemb::shell::group

namespace wemb::shell {

void group::Groups::edit_group(qint64 chat, const QString &name) {
    if (!shell_)
        return;
    auto form = std::make_unique<group::Form>(*shell_, chat, name);
    // The form has no parent yet, so this keeps the QML engine's garbage collector from deleting
    // it.
    QQmlEngine::setObjectOwnership(form.get(), QQmlEngine::CppOwnership);
    QObject *dialog = open_dialog(QStringLiteral("GroupEditor.qml"),
                                  {{QStringLiteral("form"), QVariant::fromValue(form.get())}});
    if (dialog == nullptr)
        return;
    // The form goes with the editor; a load still waiting then finds it gone.
    QPointer<group::Form> self = form.get();
    // Ownership passes to the dialog only once there is one; on the early return above, the
    // unique_ptr deletes the form.
    form.release()->setParent(dialog);
    shell_->store().group_info(chat).then(self.data(), [self](store::Result<v1::GroupInfo> info) {
        if (!self)
            return;
        if (!info)
            self->took(std::unexpected(info.error()));
        else
            self->took(
                std::pair{QString::fromStdString(info->title()), QString::fromStdString(info->about())});
    });
    self->title_input()->focus();
}

} // namespace wemb::shell
