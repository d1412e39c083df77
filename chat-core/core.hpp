#pragma once

// The chat core of one account: its database, connection, sync engine and send queue on the core
// runtime, steered by the front end through plain calls and read through one JSON change batch per pull.

#include "chat-core/error.hpp"
#include "chat-core/feed_types.hpp"
#include "chat-core/json_mapping.hpp"
#include "chat-core/runtime.hpp"
#include "net/client.hpp"
#include "net/demo.hpp"
#include "net/proxy.hpp"
#include "net/transport.hpp"
#include "proto/records.hpp"
#include "proto/rules/calls.hpp"
#include "runtime/watch.hpp"
#include "store/key.hpp"
#include "store/store.hpp"
#include "sync/engine.hpp"
#include "sync/send_actor.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_core::chat {

namespace asio = boost::asio;
namespace v1 = wemb_proto::v1;

// The front end's side: called from the core runtime's threads; both must return at once.
class ChatObserver {
public:
    virtual ~ChatObserver() = default;
    // A pull of the change feed is due.
    virtual void changed() = 0;
    // A server push the front end handles itself.
    virtual void frame(v1::ServerFrame frame) = 0;
};

// What an opening needs. The key's bytes are wiped when the configuration goes.
struct ChatConfig {
    std::filesystem::path data_folder;
    std::string account;
    // Empty: the default capabilities.
    std::vector<std::string> features;
    std::optional<std::filesystem::path> legacy_queue;
    wemb_store::Key key;
};

// The capabilities announced when a configuration names none, in this order.
const std::vector<std::string> &default_features();

// The rail's communities the extras keep: every change batch carries them again.
inline constexpr std::size_t kSpacesKept = 1000;

// What the extras keep of an answer: no more folders than a reader may make, each with no more chats
// than a folder holds, and the rail's first communities; a server's list past them is left undecoded
// into JSON.
std::vector<Json> folders_json(const Schema &schema,
                               const google::protobuf::RepeatedPtrField<v1::Folder> &folders);
std::vector<Json> spaces_json(const Schema &schema,
                              const google::protobuf::RepeatedPtrField<v1::SpaceSummary> &spaces);

// One call under way, as the extras keep it: what a list of calls shows of it.
struct ActiveCall {
    std::string id; // cut to a line
    std::optional<std::int64_t> chat;
    wemb_proto::rules::calls::CallKind kind = wemb_proto::rules::calls::CallKind::Other;
    bool video = false;
    std::uint32_t people = 0;
    std::uint32_t started_at = 0;
    bool operator==(const ActiveCall &) const = default;
};

// The calls under way that the extras keep: the first of the server's list, and how many it held.
struct ActiveCalls {
    static constexpr std::size_t kKept = 50;
    std::vector<ActiveCall> kept;
    std::size_t total = 0;
};
// The first of `calls`, and as the total the larger of their number and `held` (what a capped decode
// counted on the wire).
ActiveCalls kept_calls(const google::protobuf::RepeatedPtrField<v1::CallInfo> &calls, std::size_t held = 0);

// The stored results of the extras refresh, folders and spaces as JSON; one per core, behind its own lock.
struct Extras {
    std::vector<Json> folders;
    ActiveCalls calls;
    std::optional<std::vector<Json>> spaces;
    bool calls_switch = false;
};

// The pending changes behind their lock; a holder that fails while holding it leaves it damaged.
class PendingCell {
public:
    class Guard {
    public:
        Pending &operator*() { return cell_->value_; }
        Pending *operator->() { return &cell_->value_; }
        ~Guard();
        Guard(Guard &&) = delete;

    private:
        friend class PendingCell;
        explicit Guard(PendingCell &cell);
        PendingCell *cell_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };
    // "Очередь изменений повреждена." once a holder failed.
    ChatResult<std::unique_ptr<Guard>> lock();

    // A pull lost its changes and could not rebuild the lists; the next pull must.
    std::atomic<bool> reset_owed{false};

private:
    std::mutex mutex_;
    Pending value_;
    bool damaged_ = false;
};

// The extras behind their lock; it is held only to swap values in or to read them out, never across
// a wait.
struct ExtrasCell {
    std::mutex mutex;
    Extras value;
};

