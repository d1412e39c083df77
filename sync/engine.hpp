#pragma once

// The per-account sync engine: one task that owns its state and is reached through a cheap handle.
// It keeps the local database in step with the server: the conversation list, message pages, live
// pushes, catch-up by differences, read marks and drafts.

#include "net/client.hpp"
#include "proto/records.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/runtime.hpp"
#include "runtime/watch.hpp"
#include "store/store.hpp"
#include "sync/sync_error.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace wemb_sync::engine {

namespace asio = boost::asio;

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = Clock::duration;

using Done = std::expected<void, SyncError>;

// What the engine publishes; the chat core shows it.
struct Status {
    bool busy = false;
    std::optional<std::string> error;
    // Full passes that finished without error.
    std::uint64_t passes = 0;
    bool operator==(const Status &) const = default;
};

namespace command {
struct Focus {
    std::optional<std::int64_t> chat;
};
struct Active {
    bool value = false;
};
struct CanMarkRead {
    bool value = false;
};
struct Seen {
    std::int64_t chat = 0;
    std::int64_t message = 0;
};
struct Older {
    std::int64_t chat = 0;
    wemb_runtime::OneshotSender<std::expected<bool, SyncError>> reply;
};
struct SetDraft {
    std::string text;
    std::int64_t chat = 0;
    wemb_runtime::OneshotSender<Done> reply;
};
struct FlushDraft {
    std::int64_t chat = 0;
};
// From the draft writer: the chat's local draft was stored at `at`.
struct DraftKept {
    std::int64_t chat = 0;
    Instant at{};
};
struct Refresh {
    wemb_runtime::OneshotSender<Done> reply;
};
struct ListSoon {};
} // namespace command

using Command =
    std::variant<command::Focus, command::Active, command::CanMarkRead, command::Seen, command::Older,
                 command::DraftKept, command::FlushDraft, command::Refresh, command::ListSoon>;

// What the draft writer takes: the edits, and the flushes that must follow the edits made before them.
using DraftCommand = std::variant<command::SetDraft, command::FlushDraft>;

// The engine's timers; the chat core passes 1 s and 1.5 s, tests pass milliseconds.
struct Config {
    // Least time between two timed conversation lists.
    Duration list_gap = std::chrono::seconds(1);
    // Pause between a local draft edit and its upload.
    Duration draft_delay = std::chrono::milliseconds(1500);
    // The engine's time: the monotonic clock when absent; else the cell's value, which moves only when
    // its owner publishes (a test's clock). The engine ends once the cell closes.
    std::optional<wemb_runtime::WatchReader<Instant>> time{};
    // Told the communities of each list once its chats are stored, so that no one else needs to ask
    // for the whole list again to read them; on the engine's task.
    std::function<void(const google::protobuf::RepeatedPtrField<wemb_proto::v1::SpaceSummary> &)>
        spaces_listed{};
};

// The handle; copies feed the same engine.
class SyncEngine {
public:
    // Starts the engine task on `executor`. The pool runs the database work and must outlive the task.
    static SyncEngine spawn(asio::any_io_executor executor, wemb_net::client::ChatClient client,
                            wemb_store::Store store, std::shared_ptr<wemb_runtime::BlockingPool> pool,
                            Config config = {});

    // None of these waits; once the engine has ended they vanish.
    void focus(std::optional<std::int64_t> chat) const;
    void active(bool value) const;
    void can_mark_read(bool value) const;
    void seen(std::int64_t chat, std::int64_t message) const;
    void flush_draft(std::int64_t chat) const;
    void list_soon() const;

    // True while older history remains to be fetched.
    asio::awaitable<std::expected<bool, SyncError>> older(std::int64_t chat) const;
    // The draft is stored locally; its upload comes later.
    asio::awaitable<Done> set_draft(std::int64_t chat, std::string text) const;
    // A full pass has ended (or was skipped because the connection is not ready).
    asio::awaitable<Done> refresh() const;
    // Completes once the engine task has ended. When it ended with its last handle, its draft writer
    // has stored what it was handed before.
    asio::awaitable<void> ended() const;

