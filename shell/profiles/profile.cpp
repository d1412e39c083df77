/*
 * Derives what the own profile dialog shows and sends the user's edits back. NameForm holds only
 * what is typed, picked or under way. plan() joins that with the live account, friendship and
 * feature records, and profile_plan computes the view from them without side effects, so emitting
 * changed is enough to redraw. A save goes in a fixed order, name first and photo after it, and
 * the dialog closes at the end; a colour is sent at once, apart from the save. Callbacks hold
 * QPointers because the form or the shell may be gone when an answer comes.
 */
#include "shell/profiles/profile.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/faces.hpp"
#include "shell/newchat/newchat.hpp"
#include "shell/profiles/profiles.hpp"
#include "shell/shell.hpp"
#include "ui-tools/colors.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

#include <algorithm>
#include <array>

namespace wemb::shell::profile {

using store::text::fill;
using store::text::tr;

// GCC 12 warns falsely that the unset payload of an empty optional, expected or variant is read once
// it is moved inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::vector<Swatch> swatches(std::int64_t me, std::optional<std::int32_t> current) {
    static constexpr std::array<const char *, 8> kLabels = {"Авто",    "Красный",   "Оранжевый", "Фиолетовый",
                                                            "Зелёный", "Бирюзовый", "Голубой",   "Розовый"};
    // An index outside 0 to 6 becomes none, so automatic is marked; kept as 9, it would leave the
    // row with no selected swatch.
    if (current && (*current < 0 || *current > 6))
        current.reset();
    std::vector<Swatch> out;
    // The label index is number + 1: -1 reads "Авто" at 0 and 6 reads "Розовый" at 7, so the loop
    // bounds and the label array must change together.
    for (int number = -1; number <= 6; ++number) {
        Swatch s;
        s.number = number;
        s.id = QStringLiteral("my-colour-%1").arg(number);
        s.label = tr(kLabels[std::size_t(number + 1)]);
        // C++ keeps the dividend's sign in %, hence the second step: for me = -1, -1 % 7 is -1,
        // plus 7 is 6.
        s.colour = number >= 0 ? number : int(((me % 7) + 7) % 7);
        s.selected = number < 0 ? !current : current == number;
        s.accessible = s.selected ? fill("{label}, выбран", {{"label", store::utf8(s.label)}}) : s.label;
        out.push_back(std::move(s));
    }
    return out;
}
#pragma GCC diagnostic pop

ProfilePlan profile_plan(const ProfileInput &in) {
    ProfilePlan plan;
    // The account decides before the failure does: once a record is there, a failed reload leaves
    // the dialog in Editing.
    if (in.account == nullptr) {
        plan.body = in.load_failure ? ProfilePlan::Body::Failed : ProfilePlan::Body::Loading;
        plan.failure = in.load_failure.value_or(QString());
    } else {
        plan.body = ProfilePlan::Body::Editing;
        // Before the input is filled its empty text would differ from the account's name and pass
        // for a rename, so nothing counts as changed until then.
        plan.changed = in.filled && (in.name.toUtf8() != in.account->full_name.toUtf8() || in.photo_changed);
        plan.shown_name = in.name.isEmpty() ? in.account->full_name : in.name;
        plan.email = in.account->email.value_or(QString());
    }
    plan.colours = in.colours;
    // No record, no username and an empty username all end up as none.
    const std::optional<QString> username =
        in.friends && in.friends->username && !in.friends->username->isEmpty() ? in.friends->username
                                                                               : std::nullopt;
    plan.username = username ? QStringLiteral("@") + *username : tr("Не задано");
    plan.username_button = username ? tr("Изменить") : tr("Задать");
    plan.code = in.friends ? in.friends->code : QString();
    // A cleared name is a change that cannot be saved, so changed and save_enabled may differ.
    plan.save_enabled = !in.saving && plan.changed && !in.name.isEmpty();
    return plan;
}

NameForm::NameForm(Shell &shell) : shell_(&shell) {
    input_.set_placeholder(store::text::tr("Имя"));
    connect(&input_, &TextInput::changed_by_user, this, &NameForm::changed);
    // The people entity's records, the own photo and the colour cache all reach the shell.
    connect(&shell, &ui::Entity::changed, this, &NameForm::refresh);
    connect(&shell.store(), &store::Store::changed, this, &NameForm::changed);
    // Catches an account record that arrived before the connections above were made.
    refresh();
}

NameForm::~NameForm() = default;

void NameForm::refresh() {
    const auto *people = shell_ ? shell_->people() : nullptr;
    // Fills only once: a later reload of the account must not overwrite what the user is typing.
    if (!filled && people && people->account()) {
        filled = true;
        input_.set_text(people->account()->full_name);
    }
    Q_EMIT changed();
}

// A name of spaces alone comes out empty and therefore cannot be saved.
QString NameForm::typed() const {
    return input_.text().trimmed();
}

// The account and friends pointers borrow from the people entity for this call only; the returned
// plan holds its own strings.
ProfilePlan NameForm::plan() const {
    ProfileInput in;
    if (const auto *people = shell_ ? shell_->people() : nullptr) {
        in.account = people->account() ? &*people->account() : nullptr;
        in.friends = people->friends() ? &*people->friends() : nullptr;
        in.load_failure = people->error();
    }
    in.filled = filled;
    in.saving = saving;
    in.name = typed();
    in.photo_changed = picked || photo_removed;
    if (shell_) {
        const auto &features = shell_->store().lists.connection.features;
        in.colours = std::find(features.begin(), features.end(), "profile_colors") != features.end();
    }
    return profile_plan(in);
}