// What the send queue takes from the core: one attachment of a queued message.
struct CoreAttachment {
    std::string id;
    std::string meta;
    std::string bytes;
    // 0: a photo; anything else: media.
    std::uint8_t kind = 0;
};

class ChatCore {
public:
    // The opening without the demo server.
    static asio::awaitable<ChatResult<ChatCore>>
    open(ChatConfig config, std::shared_ptr<ChatObserver> observer,
         std::shared_ptr<wemb_net::transport::TicketSource> tickets,
         std::shared_ptr<wemb_sync::send::Uploader> uploader);
    // The general opening, as one task on the core runtime: over the demo server when one is given.
    static asio::awaitable<ChatResult<ChatCore>>
    open_with_demo(ChatConfig config, std::shared_ptr<wemb_net::demo::Link> demo,
                   std::shared_ptr<ChatObserver> observer,
                   std::shared_ptr<wemb_net::transport::TicketSource> tickets,
                   std::shared_ptr<wemb_sync::send::Uploader> uploader);
    // The opening sequence itself; runs on the core runtime only.
    static asio::awaitable<ChatResult<ChatCore>>
    open_on_runtime(ChatConfig config, std::shared_ptr<wemb_net::demo::Link> demo,
                    std::shared_ptr<ChatObserver> observer,
                    std::shared_ptr<wemb_net::transport::TicketSource> tickets,
                    std::shared_ptr<wemb_sync::send::Uploader> uploader);
    // A demo session: a demo server that `make` makes with the demo's answer delays and its group and
    // calls, in the world that `scenario` names ("empty", "error", anything else the full one).
    static asio::awaitable<ChatResult<ChatCore>> open_mobile(ChatConfig config,
                                                             std::shared_ptr<ChatObserver> observer,
                                                             std::string scenario,
                                                             wemb_net::demo::Maker make);
    // The demo settings open_mobile uses.
    static wemb_net::demo::Options demo_preset(std::string_view scenario);

    ChatCore clone() const { return *this; }

    // Steering: synchronous, never failing, callable from any thread. A stopped core does not start
    // again: its change feed has ended, so the front end opens a new core instead.
    void start() const;
    void stop() const;
    void app_active(bool active) const;
    void set_active(bool active) const;
    void chat_active(bool active) const;
    void flush_draft(std::int64_t chat) const;
    void can_mark_read(bool value) const;
    void network_changed() const;
    void seen(std::int64_t chat, std::int64_t message) const;
    void focus(std::optional<std::int64_t> chat) const;
    // Each list's rows show kChatsShown more of its stored chats.
    void show_more_chats() const;

    // Stops and lets go of the database; true when this call released it.
    static asio::awaitable<bool> shutdown(ChatCore core);

    // The calls under way as the last calls refresh left them; callable from any thread.
    ActiveCalls active_calls() const;

    // The connection and sync objects of the change batch.
    Json connection_json() const;
    Json sync_json() const;

    // The change feed.
    asio::awaitable<ChatResult<void>> observe();
    asio::awaitable<ChatResult<std::string>> changes() const;
    asio::awaitable<ChatResult<std::string>> changes_on_runtime() const;
    asio::awaitable<ChatResult<std::string>> encode_changes(Pending taken) const;
    asio::awaitable<ChatResult<void>> start_over() const;
    ChatResult<std::unique_ptr<PendingCell::Guard>> pending() const;
    void show_from(std::int64_t chat, std::optional<std::int64_t> message) const;
    asio::awaitable<ChatResult<bool>> show_if_kept(std::int64_t chat, std::int64_t message) const;

    // Any one operation through to the server: encoded ClientFrame in, encoded ServerFrame out.
    asio::awaitable<ChatResult<std::string>> request(std::string frame) const;
    asio::awaitable<ChatResult<std::string>> request_on_runtime(std::string frame) const;
    // Keeps what the answer changes and hands the answer back: it passes through the write uncopied.
    asio::awaitable<ChatResult<std::optional<v1::Response>>>
    persist_result(v1::ClientFrame op, std::optional<v1::Response> answer) const;

    // On demand.
    asio::awaitable<ChatResult<void>> refresh() const;
    asio::awaitable<ChatResult<void>> refresh_on_runtime() const;
    asio::awaitable<ChatResult<bool>> older(std::int64_t chat) const;
    asio::awaitable<ChatResult<bool>> older_on_runtime(std::int64_t chat) const;

