// The main window's view entity while a user is signed in: what the window shows, the composer and the
// other text inputs, the key bindings, and every view's own state. The data of chats, messages and
// members stays in the store; the shell only holds a handle to it.
//
// The shell routes: navigation, layout, the key dispatcher and the registry of the areas' entities. Each
// area of the window keeps its state and methods in its own entities in its own folder (timeline/,
// chat/, calls/, ...); what an area calls in one above it goes through the routes and hooks that the
// window's assembly sets.
#pragma once

#include "model/people.hpp"
#include "model/session.hpp"
#include "model/settings.hpp"
#include "model/store.hpp"
#include "model/updates.hpp"
#include "shell/hooks.hpp"
#include "shell/ids.hpp"
#include "shell/input.hpp"
#include "shell/layout.hpp"
#include "ui/entity.hpp"

#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace wemb::ui {
class RootItem;
}

namespace wemb::sound {
class DeviceWatch;
}

namespace wemb::shell {

namespace v1 = wemb_proto::v1;

namespace notify {
class Notifier;
} // namespace notify

// The composer's target: nothing, a reply to a message, or the edit of one.
struct Reply {
    std::int64_t message = 0;
    QString sender;
    QString text;
    // Set when the reply is written in another chat than the replied message's: that chat and its title.
    std::optional<std::pair<std::int64_t, QString>> source;
    std::optional<store::Quote> quote;
};
struct Edit {
    std::int64_t message = 0;
    QString text;
};
using Composing = std::variant<std::monostate, Reply, Edit>;

// The mention being typed: the text after the at sign and where the at sign stands (UTF-16 units).
struct MentionQuery {
    QString query;
    int at = 0;
    bool operator==(const MentionQuery &) const = default;
};
// A picked mention: the text put into the composer and the user id (or negated role id).
using Picked = std::pair<QString, std::int64_t>;

// What the shell reads of the call area: the channel of the voice room the user is in, which the layout
// follows. The call area's state entity is it, and hands itself to the shell once made.
class CallPresence {
public:
    virtual std::optional<std::int64_t> voice_section() const = 0;

protected:
    ~CallPresence() = default;
};

// What the base and the areas below the chat column reach of the composer: its target (a reply, an edit),
// which they may change or cancel, and its part of leaving a chat. The chat area's composer is it.
class ComposerPresence {
public:
    virtual const Composing &composing() const = 0;
    virtual void set_composing(Composing target) = 0;
    virtual void cancel_composing() = 0;
    virtual void leave_chat() = 0;
    // Whether files wait in the tray, the candidates picked for the text and the end of the mention
    // being typed: the send button's menu and sending later read and take them.
    virtual bool tray_empty() const = 0;
    virtual std::vector<Picked> &picked_mentions() = 0;
    virtual void end_mention() = 0;
    // Sends what the composer holds into the chat (silent: "Отправить без звука").
    virtual void send_with(qint64 chat, bool silent) = 0;

protected:
    ~ComposerPresence() = default;
};

// What the areas reach of the areas above them (shell/hooks.hpp).
struct Routes : Hooks {
    // The message actions (messages/): the composer's reply to a message and edit of one, the reaction
    // toggle, and the chat picker (`on_cancel`, when given, runs once it closes without a choice).
    Route<const store::Message &, bool> start_reply{*this, "Routes::start_reply"};
    Route<const store::Message &> start_edit{*this, "Routes::start_edit"};
    Route<const store::Message &, const QString &> react{*this, "Routes::react"};
    Route<const QString &, const QString &, std::function<void(std::int64_t chat, const QString &name)>,
          std::function<void()>>
        pick_chat{*this, "Routes::pick_chat"};
    // The direct chat with a person (home/) and their person page (profiles/).
    Route<std::int64_t> write_to{*this, "Routes::write_to"};
    Route<std::int64_t> open_person{*this, "Routes::open_person"};
    // The open community's photo changed or removed (profiles/).
    Route<> change_community_photo{*this, "Routes::change_community_photo"};
    Route<> remove_community_photo{*this, "Routes::remove_community_photo"};
    // The sign-out confirmation (dock/).
    Route<> ask_sign_out{*this, "Routes::ask_sign_out"};
    // The community's rules dialog (chat/), from a thread's rules bar.
    Route<const QString &> show_rules{*this, "Routes::show_rules"};
};

// What the shell is made with besides the session and its store.
struct ShellContext {
    // The store's clock: typing marks and the shell's waits are timed on it.
    std::shared_ptr<store::Clock> clock = store::system_clock();
    // The main window; its root holds the actions, the dialog stack and the toasts.
    QPointer<QQuickWindow> window;
    // The settings global; without one the defaults hold and nothing is saved.
    QPointer<settings::Global> settings;
    // Whether the main window is the active window (notices of the shown chat are skipped then); by
    // default the window's own.
    std::function<bool()> window_active;
    // Brings the main window forward (restored when minimised); by default the window's own.
    std::function<void()> raise;
    // The desktop's notification service; without one no notice is shown.
    std::shared_ptr<notify::Notifier> notifier;
    // Shows the unread total on the window's taskbar entry (a badge over its icon).
    std::function<void(std::int64_t total)> badge;
    // Prepares the files of --attach= and of the composer's pickers; each file gives a prepared
    // attachment or an error text. Runs the preparation off the UI thread and calls `done` on it.
    using Prepared = std::vector<std::expected<attach::Prepared, QString>>;
    std::function<void(QStringList paths, std::function<void(Prepared)> done)> prepare;
    // The system's file chooser (files only, several at once, with a prompt), for any file or for
    // pictures only; `chosen` gets the paths, and is not called when the chooser is cancelled or fails.
    enum class Pick { Files, Pictures };
    std::function<void(QString prompt, Pick kind, std::function<void(QStringList paths)> chosen)> pick_files;
    // The system's prompt for a new file: a starting folder and a suggested name in, the chosen path or
    // none (cancelled) out, later, on the UI thread.
    std::function<void(QString folder, QString name, std::function<void(std::optional<QString>)> done)>
        ask_save;
    // The wall clock in Unix seconds (scheduled times, the day and time picker); by default the system's.
    std::function<std::int64_t()> wall;
    // Whether motion is wanted (the centre fade, the springs).
    bool animations = true;
    // Where the people entity's requests go; by default the session's (the demo data, the account
    // service, or none).
    std::optional<people::Backend> people;
    // Watches the sound devices while the settings window's voice tab is open: `changed` runs when one
    // came or went. None watches (the tests but the one of this).
    std::function<std::unique_ptr<sound::DeviceWatch>(std::function<void()> changed)> watch_sound_devices;
    // The settings window's About tab: the update waiting to be installed, and the log's folder.
    QPointer<update::Updates> updates;
    std::optional<std::filesystem::path> log_folder;
};

class Shell : public ui::Entity {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the app root makes the shell")
    Q_PROPERTY(QObject *store READ store_object CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *composer READ composer CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *searchInput READ search_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *memberInput READ member_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *chatSearchInput READ chat_search_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *threadInput READ thread_input CONSTANT)
    Q_PROPERTY(int centre READ centre NOTIFY changed)
    // The ids a view reads are decimal text (shell/ids.hpp).
    Q_PROPERTY(QString centreId READ centre_id_text NOTIFY changed)
    Q_PROPERTY(int column READ column NOTIFY changed)
    Q_PROPERTY(QString fadeKey READ fade_key NOTIFY changed)
    Q_PROPERTY(QString conversationId READ conversation_id_text NOTIFY changed)
    Q_PROPERTY(bool animations READ animations CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString ownId READ own_id_text NOTIFY changed)
    Q_PROPERTY(QString viewerPhoto READ viewer_photo_key NOTIFY changed)
    Q_PROPERTY(QImage viewerPicture READ viewer_picture NOTIFY changed)
    Q_PROPERTY(bool viewerFailed READ viewer_failed NOTIFY changed)

public:
    // The centre and the right-hand column as the views name them.
    enum CentreView { Home, Chat, Stage, Empty };
    Q_ENUM(CentreView)
    enum ColumnView { NoColumn, Search, Shared, Person, Members, Thread, Threads };
    Q_ENUM(ColumnView)

