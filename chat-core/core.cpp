/*
 * Builds a chat core from its database, connection, sync engine and send queue, steers it, and
 * takes it down again. The opening variants all end in open_on_runtime(), which makes the parts in
 * order of dependence and starts the change feed; the connection itself waits for start(). After
 * that the steering calls pass orders to the client and the engine, while the view, stop flag and
 * failure note are watched cells that tasks follow. A supervision task tells a part that ended by
 * itself from one that ended because of stop(). shutdown() stops the core, drops its parts and
 * then closes the database.
 */
#include "chat-core/core.hpp"

#include "base/log.hpp"
#include "chat-core/state_json.hpp"
#include "net/connector.hpp"
#include "runtime/select.hpp"
#include "store/import_queues.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

namespace wemb_core::chat {

using namespace std::chrono_literals;

// The list is built on the first call and lives until the process ends, so the returned reference
// can be kept.
const std::vector<std::string> &default_features() {
    static const std::vector<std::string> list = {"groups",      "polls",    "calls",         "resume",
                                                  "stories",     "apps",     "formatting",    "call_records",
                                                  "app_present", "channels", "notifications", "stickers"};
    return list;
}

// Takes the lock for the guard's whole life and notes how many exceptions are already in flight.
// The destructor compares with that number rather than with zero, so a guard made during some
// other unwinding, starting at 1, does not count as failed when it ends normally.
PendingCell::Guard::Guard(PendingCell &cell)
    : cell_(&cell), lock_(cell.mutex_), exceptions_(std::uncaught_exceptions()) {}

// The body runs before lock_ is destroyed, so damaged_ is written with the mutex still held.
PendingCell::Guard::~Guard() {
    // A holder that unwinds leaves a half-changed record behind.
    if (std::uncaught_exceptions() > exceptions_)
        cell_->damaged_ = true;
}

// damaged_ is read only after the guard has the mutex. On damage the guard is dropped on return,
// which unlocks the cell again; nothing clears the mark, so every later call fails too. The guard
// lives on the heap because it cannot be moved.
ChatResult<std::unique_ptr<PendingCell::Guard>> PendingCell::lock() {
    auto guard = std::unique_ptr<Guard>(new Guard(*this));
    if (damaged_)
        return chat_fail("Очередь изменений повреждена.");
    return guard;
}

ChatCore::ChatCore(std::filesystem::path outbox_folder, wemb_net::client::ChatClient client,
                   wemb_store::Store store, wemb_sync::engine::SyncEngine sync,
                   wemb_sync::send::Outbox outbox, std::shared_ptr<ChatObserver> observer,
                   std::shared_ptr<ExtrasCell> extras, std::shared_ptr<PendingCell> pending,
                   wemb_net::proxy::ProxySetting proxy, std::shared_ptr<wemb_net::demo::Link> demo)
    : outbox_folder_(std::move(outbox_folder)), client_(std::move(client)), store_(std::move(store)),
      sync_(std::move(sync)), outbox_(std::move(outbox)), observer_(std::move(observer)),
      extras_(std::move(extras)), pending_(std::move(pending)), proxy_(std::move(proxy)),
      demo_(std::move(demo)) {}

// Without a demo link the ticket source is required; a null one makes the opening fail.
asio::awaitable<ChatResult<ChatCore>>
ChatCore::open(ChatConfig config, std::shared_ptr<ChatObserver> observer,
               std::shared_ptr<wemb_net::transport::TicketSource> tickets,
               std::shared_ptr<wemb_sync::send::Uploader> uploader) {
    co_return co_await open_with_demo(std::move(config), nullptr, std::move(observer), std::move(tickets),
                                      std::move(uploader));
}

wemb_net::demo::Options ChatCore::demo_preset(std::string_view scenario) {
    wemb_net::demo::Options options;
    options.answer_delay = 20ms;
    options.read_delay = 500ms;
    options.reply_delay = 900ms;
    options.with_group = true;
    options.with_calls = true;
    options.scenario = wemb_net::demo::scenario_from_word(scenario);
    return options;
}

// The inner coroutine does not begin until it is awaited, so `make` runs where on_core() puts it
// and not on the caller's thread. Its arguments are passed by value because the lambda itself is
// gone by then. Tickets and uploader stay null, as the demo link takes both roles.
asio::awaitable<ChatResult<ChatCore>> ChatCore::open_mobile(ChatConfig config,
                                                            std::shared_ptr<ChatObserver> observer,
                                                            std::string scenario,
                                                            wemb_net::demo::Maker make) {
    if (!make)
        co_return std::unexpected(ChatError("no demo server"));
    // The demo world is built on the core runtime, as the rest of the opening runs.
    auto opening = [](ChatConfig config, std::shared_ptr<ChatObserver> observer, std::string scenario,
                      wemb_net::demo::Maker make) -> asio::awaitable<ChatResult<ChatCore>> {
        co_return co_await open_on_runtime(std::move(config), make(demo_preset(scenario)),
                                           std::move(observer), nullptr, nullptr);
    }(std::move(config), std::move(observer), std::move(scenario), std::move(make));
    co_return co_await on_core(std::move(opening));
}

asio::awaitable<ChatResult<ChatCore>>
ChatCore::open_with_demo(ChatConfig config, std::shared_ptr<wemb_net::demo::Link> demo,
                         std::shared_ptr<ChatObserver> observer,
                         std::shared_ptr<wemb_net::transport::TicketSource> tickets,
                         std::shared_ptr<wemb_sync::send::Uploader> uploader) {
    // This only creates the coroutine; its body starts when on_core() awaits it.
    auto opening = open_on_runtime(std::move(config), std::move(demo), std::move(observer),
                                   std::move(tickets), std::move(uploader));
    co_return co_await on_core(std::move(opening));
}

// Each failure returns at once, and the parts made so far go with the local variables. The order
// matters: an old queue is imported before the send actor starts, and the extras exist before the
// engine that writes to them.
asio::awaitable<ChatResult<ChatCore>>
ChatCore::open_on_runtime(ChatConfig config, std::shared_ptr<wemb_net::demo::Link> demo,
                          std::shared_ptr<ChatObserver> observer,
                          std::shared_ptr<wemb_net::transport::TicketSource> tickets,
                          std::shared_ptr<wemb_sync::send::Uploader> uploader) {
    auto pool = runtime::pool();
    // 1. The database.
    const auto path = wemb_store::database_path(config.data_folder, config.account);
    auto opened = wemb_store::Store::open(path, config.key);
    if (!opened)
        co_return std::unexpected(ChatError::from(opened.error()));
    wemb_store::Store store = std::move(*opened);

    // 2. The attachments' folder, beside the database; made when a message needs it.
    const auto outbox_folder = (path.has_parent_path() ? path.parent_path() : config.data_folder) / "outbox";

    // 3–5. The parts that depend on the demo, and the proxy setting, empty, that the connector reads.
    std::shared_ptr<wemb_net::transport::Connector> connector;
    wemb_net::proxy::ProxySetting proxy;
    // A demo link replaces whatever ticket source and uploader the caller passed. Without one, the
    // caller's uploader is passed on as it is, while a missing ticket source is refused here,
    // before the old queue is touched.
    if (demo) {
        connector = demo;
        tickets = demo;
        uploader = std::make_shared<DemoUploader>(demo);
    } else {
        if (!tickets)
            co_return std::unexpected(ChatError("Нет источника билетов чата."));
        connector = std::make_shared<wemb_net::proxy::ProxiedConnector>(proxy);
    }

    // 6. An older client's queue, taken over only when the configuration names its folder.
    if (config.legacy_queue) {
        // Done before Outbox::start() further down, so the send actor begins with the imported
        // messages already in the store.
        auto imported = wemb_store::import::import_outbox(store, *config.legacy_queue, outbox_folder);
        if (!imported)
            co_return std::unexpected(ChatError::from(imported.error()));
        // Entries already present count as taken, so an opening that imported the queue but could
        // not delete the folder is completed by the next one: with 3 present and none added, the
        // folder still goes.
        const bool taken = !imported->added.empty() || !imported->present.empty();
        // A single unreadable entry keeps the whole folder, and so does an import that found
        // nothing. A failed deletion fails the opening.
        if (imported->unreadable.empty() && taken) {
            std::error_code ec;
            std::filesystem::remove_all(*config.legacy_queue, ec);
            if (ec)
                co_return std::unexpected(ChatError(ec.message()));
        }
    }

    // 7. Capabilities.
    auto features = config.features.empty() ? default_features() : config.features;
    // Looked up now because the list is moved into the client's configuration just below.
    const bool calls_switch = std::find(features.begin(), features.end(), "calls") != features.end();

    // 8. The connection; it connects on start().
    wemb_net::client::Config client_config;
    client_config.capabilities = std::move(features);
    client_config.request_timeout = 10s;
    client_config.open_timeout = 12s;
    // The demo's link is in the process: it never goes quiet, so it needs no ping.
    client_config.ping_interval = demo ? std::nullopt : std::optional<wemb_net::client::Duration>(25s);
    client_config.probe_timeout = 4s;
    client_config.app_state_timeout = 4s;
    client_config.seed = 0x5EED;
    auto executor = runtime::runtime().executor();
    auto client = wemb_net::client::ChatClient::spawn(executor, std::move(client_config), connector, tickets);

    // 9. The sync engine. The communities come with its lists: the rail reads them there rather than
    // asking for the whole list again.
    auto extras = std::make_shared<ExtrasCell>();
    // Set without the lock: the engine has not been spawned, so no other task can reach the cell
    // yet.
    extras->value.calls_switch = calls_switch;
    wemb_sync::engine::Config sync_config;
    sync_config.list_gap = 1s;
    sync_config.draft_delay = 1500ms;
    // The engine's status changes after each list, and that tells the window, on the feed's task.
    sync_config.spaces_listed = [extras](const google::protobuf::RepeatedPtrField<v1::SpaceSummary> &spaces) {
        // The JSON is made before the lock is taken, so readers of the extras wait only for the
        // assignment. The callback's own shared pointer keeps the cell alive as long as the engine
        // holds the callback.
        auto kept = spaces_json(chat::schema(), spaces);
        std::lock_guard lock(extras->mutex);
        extras->value.spaces = std::move(kept);
    };
    auto sync = wemb_sync::engine::SyncEngine::spawn(executor, client, store, pool, sync_config);

    // 10. The send actor.
    wemb_sync::send::OutboxConfig send_config;
    send_config.folder = outbox_folder;
    send_config.send_timeout = 45s;
    send_config.attachment_timeout = 90s;
    send_config.album_timeout = 60s;
    send_config.album_item_timeout = 30s;
    send_config.queue_limit = 5;
    auto outbox = co_await wemb_sync::send::Outbox::start(client, store, uploader, send_config, pool);
    if (!outbox)
        co_return std::unexpected(ChatError(outbox.error().text()));

    // 11. The shared parts.
    ChatCore core(outbox_folder, client, store, sync, std::move(*outbox), std::move(observer),
                  std::move(extras), std::make_shared<PendingCell>(), std::move(proxy), std::move(demo));

    // 12–13. The change feed and its supervision.
    auto observed = co_await core.observe();
    // The feed is set up before the core is handed out and before start() can connect, so it is
    // already watching when the first connection status comes.
    if (!observed)
        co_return std::unexpected(observed.error());
    co_return core;
}

// Steering. The forwarded calls only queue a command or change a cell.

void ChatCore::start() const {
    // A stopped core stays stopped, so a late start() must not bring back a connection whose feed
    // has ended.
    if (stopped_.get())
        return;
    client_.start();
}

// supervise() looks at this flag whenever a part ends. With the two steps swapped, the client's
// end could be reported as a failure of the connection.
void ChatCore::stop() const {
    // The flag first: a part that ends because of this stop must find it set.
    stopped_.publish(true);
    client_.stop();
}

void ChatCore::app_active(bool active) const {
    client_.set_app_active(active);
}

// Tells both the connection and the sync engine; app_active() reaches only the connection and
// chat_active() only the engine.
void ChatCore::set_active(bool active) const {
    client_.set_app_active(active);
    sync_.active(active);
}

void ChatCore::chat_active(bool active) const {
    sync_.active(active);
}

void ChatCore::flush_draft(std::int64_t chat) const {
    sync_.flush_draft(chat);
}

void ChatCore::can_mark_read(bool value) const {
    sync_.can_mark_read(value);
}

void ChatCore::network_changed() const {
    client_.network_changed();
}

void ChatCore::seen(std::int64_t chat, std::int64_t message) const {
    sync_.seen(chat, message);
}

// The view is published before the front end is told, so the pull that follows changed() already
// finds the new chat. An empty value means that no chat is in focus.
void ChatCore::focus(std::optional<std::int64_t> chat) const {
    view_.publish(View{chat, std::nullopt});
    sync_.focus(chat);
    observer_->changed();
}

void ChatCore::show_more_chats() const {
    chats_shown_.update([](std::uint64_t &shown) {
        // Written as a subtraction so that the sum can neither pass kAllChats nor wrap around. If
        // the limit were 100 and the step 30, 70 would grow to 100 and 71 would stay; false
        // reports that nothing changed.
        if (shown > kAllChats - kChatsShown)
            return false;
        shown += kChatsShown;
        return true;
    });
}

wemb_runtime::WatchReader<std::optional<std::string>> ChatCore::failed() const {
    return failure_.subscribe();
}

Json ChatCore::connection_json() const {
    auto status = client_.status;
    return chat::connection_json(status.get(), failure_.get());
}

Json ChatCore::sync_json() const {
    auto status = sync_.status;
    return chat::sync_json(status.get());
}

// Takes the core by value so that its parts can be released here. Copies held elsewhere still hold
// the database, and closing waits up to 3 s for them to go.
asio::awaitable<bool> ChatCore::shutdown(ChatCore core) {
    core.stop();
    // Copied out before the core is moved away, as closing needs this one handle.
    wemb_store::Store store = core.store_;
    {
        // Only the database hold is kept from here on; the other holders have 3 s to let go.
        ChatCore released = std::move(core);
    }
    auto closing = [](wemb_store::Store store) -> asio::awaitable<bool> {
        co_return co_await wemb_store::Store::close(std::move(store), *runtime::pool(), 3s);
    }(std::move(store));
    auto outcome = co_await runtime::spawn(std::move(closing));
    // A closing task that failed to deliver a result counts as a database not released.
    co_return outcome.value_or(false);
}

void ChatCore::supervise(ChatCore core, wemb_runtime::JoinHandle<void> observer_task,
                         wemb_runtime::WatchReader<bool> stopped) {
    auto task = [](ChatCore core, wemb_runtime::JoinHandle<void> observer_task,
                   wemb_runtime::WatchReader<bool> stopped) -> asio::awaitable<void> {
        // Everything the loop needs is copied out before the core is released below. Holding the
        // whole core would also hold its store, and shutdown() would then be waiting for this
        // task.
        auto client = core.client_;
        auto sync = core.sync_;
        auto outbox_alive = core.outbox_.alive();
        auto client_status = client.status;
        auto sync_status = sync.status;
        auto stopped_cell = core.stopped_;
        auto failure = core.failure_;
        auto observer = core.observer_;
        {
            // The supervision must not keep the core's other parts alive.
            ChatCore released = std::move(core);
        }
        std::string part;
        for (;;) {
            // Wakes on whichever of the five comes first, and the index tells which. For the
            // watched values true means a change and false means the source is gone, so index 1
            // with true is just a new connection status, while index 1 with false names "the
            // connection" as ended. The observer task has no such value: its finishing is already
            // the end.
            auto got = co_await wemb_runtime::select(stopped, client_status, sync_status, outbox_alive,
                                                     observer_task);
            if (got.index() == 0) {
                // Ends quietly on an ordinary stop, or when the flag's source is gone. Any other
                // wake goes back to waiting.
                if (!std::get<0>(got) || stopped_cell.get())
                    co_return;
                continue;
            }
            if (got.index() == 1 && std::get<1>(got))
                continue;
            if (got.index() == 2 && std::get<2>(got))
                continue;
            if (got.index() == 3 && std::get<3>(got))
                continue;
            part = got.index() == 1   ? "the connection"
                   : got.index() == 2 ? "synchronisation"
                   : got.index() == 3 ? "the send queue"
                                      : "the observer";
            break;
        }
        // Checked again because a stop can end a part, and select() may deliver that ending before
        // the flag's own change.
        if (stopped_cell.get())
            co_return;
        wemb_base::logger("wemb_core::chat")->error("{} ended on its own; the chat stops", part);
        // The failure is published before changed() is called, so the pull it prompts finds the
        // note in connection_json().
        client.stop();
        failure.publish(part + " ended");
        observer->changed();
    };
    // The lambda captures nothing and its arguments are moved into the coroutine, so the task can
    // run on after this function returns.
    auto body = task(std::move(core), std::move(observer_task), std::move(stopped));
    (void)wemb_runtime::spawn(runtime::runtime().executor(), std::move(body));
}

} // namespace wemb_core::chat