QImage NameForm::own_face() const {
    const auto *people = shell_ ? shell_->people() : nullptr;
    if (!people || !people->account())
        return {};
    return shell_->person_face(people->account()->id);
}

QVariant NameForm::photo() const {
    if (picked)
        return faces::view_image(picked_preview);
    if (photo_removed)
        return {};
    return faces::view_image(own_face());
}

int NameForm::face() const {
    return theme::person_index(shell_ ? shell_->own_id() : 0);
}

QVariantList NameForm::swatch_list() const {
    QVariantList out;
    if (!shell_)
        return out;
    const std::int64_t own = shell_->own_id();
    for (const auto &s : swatches(own, colors::lookup(own)))
        out.push_back(QVariant::fromValue(s));
    return out;
}

// Repeats the plan's conditions, since keep_save calls it without asking the plan. The photo is
// sent only after the rename succeeded, or at once when the name is unchanged.
void NameForm::save() {
    auto *people = shell_ ? shell_->people() : nullptr;
    const QString name = typed();
    if (!people || name.isEmpty() || saving || !filled || !people->account())
        return;
    const bool renamed = name.toUtf8() != people->account()->full_name.toUtf8();
    if (!renamed && !picked && !photo_removed)
        return;
    // Set and announced before anything is sent, so the save button is off while the answer is
    // awaited.
    saving = true;
    failure.reset();
    Q_EMIT changed();
    if (!renamed) {
        save_photo();
        return;
    }
    // The save outlives a form closed meanwhile: the people entity still takes the answer.
    QPointer<NameForm> self(this);
    shell_->watch(people->rename(name), [self](people::Pending<void>::Outcome outcome) {
        if (!self)
            return;
        if (!outcome) {
            self->failed(outcome.error());
            return;
        }
        self->save_photo();
    });
}

void NameForm::save_photo() {
    if (!shell_ || (!picked && !photo_removed)) {
        close(1);
        return;
    }
    // A second try after a failure sends only what is left.
    QPointer<NameForm> self(this);
    // An empty picked here means removal, since the check above let only a picked or a removed
    // photo through.
    Profiles::of(*shell_).set_my_photo(picked, [self](std::optional<QString> failure) {
        if (!self)
            return;
        if (failure) {
            self->failed(*failure);
            return;
        }
        self->picked.reset();
        self->photo_removed = false;
        self->close(1);
    });
}

// The typed name and the picked photo stay, so the user can save again.
void NameForm::failed(const QString &why) {
    saving = false;
    failure = why;
    Q_EMIT changed();
}

// Asks by changed, not by save_enabled, so a cleared name also brings up the prompt; named tells
// the prompt whether there is a name to save.
void NameForm::cancel() {
    if (!plan().changed) {
        close(1);
        return;
    }
    if (shell_)
        Profiles::of(*shell_).open_dialog(QStringLiteral("ProfileKeep.qml"),
                                          {{QStringLiteral("form"), QVariant::fromValue(this)},
                                           {QStringLiteral("named"), !typed().isEmpty()}});
}

// The outcome is not awaited here: it reaches the dialog through the shell's changed signal and
// refresh.
void NameForm::retry() {
    if (auto *people = shell_ ? shell_->people() : nullptr)
        people->load();
}

void NameForm::open_username() {
    if (shell_)
        Profiles::of(*shell_).ask_username();
}

void NameForm::copy_code() {
    const auto *people = shell_ ? shell_->people() : nullptr;
    if (!people || !people->friends() || people->friends()->code.isEmpty())
        return;
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(people->friends()->code);
    shell_->on_done(store::text::tr("Код скопирован"));
}

void NameForm::choose_photo() {
    if (!shell_)
        return;
    QPointer<NameForm> self(this);
    new_chat::Photos::of(*shell_).pick(store::text::tr("Выбрать"), [self](new_chat::Photo photo) {
        // A refused file leaves an earlier pick as it was; refused_photo has already told the
        // user.
        if (!self || !self->shell_ || refused_photo(*self->shell_, photo.jpeg))
            return;
        self->picked = std::move(photo.jpeg);
        self->picked_preview = std::move(photo.preview);
        self->photo_removed = false;
        Q_EMIT self->changed();
    });
}

void NameForm::remove_photo() {
    picked.reset();
    picked_preview = QImage();
    // Without a stored photo, dropping a fresh pick leaves nothing to save; with one, it marks the
    // stored photo for removal as well.
    photo_removed = !own_face().isNull();
    Q_EMIT changed();
}

void NameForm::choose_colour(int number) {
    if (!shell_ || number < -1 || number > 6)
        return;
    const std::int64_t own = shell_->own_id();
    const auto current = colors::lookup(own);
    // Choosing the swatch already selected sends nothing.
    if (number < 0 ? !current : current == number)
        return;
    // The answer is tied to the shell, not the form, so it is handled even after the dialog
    // closed.
    QPointer<Shell> shell = shell_;
    shell_->store()
        .set_profile_color(number < 0 ? std::nullopt : std::optional<std::uint32_t>(std::uint32_t(number)))
        .then(shell_, [shell](store::Ack ack) {
            if (!shell)
                return;
            if (!ack)
                shell->on_failure(ack.error());
            shell->repaint();
        });
}

void NameForm::keep_editing() {
    close(1);
}

void NameForm::keep_drop() {
    // Two dialogs go: the prompt and the profile under it.
    close(2);
}

void NameForm::keep_save() {
    // The prompt closes first, so that the close(1) at the end of the save takes the profile
    // dialog itself.
    close(1);
    save();
}

void NameForm::close(int dialogs) {
    if (shell_)
        if (auto *root = ui::RootItem::of(shell_->window()))
            root->dialogs()->close(dialogs);
}

} // namespace wemb::shell::profile