    Shell(session::Session &session, std::shared_ptr<store::Store> store, std::optional<std::int64_t> select,
          QStringList attach, ShellContext context, QObject *parent = nullptr);
    ~Shell() override;

    store::Store &store() const { return *store_; }
    QObject *store_object() const { return store_.get(); }
    session::Session *session() const { return session_; }
    people::People *people() const { return people_.get(); }
    QQuickWindow *window() const { return context_.window; }
    const ShellContext &context() const { return context_; }
    bool animations() const { return context_.animations; }

    TextInput *composer() { return &composer_; }
    TextInput *search_input() { return &search_input_; }
    TextInput *member_input() { return &member_input_; }
    TextInput *chat_search_input() { return &chat_search_input_; }
    TextInput *thread_input() { return &thread_input_; }

    // The desktop's notices and taskbar badge, once the session bus connects (follow/ hands them in).
    void set_desktop(std::shared_ptr<notify::Notifier> notifier,
                     std::function<void(std::int64_t total)> badge);

    // The settings observer: the inputs' placeholders in the language now in force.
    void settings_changed();
    // The settings in force.
    const settings::Settings &settings() const;
    // The wall clock in Unix seconds, the context's when it has one.
    std::int64_t wall_now() const;
    // The call area's state, once it is made; it lives as long as the shell (a child of it).
    void set_call_presence(QObject *owner, const CallPresence *presence);

