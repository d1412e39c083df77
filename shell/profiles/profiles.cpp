/*
 * Serves the person page beside the open chat and opens the own profile and username dialogs. The
 * page's getters and handlers look up the open chat's row afresh on each call, and the handlers
 * pass the action on to the people entity, the store or the sidebar, home and threads views. A
 * change of the shell or the store is passed on as this entity's own notification, after which QML
 * asks again. Photos go through refused_photo before they are sent, and answers that come later
 * check that the shell still exists.
 */
#include "shell/profiles/profiles.hpp"
#include "shell/faces.hpp"
#include "shell/threads/threads.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/attach/photo.hpp"
#include "shell/chat/column_view.hpp"
#include "shell/entity.hpp"
#include "shell/home/home.hpp"
#include "shell/newchat/newchat.hpp"
#include "shell/profiles/profile.hpp"
#include "shell/profiles/username.hpp"
#include "shell/shell.hpp"
#include "shell/sidebar/sidebar.hpp"
#include "ui-tools/picture_decode.hpp"
#include "ui/enums.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

namespace wemb::shell::profile {

// Relays both sources, because the page is built from the shell's open place and people records as
// well as the store's rows.
Profiles::Profiles(Shell &shell) : ui::Entity(&shell), shell_(shell) {
    setObjectName(QStringLiteral("profiles"));
    connect(&shell_, &ui::Entity::changed, this, [this] { notify(); });
    connect(&shell_.store(), &store::Store::changed, this, [this] { notify(); });
}

Profiles::~Profiles() = default;

Profiles &Profiles::of(Shell &shell) {
    return entity_of<Profiles>(shell);
}

Profiles *ProfileViews::of(QObject *shell) const {
    return entity_for_qml(shell, &Profiles::of);
}

QObject *Profiles::open_dialog(const QString &file, QVariantMap properties) {
    // Each dialog opened here gets this entity as its profiles property, next to the caller's own
    // properties.
    properties.insert(QStringLiteral("profiles"), QVariant::fromValue(this));
    return shell::open_dialog(shell_.window(), components_, QStringLiteral("profiles"), file, properties);
}

// --- The person page ---------------------------------------------------------------------------------

const store::Chat *Profiles::open_row() const {
    // The common precondition of the page's handlers: null when no chat is open, when its row is
    // not in the lists, or when it is a group. The pointer leads into the store's lists, so it is
    // looked up anew instead of being kept.
    const auto &open = shell_.open();
    if (open.kind != Place::Kind::Chat)
        return nullptr;
    const store::Chat *row = shell_.store().lists.find_chat(open.id);
    return row != nullptr && !row->is_group ? row : nullptr;
}

std::optional<person::PersonPlan> Profiles::person_plan() const {
    const store::Chat *row = open_row();
    if (row == nullptr)
        return std::nullopt;
    person::PersonInput in;
    const auto *people = shell_.people();
    in.friends = people && people->friends() ? &*people->friends() : nullptr;
    in.people = people != nullptr;
    const auto &features = shell_.store().lists.connection.features;
    in.reports = std::find(features.begin(), features.end(), "reports") != features.end();
    auto &hooks = chat::ChatView::of(shell_).hooks;
    // call() invokes start_call after checking only the plan's calls flag, so whether that hook is
    // set has to be tested here.
    in.calls_available = hooks.calls_available && hooks.calls_available() && hooks.start_call;
    in.now = text::LocalTime::of(hooks.now ? std::int64_t(hooks.now()) : std::int64_t(std::time(nullptr)));
    return person::person_plan(*row, in);
}

// The argument is not read; a QML binding that passes it is evaluated again when the value
// changes. Without a person the page gets a default plan, not an invalid value.
QVariant Profiles::person(quint64) const {
    return QVariant::fromValue(person_plan().value_or(person::PersonPlan{}));
}

QVariant Profiles::shared(quint64) const {
    const auto &open = shell_.open();
    // Groups count here too, unlike in open_row; 0 stands for no open chat.
    const std::int64_t chat = open.kind == Place::Kind::Chat ? open.id : 0;
    return QVariant::fromValue(person::shared_block(shell_.store().preview, chat));
}

bool Profiles::group(quint64) const {
    const auto &open = shell_.open();
    const store::Chat *row =
        open.kind == Place::Kind::Chat ? shell_.store().lists.find_chat(open.id) : nullptr;
    return row != nullptr && row->is_group;
}

QVariant Profiles::face(quint64) const {
    const store::Chat *row = open_row();
    const QImage image = row ? shell_.chat_face(*row) : QImage();
    return faces::view_image(image);
}

QVariant Profiles::picture(const QString &key, quint64) const {
    const QImage image = key.isEmpty() ? QImage() : shell_.picture(key);
    return faces::view_image(image);
}

void Profiles::copy_username() {
    const auto plan = person_plan();
    if (!plan || plan->username.isEmpty())
        return;
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setText(plan->username);
}

void Profiles::call(bool video) {
    const store::Chat *row = open_row();
    const auto plan = person_plan();
    // The hook gets its own copy of the row, so it does not depend on the pointer into the lists.
    if (row && plan && plan->calls)
        chat::ChatView::of(shell_).hooks.start_call(store::Chat(*row), video);
}

void Profiles::add_friend() {
    const store::Chat *row = open_row();
    auto *people = shell_.people();
    // A request is addressed by username, while accept, decline and unfriend use the account id,
    // so the preconditions differ.
    if (!row || !row->username || row->username->isEmpty() || !people)
        return;
    home::after_people(shell_, people->add_friend(*row->username), store::text::tr("Заявка отправлена"));
}

void Profiles::accept() {
    const store::Chat *row = open_row();
    auto *people = shell_.people();
    if (row && row->mobile_account_id && people)
        home::after_people(shell_, people->accept(*row->mobile_account_id), std::nullopt);
}

void Profiles::decline() {
    const store::Chat *row = open_row();
    auto *people = shell_.people();
    if (row && row->mobile_account_id && people)
        home::after_people(shell_, people->remove(*row->mobile_account_id), std::nullopt);
}

void Profiles::unfriend() {
    const store::Chat *row = open_row();
    const auto plan = person_plan();
    auto *people = shell_.people();
    if (!row || !plan || !row->mobile_account_id || !people)
        return;
    // Ending a friendship goes through a question, while an outgoing request is withdrawn at once.
    // In any other state nothing happens.
    if (plan->friendship == person::PersonPlan::Friend)
        home::Home::of(shell_).ask_remove_friend(*row->mobile_account_id, row->name);
    else if (plan->friendship == person::PersonPlan::Outgoing)
        home::after_people(shell_, people->remove(*row->mobile_account_id), std::nullopt);
}

void Profiles::sound(bool shown_on) {
    const store::Chat *row = open_row();
    if (!row || row->is_saved)
        return;
    // Muted is the reverse of sound, so the shown value goes through as it is: sound shown on
    // sends Muted = true. pin() has to negate instead.
    shell_.store().set_chat_flag(row->id, store::ChatFlag::Muted, shown_on);
}

void Profiles::pin(bool shown_pinned) {
    const store::Chat *row = open_row();
    if (!row || row->is_saved)
        return;
    shell_.store().set_chat_flag(row->id, store::ChatFlag::Pinned, !shown_pinned);
}

void Profiles::report(const QString &reason) {
    if (const store::Chat *row = open_row())
        sidebar::Sidebar::of(shell_).report_chat(row->id, reason);
}

void Profiles::block() {
    const store::Chat *row = open_row();
    const auto plan = person_plan();
    // An empty block label means the plan offers no blocking; otherwise the action is the reverse
    // of the row's present state.
    if (row && plan && !plan->block.isEmpty())
        sidebar::Sidebar::of(shell_).ask_block(*row->peer, row->name, !row->blocked);
}

void Profiles::open_shared(int kind) {
    if (const auto chosen = ui::enum_of<threads::SharedKind>(kind))
        threads::Threads::of(shell_).person_shared(*chosen);
}

void Profiles::open_photo(const QString &key) {
    if (key.isEmpty())
        return;
    // A shared photo shows its message's sender and caption; a profile photo has none.
    std::optional<store::Message> shown;
    // The search does not stop at the first hit, so the last message with this photo is the one
    // shown. With no match the viewer opens on the key alone.
    if (const auto &preview = shell_.store().preview)
        for (const auto &m : preview->media)
            if (m.photo && m.photo->id == key)
                shown = m;
    shell_.open_viewer(key, std::move(shown));
}

} // namespace wemb::shell::profile