    wemb_runtime::Sender<Command> commands;
    wemb_runtime::Sender<DraftCommand> drafts;
    wemb_runtime::WatchReader<Status> status;
};

// The engine's time: the monotonic clock, or a driven time's value.
Instant engine_now(std::optional<wemb_runtime::WatchReader<Instant>> &time);

// Stores the local drafts beside the run loop, one after another in the order of the edits: a loop
// that waits on a slow server must not keep an edit from the database, and the later of two quick
// edits must win. Each stored edit, and each flush, then goes to the loop, which schedules the upload.
// It ends once every handle is gone, or the loop has ended, and what was handed over before is stored.
struct DraftWriter {
    wemb_store::Store store;
    std::shared_ptr<wemb_runtime::BlockingPool> pool;
    std::optional<wemb_runtime::WatchReader<Instant>> time;
    wemb_runtime::Receiver<DraftCommand> edits;
    wemb_runtime::Sender<Command> loop;
    // The loop's status cell, which closes when the loop ends.
    wemb_runtime::WatchReader<Status> engine;

    static asio::awaitable<void> run(DraftWriter writer);
    asio::awaitable<void> take(DraftCommand command);
};

// Brings the stored chat row's newest-message members up to `message`. Inside the caller's
// transaction; false when the chat is not stored (a thread's message leaves the row alone: true).
wemb_store::Result<bool> bump(wemb_store::Connection &conn, const wemb_proto::v1::Message &message);

// The engine's state, owned by the engine task alone; every step below runs on that task.
class Engine {
public:
    Engine(wemb_net::client::ChatClient client, wemb_store::Store store,
           std::shared_ptr<wemb_runtime::BlockingPool> pool, Config config,
           wemb_runtime::Receiver<Command> commands, wemb_runtime::Watch<Status> status);

    // The task body; returns when a source closes.
    static asio::awaitable<void> run(std::unique_ptr<Engine> engine);

    // Shared steps.
    void begin();
    void finish(std::expected<bool, SyncError> outcome);
    void list_soon();
    asio::awaitable<std::expected<wemb_net::wire::Answer, SyncError>> request(wemb_proto::v1::ClientFrame op);

    // Live events.
    asio::awaitable<void> event(wemb_net::client::Event event);
    // Events handed over together (a drained burst), each in turn as `event` handles it, except that
    // the new messages between two other events are stored in one write and the read mark follows them
    // once.
    asio::awaitable<void> burst(std::vector<wemb_net::client::Event> items);

    // Catch-up by differences of one group chat; the list is asked for again after it unless the
    // catch-up came from a list, which is the server's newest already.
    asio::awaitable<Done> catch_up(std::int64_t chat, bool relist = true);
    // The conversation list; `pass_chat` is the chat the calling pass pages next.
    asio::awaitable<Done> list(std::optional<std::int64_t> pass_chat);
    // Message pages.
    asio::awaitable<std::expected<wemb_proto::v1::MessagesResult, SyncError>>
    messages(std::int64_t chat, std::optional<std::string> cursor, std::optional<std::int64_t> around);
    asio::awaitable<Done> page(std::int64_t chat);
    asio::awaitable<std::expected<bool, SyncError>> older(std::int64_t chat);
    // Read marks and drafts.
    asio::awaitable<void> mark_read();
    asio::awaitable<void> schedule_dirty_drafts();
    asio::awaitable<void> upload_draft(std::int64_t chat);
    asio::awaitable<void> upload_due_drafts();
    // The run loop's own pieces.
    asio::awaitable<void> start();
    asio::awaitable<void> command(Command command);
    // Whether a command waits in `waiting` for the ready event of a link that is connected already.
    bool waits_for_ready(const Command &command) const;
    // The connection's status now, leaving the run loop's record of what it has seen as it is.
    wemb_net::client::Status status_now() const;
    bool connected() const;
    asio::awaitable<Done> pass();
    // The engine's time, and when a timer set for `at` expires on the monotonic clock.
    Instant now();
    Instant expiry(std::optional<Instant> at);