    // --- Places (navigation/) ----------------------------------------------------------------------
    const Place &open() const { return open_; }
    std::optional<std::int64_t> section() const { return section_; }
    std::optional<std::int64_t> conversation() const { return conversation_; }
    // The channel closed for its deletion, which does not open again in its place.
    std::optional<std::int64_t> gone_section() const { return gone_section_; }
    std::int64_t conversation_id() const { return conversation_.value_or(0); }
    QString conversation_id_text() const { return view_text(conversation_id()); }
    void open_chat(qint64 chat);
    void leave_chat();
    void step_chat(qint64 step);
    void step_unread(qint64 step);
    void open_section(qint64 channel);
    // The open channel `channel` is being deleted: it closes, and the community's first channel that
    // opens in its place is never that one, though the store still lists it until the server answers.
    void close_section(std::int64_t channel);
    void open_community(std::int64_t id);
    Q_INVOKABLE void open_community(const QString &id);
    Q_INVOKABLE void go_home();

    // --- Root layout (layout/) ---------------------------------------------------------------------
    // The window's viewport as the root view has it.
    Q_INVOKABLE void set_viewport(double width, double height);
    LayoutChoice layout() const;
    double viewport_width() const { return viewport_width_; }
    int centre() const { return static_cast<int>(layout().centre); }
    std::int64_t centre_id() const { return layout().centre_id; }
    QString centre_id_text() const { return view_text(centre_id()); }
    int column() const { return static_cast<int>(layout().column); }
    // The right-hand column's width in a chat column of `room` pixels (all of it when the chat gives way).
    Q_INVOKABLE double column_width(double room) const { return shell::column_width(layout().column, room); }
    QString fade_key() const { return layout().fade_key; }
    // The chat header's title: opens or closes the person column.
    Q_INVOKABLE void peer_title();
    // The shown conversation's name.
    QString title() const;
    std::int64_t own_id() const { return store_->lists.connection.user_id.value_or(0); }
    QString own_id_text() const { return view_text(own_id()); }

    // --- Keys (keys/) ------------------------------------------------------------------------------
    // The action names, bound to their keys in every Shell.
    static const std::vector<std::pair<QString, const char *>> &bindings();
    void find_chat();
    // The chat-list search's clear button (and Escape): the field empties and the list comes back.
    Q_INVOKABLE void clear_search();
    // Escape in the chat-list search while it holds the focus and text: the field empties; false when
    // it is not being typed in.
    bool clear_typed_search();
    bool find_in_chat();
    void on_cancel_composing();
    // What the areas add (assembly/): an action of the window's key bindings; a step of Escape, run in
    // the order added before the selection, the first that takes the key ending it; a closer of a side
    // column, run when a chat is left or the search column opens; a follower of the store, run at each
    // of its changes before the window redraws; and the routes.
    void add_action(const QString &name, std::function<bool()> handler);
    void add_escape_step(std::function<bool()> step);
    void add_column_closer(std::function<void()> close);
    void add_store_follower(std::function<void()> follow);
    Routes &routes() { return routes_; }
    const Routes &routes() const { return routes_; }

    // --- Composer (chat/) --------------------------------------------------------------------------
    // The composer, once the shell is assembled; none before.
    ComposerPresence *composer_state() const { return composer_owner_ ? composer_presence_ : nullptr; }
    void set_composer_presence(QObject *owner, ComposerPresence *presence);
    // The files of --attach=, handed once to the composer.
    QStringList take_initial_files() { return std::exchange(initial_files_, {}); }
    // The typing mark ends; when it is younger than 6 seconds the chat hears that typing stopped.
    void stop_typing();

    // --- Notes of the window -----------------------------------------------------------------------
    // A failure's and a result's note of the window, as a toast.
    void on_failure(const QString &text);
    void on_done(const QString &text);

