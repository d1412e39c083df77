// Making the shell: its inputs, the store's events, the key bindings, the people entity, the first
// chat and files of the command line; and the handlers of the search inputs.
#include "shell/shell.hpp"

#include "model/store_text.hpp"
#include "ui/root.hpp"
#include "ui/translation.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include <chrono>

namespace wemb::shell {

using namespace std::chrono_literals;

namespace {
constexpr auto kSearchWait = 250ms;
} // namespace

Shell::Shell(session::Session &session, std::shared_ptr<store::Store> store,
             std::optional<std::int64_t> select, QStringList attach, ShellContext context, QObject *parent)
    : ui::Entity(parent), session_(&session), store_(std::move(store)), context_(std::move(context)) {
    // The inputs, each with its placeholder in the language in force, again whenever the settings change.
    settings_changed();
    if (context_.settings)
        subscriptions_.push_back(
            connect(context_.settings.data(), &settings::Global::changed, this, &Shell::settings_changed));

    // The store: its changes and three of its events (the notices and the queue are the areas'); the
    // photo of a deleted message does not stay open.
    subscriptions_.push_back(connect(store_.get(), &store::Store::changed, this, &Shell::store_changed));
    subscriptions_.push_back(connect(store_.get(), &store::Store::failure, this, &Shell::on_failure));
    subscriptions_.push_back(connect(store_.get(), &store::Store::done, this, &Shell::on_done));
    subscriptions_.push_back(
        connect(store_.get(), &store::Store::media_gone, this, [this](const QStringList &keys) {
            if (viewer_photo && keys.contains(*viewer_photo))
                close_viewer();
        }));

    // The inputs' events.
    subscriptions_.push_back(
        connect(&chat_search_input_, &TextInput::changed_by_user, this, &Shell::chat_search_changed));
    subscriptions_.push_back(
        connect(&member_input_, &TextInput::changed_by_user, this, &Shell::member_changed));
    subscriptions_.push_back(
        connect(&search_input_, &TextInput::changed_by_user, this, &Shell::search_changed));

    // The program makes the shell before its window loads the root: the keys and the dialogs' count are
    // tied to the root once it is there.
    ui::RootItem::when_shown(context_.window, this, [this](ui::RootItem &root) {
        install_actions(root);
        // The picture-in-picture windows hide while a dialog is open.
        subscriptions_.push_back(
            connect(root.dialogs(), &ui::DialogStack::count_changed, this, [this] { notify(); }));
    });

    // The people entity: the demo's data for a demo session, the account service otherwise.
    if (auto backend = context_.people ? context_.people : people::Backend::for_session(session)) {
        people_ = std::make_unique<people::People>(std::move(*backend));
        connect(people_.get(), &people::People::changed, this, [this] { notify(); });
        people_->load();
    }

    if (select)
        open_chat(*select);
    initial_files_ = std::move(attach);
}

Shell::~Shell() {
    for (auto &c : subscriptions_)
        disconnect(c);
}

void Shell::settings_changed() {
    search_input_.set_placeholder(store::text::tr("Найти"));
    member_input_.set_placeholder(store::text::tr("Имя или ник"));
    chat_search_input_.set_placeholder(store::text::tr("Найти в чате"));
    thread_input_.set_placeholder(store::text::tr("Написать в ветку"));
    composer_.set_placeholder(store::text::tr("Сообщение"));
    // The views' own texts, and every plan the entities make, in the language now in force.
    ui::language_applied();
    notify();
}

void Shell::set_composer_presence(QObject *owner, ComposerPresence *presence) {
    composer_owner_ = owner;
    composer_presence_ = presence;
}

void Shell::add_store_follower(std::function<void()> follow) {
    store_followers_.push_back(std::move(follow));
}

void Shell::store_changed() {
    if (one_change_ > 0) {
        store_changed_meanwhile_ = true;
        return;
    }
    for (const auto &follow : store_followers_)
        follow();
    notify();
}

void Shell::notify() {
    if (one_change_ == 0)
        ui::Entity::notify();
}

void Shell::as_one_change(const std::function<void()> &move) {
    ++one_change_;
    move();
    if (--one_change_ > 0)
        return;
    if (std::exchange(store_changed_meanwhile_, false))
        for (const auto &follow : store_followers_)
            follow();
    notify();
}

void Shell::set_desktop(std::shared_ptr<notify::Notifier> notifier,
                        std::function<void(std::int64_t total)> badge) {
    context_.notifier = std::move(notifier);
    context_.badge = std::move(badge);
}

void Shell::set_call_presence(QObject *owner, const CallPresence *presence) {
    call_owner_ = owner;
    call_presence_ = presence;
}

std::int64_t Shell::wall_now() const {
    if (context_.wall)
        return context_.wall();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Shell::on_failure(const QString &text) {
    if (auto *root = ui::RootItem::of(context_.window))
        root->toasts()->push(text, ui::Toasts::Kind::Error);
}

void Shell::on_done(const QString &text) {
    if (auto *root = ui::RootItem::of(context_.window))
        root->toasts()->push(text, ui::Toasts::Kind::Success);
}

const settings::Settings &Shell::settings() const {
    static const settings::Settings defaults;
    return context_.settings ? context_.settings->get() : defaults;
}

void Shell::after(std::unique_ptr<store::Task> &task, std::chrono::milliseconds delay,
                  std::function<void()> fn) {
    task = std::make_unique<store::Task>();
    task->after(*context_.clock, delay, std::move(fn));
}

// --- Search inputs ---------------------------------------------------------------------------------

void Shell::chat_search_changed() {
    if (!conversation_)
        return;
    const std::int64_t chat = *conversation_;
    const QString text = chat_search_input_.text();
    after(chat_search_, kSearchWait, [this, chat, text] { store_->search(false, chat, text, false); });
}

void Shell::member_changed() {
    if (open_.kind == Place::Kind::Nothing)
        return;
    const std::int64_t id = open_.id;
    const QString text = members::member_query(member_input_.text());
    if (const auto &loaded = store_->members;
        loaded && loaded->conversation_id == id && loaded->query == text) {
        member_search_.reset();
        return;
    }
    after(member_search_, kSearchWait, [this, id, text] { store_->ask_members(id, text, false); });
}

void Shell::search_changed() {
    const QString text = search_input_.text();
    after(global_search_, kSearchWait, [this, text] { store_->search(true, 0, text, false); });
    notify();
}

} // namespace wemb::shell