    // State (see the run loop for who changes what).
    std::optional<std::int64_t> focus;
    std::optional<std::int64_t> last_seq;
    Duration list_gap;
    Duration draft_delay;
    std::function<void(const google::protobuf::RepeatedPtrField<wemb_proto::v1::SpaceSummary> &)>
        spaces_listed;
    // A driven time (Config::time), and what the run loop waits on for its moves: the driven time's
    // cell, or a cell of its own that never changes.
    std::optional<wemb_runtime::WatchReader<Instant>> time;
    wemb_runtime::Watch<Instant> still{Instant{}};
    wemb_runtime::WatchReader<Instant> time_moves;
    wemb_net::client::ChatClient client;
    std::optional<Instant> list_at;
    std::optional<Instant> last_list;
    wemb_store::Store store;
    std::shared_ptr<wemb_runtime::BlockingPool> pool;
    wemb_runtime::Subscriber<wemb_net::client::Event> incoming;
    wemb_runtime::WatchReader<wemb_net::client::Status> connection;
    wemb_runtime::Receiver<Command> commands;
    wemb_runtime::Watch<Status> status;
    std::unordered_map<std::int64_t, std::int64_t> seen;
    std::unordered_map<std::int64_t, std::int64_t> marked;
    std::unordered_set<std::int64_t> groups;
    std::unordered_map<std::int64_t, Instant> drafts_due;
    // Per chat, the draft text whose uploads the loss of the link ended, and on how many links in a row.
    std::unordered_map<std::int64_t, std::pair<std::string, int>> draft_breaks;
    std::int64_t me = 0;
    bool active = false;
    bool can_mark_read = true;
    bool ready = false;
    bool events = false;
    bool cloud_drafts = false;
    bool pass_due = false;
    // Commands taken while the link was connected and its ready not yet handled, in their order.
    std::vector<Command> waiting;
    // The chats whose history this engine has loaded: a newest page stored, or older pages to the
    // beginning. Without a cursor, one of them (or one with a stored "top") has no older history; any
    // other is only not loaded yet.
    std::unordered_set<std::int64_t> loaded;
    // Per chat, the older pages' cursors followed since the stored cursor last came from elsewhere (a
    // newest page, an earlier run), as hashes, and the one the walk stored last.
    struct Walk {
        std::size_t last = 0;
        std::unordered_set<std::size_t> followed;
    };
    std::unordered_map<std::int64_t, Walk> walks;

private:
    asio::awaitable<void> on_ready(const wemb_net::client::Session &session);
    // The event stream skipped events: a pass follows, and the link's ready stands in for one lost.
    asio::awaitable<void> lost_events();
    asio::awaitable<void> on_changed(const wemb_proto::v1::Changed &frame);
    asio::awaitable<Done> received(const wemb_proto::v1::Changed &frame, bool in_order);
    // A new message whose frame asks nothing of the group's event number: its write may join others.
    bool joins_burst(const wemb_proto::v1::Changed &frame) const;
    // Stores the new messages held back during a burst and takes the steps that follow each.
    asio::awaitable<void> store_held();
    struct Held {
        wemb_proto::v1::Message message;
        bool in_order = true;
    };
    // While a burst is handled: its new messages not yet stored.
    std::optional<std::vector<Held>> held_;
    asio::awaitable<Done> other_change(const wemb_proto::v1::Changed &frame,
                                       std::optional<std::int64_t> chat);
    bool known_group(std::optional<std::int64_t> chat) const;
};

} // namespace wemb_sync::engine