namespace wemb::shell {

namespace {

// The side a picture is decoded at to see that it shows.
constexpr std::uint32_t kFaceSide = 256;

} // namespace

void profile::Profiles::ask_profile() {
    if (!shell_.people())
        return;
    // The form fills from the record already held, if there is one, while the reload brings
    // changes made elsewhere.
    shell_.people()->load();
    auto form = std::make_unique<profile::NameForm>(shell_);
    // Marked as C++ owned before QML sees it, so the engine's garbage collector does not delete
    // the form. The unique_ptr frees it if no dialog opens; after that the dialog is its parent.
    QQmlEngine::setObjectOwnership(form.get(), QQmlEngine::CppOwnership);
    QObject *dialog = open_dialog(QStringLiteral("ProfileDialog.qml"),
                                  {{QStringLiteral("form"), QVariant::fromValue(form.get())}});
    if (dialog == nullptr)
        return;
    // The form goes with the dialog.
    form.release()->setParent(dialog);
}

void profile::Profiles::ask_username() {
    if (!shell_.people())
        return;
    auto check = std::make_unique<profile::NameCheck>(shell_);
    // Same ownership path as the profile form: C++ owned first, then a child of the dialog.
    QQmlEngine::setObjectOwnership(check.get(), QQmlEngine::CppOwnership);
    QObject *dialog = open_dialog(QStringLiteral("UsernameDialog.qml"),
                                  {{QStringLiteral("check"), QVariant::fromValue(check.get())}});
    if (dialog == nullptr)
        return;
    auto *kept = check.release();
    kept->setParent(dialog);
    kept->input()->focus();
}

void profile::Profiles::set_my_photo(std::optional<std::string> jpeg,
                                     std::function<void(std::optional<QString>)> done) {
    people::People *people = shell_.people();
    if (people == nullptr)
        return;
    if (jpeg && refused_photo(shell_, *jpeg))
        return;
    // Taken before the request, so the answer is filed under the account it was sent for.
    const std::optional<QString> key =
        people->account() ? store::person_key(people->account()->id) : std::nullopt;
    // The bytes are copied into the task before jpeg is moved into the callback, which needs them
    // again for the local photo.
    auto task = people->set_photo(jpeg ? std::optional(QByteArray::fromStdString(*jpeg)) : std::nullopt);
    QPointer<Shell> self(&shell_);
    shell_.watch(std::move(task), [self, key, jpeg = std::move(jpeg),
                                   done = std::move(done)](people::Pending<void>::Outcome outcome) {
        if (!self)
            return;
        if (!outcome) {
            if (done)
                done(outcome.error());
            else
                self->on_failure(outcome.error());
            return;
        }
        // An empty jpeg passes the removal on to the store. This comes before the repaint and
        // done, so both already find the new state.
        if (key)
            self->store().took_photo(store::utf8(*key), jpeg);
        self->repaint();
        if (done)
            done(std::nullopt);
    });
}

bool profile::refused_photo(Shell &shell, const std::string &jpeg) {
    // Only a picture that shows here is sent: one that does not decode or passes the limit is refused.
    if (jpeg.size() > portrait::kMostBytes) {
        // Size is tested before decoding, so an oversized file is reported as too large even if it
        // is no picture either.
        shell.on_failure(store::text::tr("Фото слишком большое"));
        return true;
    }
    // The decoded picture is dropped; only whether decoding succeeds matters here.
    if (!pictures::decode(jpeg, kFaceSide)) {
        shell.on_failure(store::text::tr("Это не фото или его формат не поддерживается"));
        return true;
    }
    return false;
}

void profile::Profiles::change_community_photo() {
    if (!shell_.store().community)
        return;
    // The community whose menu asked; another one opened meanwhile is not changed.
    const std::int64_t community = shell_.store().community->id;
    QPointer<Shell> self(&shell_);
    new_chat::Photos::of(shell_).pick(store::text::tr("Выбрать"), [self, community](new_chat::Photo photo) {
        if (!self || profile::refused_photo(*self, photo.jpeg))
            return;
        new_chat::Photos::of(*self).done(self->store().set_photo_of(community, std::move(photo.jpeg), true));
    });
}

void profile::Profiles::remove_community_photo() {
    if (shell_.store().community)
        new_chat::Photos::of(shell_).done(
            shell_.store().set_photo_of(shell_.store().community->id, std::nullopt, true));
}

void profile::Profiles::open_person(qint64 person) {
    if (person == shell_.own_id()) {
        ask_profile();
        return;
    }
    QPointer<Shell> self(&shell_);
    // The rest waits until the person's chat is reached, and the conversation is tested again
    // since the shell may have moved on.
    home::reach(shell_, person, [self] {
        if (!self || !self->conversation())
            return;
        // Search and the shared column are switched off so that the person page is the column that
        // shows.
        self->search_shown = false;
        self->shared_shown = false;
        self->peer_shown = true;
        self->store().load_preview(*self->conversation());
        self->repaint();
    });
}

} // namespace wemb::shell