    // --- Side columns and the selection (messages/, columns/) -------------------------------------
    bool search_shown = false;
    bool shared_shown = false;
    bool peer_shown = false;
    // The members column shows where the window is wide enough; asked for by its button, at any width.
    bool members_shown = true;
    bool members_asked = false;
    std::optional<std::set<std::int64_t>> selection;
    void open_search();
    Q_INVOKABLE void close_search();
    void end_selection();

    // --- Photo viewer (viewer/) --------------------------------------------------------------------
    std::optional<QString> viewer_photo;
    // The message the open photo belongs to, when it was opened from one (a profile photo has none).
    std::optional<store::Message> viewer_message;
    void open_viewer(const QString &key, std::optional<store::Message> message = std::nullopt);
    Q_INVOKABLE void close_viewer();
    QString viewer_photo_key() const { return viewer_photo.value_or(QString()); }
    QImage viewer_picture() const;
    // The open photo has nothing to show and nothing on the way: no smaller picture is loaded, and its
    // full-size one failed or was never asked for (no media here).
    bool viewer_failed() const;
    // The loaded picture of a person (by account id) or of a chat; null while there is none.
    QImage person_face(const std::optional<QString> &account) const;
    // The photo of the person `user`, found by their account (people::account, with `given` a list's).
    QImage user_face(std::int64_t user, const std::optional<QString> &given = std::nullopt) const;
    QImage chat_face(const store::Chat &chat) const;
    // A picture of the store's picture map once it is decoded (the store fetches a new key); null otherwise.
    QImage picture(const std::optional<QString> &key) const;

    // --- Account and people (dock/, home/) -----------------------------------------------------------
    // Keeps a people operation's handle until its outcome came (no longer than the shell), then hands
    // the outcome on.
    template <class T>
    void watch(people::Pending<T> task, std::function<void(typename people::Pending<T>::Outcome)> done) {
        struct Watching : QObject {
            using QObject::QObject;
            people::Pending<T> task;
        };
        auto *watching = new Watching(this);
        watching->task = std::move(task);
        watching->task.then([watching, done = std::move(done)](typename people::Pending<T>::Outcome outcome) {
            watching->deleteLater();
            done(std::move(outcome));
        });
    }
    // The person whose direct chat the server is asked for (home/); further asks wait for it.
    std::optional<std::int64_t> writing_to;

    // --- Later views' state the shell acts on ------------------------------------------------------
    bool stage_shown = false;
    bool stage_chat_shown = false;
    // People without a camera picture are left off the stage.
    bool stage_quiet = false;

    // Repaints every view of the window.
    void repaint() { notify(); }

Q_SIGNALS:
    // The view's ask: a full redraw after a community load.
    void redraw_all();

private:
    void install_actions(ui::RootItem &root);
    void close_columns();
    void search_changed();
    void member_changed();
    void chat_search_changed();
    void stop_watching();
    void store_changed();
    // The store's and the shell's changes while `move` runs reach the followers and the views once, after
    // it, as one change of the shell's: each change re-reads every view bound to the shell.
    void as_one_change(const std::function<void()> &move);
    void notify();
    // Runs fn after the delay on the store's clock unless `task` is replaced or dropped first.
    void after(std::unique_ptr<store::Task> &task, std::chrono::milliseconds delay, std::function<void()> fn);

    QPointer<session::Session> session_;
    std::shared_ptr<store::Store> store_;
    ShellContext context_;
    std::unique_ptr<people::People> people_;

    TextInput search_input_;
    TextInput member_input_;
    TextInput chat_search_input_;
    TextInput thread_input_;
    TextInput composer_{8};

    std::unique_ptr<store::Task> member_search_;
    std::unique_ptr<store::Task> chat_search_;
    std::unique_ptr<store::Task> global_search_;
    QStringList initial_files_;

    Place open_;
    std::optional<std::int64_t> section_;
    // The channel closed for its deletion.
    std::optional<std::int64_t> gone_section_;
    std::optional<std::int64_t> conversation_;
    double viewport_width_ = 1280;
    double viewport_height_ = 800;

    std::vector<QMetaObject::Connection> subscriptions_;
    std::vector<std::pair<QString, std::function<bool()>>> area_actions_;
    std::vector<std::function<bool()>> escape_steps_;
    std::vector<std::function<void()>> column_closers_;
    std::vector<std::function<void()>> store_followers_;
    int one_change_ = 0;
    bool store_changed_meanwhile_ = false;
    Routes routes_;
    QPointer<QObject> composer_owner_;
    ComposerPresence *composer_presence_ = nullptr;
    QPointer<QObject> call_owner_;
    const CallPresence *call_presence_ = nullptr;
};

} // namespace wemb::shell