    // The send queue.
    asio::awaitable<ChatResult<std::string>> enqueue(std::string frame, std::string manifest,
                                                     std::vector<CoreAttachment> attachments) const;
    asio::awaitable<ChatResult<std::string>>
    enqueue_on_runtime(std::string frame, std::string manifest,
                       std::vector<CoreAttachment> attachments) const;
    asio::awaitable<ChatResult<void>> retry(std::string key) const;
    asio::awaitable<ChatResult<void>> remove(std::string key) const;
    asio::awaitable<ChatResult<bool>> reveal(std::int64_t chat, std::int64_t message) const;
    asio::awaitable<ChatResult<void>> draft(std::int64_t chat, std::string text) const;
    // The note left when a part ended by itself.
    wemb_runtime::WatchReader<std::optional<std::string>> failed() const;

    // The demo server's media.
    asio::awaitable<ChatResult<std::optional<wemb_net::demo::MediaObject>>> demo_media(std::string id) const;
    asio::awaitable<ChatResult<void>> demo_put_photo(std::string id, std::string bytes) const;
    // A made sticker's PNG kept by the demo server at its upload link's path: the file id, or why not.
    asio::awaitable<ChatResult<std::string>> demo_put_sticker(std::string path, std::string png) const;

    const std::filesystem::path &outbox_folder() const { return outbox_folder_; }
    // Read by the connector at every connection attempt; the core leaves it empty.
    const wemb_net::proxy::ProxySetting &proxy_setting() const { return proxy_; }
    const wemb_net::client::ChatClient &client() const { return client_; }
    const wemb_store::Store &database() const { return store_; }
    // The demo server of a demo core; none otherwise.
    const std::shared_ptr<wemb_net::demo::Link> &demo_server() const { return demo_; }

private:
    friend asio::awaitable<void> refresh_extras(ChatCore core);
    friend asio::awaitable<void> refresh_calls(ChatCore core);
    friend class Feed;

    ChatCore(std::filesystem::path outbox_folder, wemb_net::client::ChatClient client,
             wemb_store::Store store, wemb_sync::engine::SyncEngine sync, wemb_sync::send::Outbox outbox,
             std::shared_ptr<ChatObserver> observer, std::shared_ptr<ExtrasCell> extras,
             std::shared_ptr<PendingCell> pending, wemb_net::proxy::ProxySetting proxy,
             std::shared_ptr<wemb_net::demo::Link> demo);

    // The supervision task: stops the chat when a part ends by itself.
    static void supervise(ChatCore core, wemb_runtime::JoinHandle<void> observer_task,
                          wemb_runtime::WatchReader<bool> stopped);

    std::filesystem::path outbox_folder_;
    wemb_net::client::ChatClient client_;
    wemb_store::Store store_;
    wemb_sync::engine::SyncEngine sync_;
    wemb_sync::send::Outbox outbox_;
    std::shared_ptr<ChatObserver> observer_;
    std::shared_ptr<ExtrasCell> extras_;
    std::shared_ptr<PendingCell> pending_;
    wemb_runtime::Watch<View> view_{View{}};
    // How many of each list's stored chats its rows show.
    wemb_runtime::Watch<std::uint64_t> chats_shown_{kChatsShown};
    wemb_runtime::Watch<bool> stopped_{false};
    wemb_runtime::Watch<std::optional<std::string>> failure_{std::nullopt};
    wemb_net::proxy::ProxySetting proxy_;
    std::shared_ptr<wemb_net::demo::Link> demo_;
};

// Reloads the folders into the extras, then the calls; reports nothing. The spaces come with the sync
// engine's lists.
asio::awaitable<void> refresh_extras(ChatCore core);
// Reloads the calls under way into the extras; reports nothing.
asio::awaitable<void> refresh_calls(ChatCore core);

// The send queue's uploader of a demo core: every attachment goes into the demo server's media.
class DemoUploader final : public wemb_sync::send::Uploader {
public:
    explicit DemoUploader(std::shared_ptr<wemb_net::demo::Link> demo) : demo_(std::move(demo)) {}
    asio::awaitable<wemb_sync::send::UploadResult> upload(wemb_sync::send::UploadJob job) override;

private:
    std::shared_ptr<wemb_net::demo::Link> demo_;
};

} // namespace wemb_core::chat
