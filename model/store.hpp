// The user interface's store: the one entity every chat view observes. It opens the account's chat
// core, applies its change batches and pushed frames, holds what the views draw and runs the user's
// operations through the core. Everything here lives on the UI thread; results from the core's threads
// arrive as queued calls through the store's guard and are dropped once the store is gone.
#pragma once

#include "model/lists.hpp"
#include "model/lists_model.hpp"
#include "model/rows_helpers.hpp"
#include "model/store_clock.hpp"
#include "model/store_core.hpp"
#include "model/store_media.hpp"

#include <QObject>
#include <QString>

#include <deque>
#include <expected>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>

namespace wemb::player {
// One report of the voice-message player.
struct Started {
    std::string clip;
};
struct Progress {
    bool paused = false;
    double position = 0;
};
struct Finished {};
struct Failed {
    QString text;
};
using Update = std::variant<Started, Progress, Finished, Failed>;
} // namespace wemb::player

namespace wemb::store {

// Whether the core is being opened, is open, or failed to open (with the failure text).
struct Link {
    enum class State { Opening, Open, Failed } state = State::Opening;
    QString failure;
};

struct Playing {
    std::string clip;
    double position = 0;
    bool paused = false;
};

// The load state of one picture.
struct PhotoState {
    enum class State { Loading, Loaded, Failed } state = State::Loading;
    std::string bytes;
};

// The link of the composer text and its preview card.
struct ComposerLink {
    QString url;
    std::optional<LinkCard> card;
    std::int64_t chat = 0;
    bool dismissed = false;
};

// One running circle loop.
struct Loop {
    std::shared_ptr<void> clip;
    std::shared_ptr<Instant> shown;
};

// A clip player for the circle loops: starts a silent looping clip for a file's bytes; the handle
// stops the clip when it goes. `paused` starts it paused.
using ClipStarter = std::function<std::shared_ptr<void>(std::string bytes, bool paused)>;

// What the store is made with besides its source.
struct StoreContext {
    std::shared_ptr<Clock> clock = system_clock();
    bridge::Opener opener = bridge::default_opener();
    // Whether the desktop's animations are on (new circle loops start paused when they are off).
    std::function<bool()> animations = [] { return true; };
    ClipStarter clips = [](std::string, bool) { return std::shared_ptr<void>(); };
    // Follows the network watcher (on by default); tests drive `network_update` themselves.
    bool watch_network = true;
};

using ActResult = std::expected<v1::Response, QString>;

class Store : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint64 revision READ revision NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *chats READ chats_model CONSTANT)
    Q_PROPERTY(QAbstractItemModel *archived READ archived_model CONSTANT)
    Q_PROPERTY(QAbstractItemModel *timeline READ timeline_model CONSTANT)
    Q_PROPERTY(QAbstractItemModel *spaces READ spaces_model CONSTANT)
    Q_PROPERTY(QAbstractItemModel *folders READ folders_model CONSTANT)

public:
    Store(bridge::Source source, QString name, StoreContext context = {}, QObject *parent = nullptr);
    ~Store() override;

    quint64 revision() const { return revision_; }
    QAbstractItemModel *chats_model() { return chats_model_; }
    QAbstractItemModel *archived_model() { return archived_model_; }
    QAbstractItemModel *timeline_model() { return timeline_model_; }
    QAbstractItemModel *spaces_model() { return spaces_model_; }
    QAbstractItemModel *folders_model() { return folders_model_; }
    TimelineModel &timeline_rows() { return *timeline_model_; }

    // Opens (again) the core for the source with a new generation.
    void connect();
    // Stops and drops the core and what came with it, then connects again.
    void reopen();
    // The retry of the stopped chat's note.
    Q_INVOKABLE void retry();

    // Runs one operation and hands its result or a failure text to the caller.
    Answer<ActResult> act(v1::ClientFrame op, QString failure);
    // Runs one operation whose result nobody needs; a failure becomes the Failure event.
    void perform(v1::ClientFrame op, QString failure);

    // Navigation (the open chat, jumps, the unread line, searches).
    Q_INVOKABLE void open(std::optional<std::int64_t> chat);
    void jump(std::int64_t chat, std::int64_t message);
    void try_jump();
    Q_INVOKABLE void go_to_end();
    void place_unread();
    void settle_away();
    void next_mention(std::int64_t chat);
    Answer<std::optional<std::vector<Member>>> find_mentions(std::int64_t chat, const QString &typed);
    void search(bool all, std::int64_t chat, const QString &text, bool more);
    Answer<std::expected<v1::Response, QString>> look_up(bool community, const std::string &code);

    // Typing and presence.
    void say_typing(std::int64_t chat, bool typing);
    std::optional<QString> typing_line(const Chat &chat) const;
    void lay_presence(Instant now);
    void follow_live();

    // Background followers.
    void player_update(const player::Update &update);
    // The network watcher's value: online, and the count of change hints.
    void network_update(bool online, std::uint64_t changes);
    void ask_colors();
    // The timeline view's scroll event: the first visible row and whether it is away from its end.
    Q_INVOKABLE void scrolled(int first_visible, bool away);
    void circle_loop(const std::string &media);

    // Links, threads, section notices, readers and stories.
    void compose_link(std::int64_t chat, const QString &text);
    void thread_chat_changed(std::int64_t chat);
    void notify_section(std::int64_t section, std::optional<QString> setting);
    Answer<std::optional<std::vector<std::pair<std::int64_t, QString>>>> readers(std::int64_t message);
    void watched(std::int64_t user, std::int64_t story);

    // The batch and frame updates of the connection task; false once the generation is stale.
    bool apply_batch(const Json &batch, std::uint64_t generation);
    bool apply_frame(const v1::ServerFrame &frame, std::uint64_t generation);
    void core_stopped(const std::string &text, std::uint64_t generation);

    // Asks the views to draw again.
    void notify();

    // --- State (read by the views; changed only on the UI thread) ---------------------------------
    std::optional<QString> name;
    Lists lists;
    Link link;
    bool stopped = false;
    bool ready = false;
    bool online = true;
    std::uint64_t generation = 0;
    std::vector<Instant> restarts;
    bridge::CoreHandle core;
    std::shared_ptr<Media> media;
    std::optional<bridge::Closing> closing;
    std::shared_ptr<bridge::Wake> wake;
    bridge::Source source;

    live::Live live;
    std::unique_ptr<Task> live_timer;

    // The open chat and its reading state.
    std::optional<std::int64_t> open_chat;
    std::int64_t unread_at_open = 0;
    std::optional<std::int64_t> jump_to;
    std::optional<std::int64_t> highlight;
    std::optional<std::int64_t> unread_mark;
    bool loading_older = false;
    bool placed = false;
    bool divider_retry = false;
    bool divider_forced = false;
    bool scrolled_away = false;
    bool mark_pending = false;
    // The timeline list follows its newest row.
    bool following = true;

    // Mentions and search.
    struct MentionCache {
        std::int64_t chat = 0;
        std::int64_t count = 0;
        std::deque<std::int64_t> ids;
    };
    std::optional<MentionCache> mention_cache;
    std::optional<Found> chat_search;
    std::optional<Found> all_search;

    // Followers.
    std::optional<Playing> playing;
    std::optional<std::string> voice_loading;
    bool colors_pending = false;
    std::map<std::string, Loop> loops;
    std::set<std::string> loops_pending;
    std::set<std::string> loops_failed;
    bool sweeping = false;

    // Links, threads and communities.
    std::optional<ComposerLink> composer_link;
    std::unique_ptr<Task> thread_refresh;
    std::map<std::int64_t, threads::Summary> thread_summaries;
    std::optional<std::int64_t> thread_chat;
    std::optional<std::pair<std::int64_t, bool>> thread_list;
    std::size_t thread_pending_count = 0;
    std::optional<Community> community;
    std::vector<stories::Author> stories;
    std::optional<std::vector<Member>> members;
    std::optional<std::int64_t> watched_section;
    std::unordered_map<std::string, PhotoState> photos;

Q_SIGNALS:
    void changed();
    void failure(const QString &text);
    void done(const QString &text);
    void notice(const QString &title, const QString &text, qint64 chat);
    void call_news(const wemb_proto::v1::CallFrame &frame);
    // The timeline view's scroll requests: reveal a row, put a row at the top, go to the end.
    void reveal_row(int row);
    void row_to_top(int row);
    void to_end();

private:
    struct Connect;
    friend struct Connect;

    void arrived(bridge::Opened &opened, bool &taken, std::shared_ptr<Connect> task);
    void start_followers(bool watch_network);
    void request(v1::ClientFrame op, std::function<void(bridge::ChatResult<std::string>)> done);
    // Posts fn to the UI thread through the store's guard; dropped when the store is gone.
    template <class T> bridge::Done<T> here(std::function<void(T)> fn) {
        return [guard = guard_, fn = std::move(fn)](T value) mutable {
            guard->post([fn, value = std::move(value)]() mutable { fn(std::move(value)); });
        };
    }
    void tell_core_reading();
    // Runs fn on the store's clock after the delay, unless the store is gone by then.
    void wait(std::chrono::nanoseconds delay, std::function<void()> fn);
    void sweep();
    // Other operations that the batch follow-up starts; their own families fill them in.
    void load_friends() {}
    void load_stories() {}
    void send_watch(std::optional<std::int64_t>, bool) {}
    void follow_pins() {}
    void voice_news(const v1::CallInfo &, const std::string &) {}
    void load_thread() {}
    void load_threads(std::int64_t, bool) {}

    std::shared_ptr<Clock> clock_;
    bridge::Opener opener_;
    std::function<bool()> animations_;
    ClipStarter clip_starter_;
    std::shared_ptr<Guard> guard_;
    std::shared_ptr<Connect> connection_;
    std::list<std::unique_ptr<Task>> waits_;
    quint64 revision_ = 0;
    RowsModel *chats_model_ = nullptr;
    RowsModel *archived_model_ = nullptr;
    TimelineModel *timeline_model_ = nullptr;
    RowsModel *spaces_model_ = nullptr;
    RowsModel *folders_model_ = nullptr;
    std::optional<std::uint64_t> network_changes_;
    std::shared_ptr<void> network_watch_;
    std::unique_ptr<Task> color_timer_;
    std::shared_ptr<std::function<void()>> color_ticker_;
};

} // namespace wemb::store
