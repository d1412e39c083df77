#pragma once

// The send queue's handle and its actor: the one task that admits, retries and removes entries,
// follows the connection, keeps a copy of the queue's attachment folders and runs the delivery jobs.

#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"
#include "runtime/watch.hpp"
#include "store/diff.hpp"
#include "store/live.hpp"
#include "sync/send_admission.hpp"
#include "sync/send_config.hpp"
#include "sync/send_delivery.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace wemb_sync::send {

using Done = std::expected<void, OutboxError>;

namespace command {
struct Send {
    wemb_runtime::OneshotSender<std::expected<std::string, OutboxError>> reply;
    std::unique_ptr<Outgoing> outgoing;
};
struct Retry {
    wemb_runtime::OneshotSender<Done> reply;
    std::string key;
};
struct Remove {
    wemb_runtime::OneshotSender<Done> reply;
    std::string key;
};
} // namespace command

using Command = std::variant<command::Send, command::Retry, command::Remove>;

enum class Outcome {
    // Nothing but failed entries is left in the chat.
    Done,
    // The chat's remaining entries wait for the next connection.
    Wait,
};

// Cheap to copy; every copy feeds the same actor.
class Outbox {
public:
    // Resets interrupted sends, subscribes to the queue, cleans the outbox folder and spawns the actor
    // on the calling coroutine's executor.
    static asio::awaitable<std::expected<Outbox, OutboxError>>
    start(wemb_net::client::ChatClient client, wemb_store::Store store, std::shared_ptr<Uploader> uploader,
          OutboxConfig config, std::shared_ptr<wemb_runtime::BlockingPool> pool);

    asio::awaitable<std::expected<std::string, OutboxError>> send(Outgoing outgoing) const;
    asio::awaitable<Done> retry(std::string key) const;
    asio::awaitable<Done> remove(std::string key) const;
    // Completes once the actor has stopped.
    asio::awaitable<void> ended() const;
    // The actor's life, watched without keeping the actor alive; it closes when the actor stops.
    wemb_runtime::WatchReader<bool> alive() const { return alive_; }

    wemb_runtime::Sender<Command> commands;

private:
    Outbox(wemb_runtime::Sender<Command> commands, wemb_runtime::WatchReader<bool> alive)
        : commands(std::move(commands)), alive_(std::move(alive)) {}
    wemb_runtime::WatchReader<bool> alive_;
};

// Removes every folder under `folder` that no entry names (names starting with "." stay). Reports
// nothing; plain files stay.
void collect_files(const std::filesystem::path &folder, const std::set<std::string> &keep);

// Deletes the attachment folder an entry's `files` names, when it is one plain name.
void remove_entry_folder(const std::filesystem::path &folder, const std::string &files);

// Delivers the chat's entries one after another until one must wait or none is left.
asio::awaitable<Outcome> work(std::shared_ptr<const Context> context,
                              std::shared_ptr<const Features> features, std::int64_t chat);

struct Finished {
    std::int64_t chat = 0;
    std::uint64_t socket = 0;
    std::expected<Outcome, wemb_runtime::TaskFailure> outcome;
};

class Actor {
public:
    Actor(asio::any_io_executor executor, std::shared_ptr<const Context> context,
          wemb_runtime::Receiver<Command> commands, wemb_store::live::Live<wemb_store::outbox::Filed> queue,
          wemb_runtime::Watch<bool> alive);
    Actor(const Actor &) = delete;
    Actor &operator=(const Actor &) = delete;

    static asio::awaitable<void> run(std::unique_ptr<Actor> actor);

    asio::awaitable<void> command(Command command);
    void connection_changed();
    asio::awaitable<void> schedule();
    // True when the actor must fail with the job's failure.
    std::optional<wemb_runtime::TaskFailure> finished(Finished job);
    void collect(const wemb_store::diff::Batch<wemb_store::outbox::Filed> &batch);
    std::uint64_t socket() const;
    void note(std::int64_t chat);

    // Scheduling state, readable by tests of the pure steps.
    const std::map<std::int64_t, std::uint64_t> &running() const { return running_; }
    const std::unordered_set<std::int64_t> &waiting() const { return waiting_; }
    const std::vector<wemb_store::outbox::Filed> &filed() const { return filed_; }

private:
    // First, so that it goes last: its end tells the handles that the actor has stopped.
    wemb_runtime::Watch<bool> alive_;
    asio::any_io_executor executor_;
    std::shared_ptr<const Context> context_;
    wemb_runtime::WatchReader<wemb_net::client::Status> status_;
    std::shared_ptr<const Features> features_;
    std::map<std::int64_t, std::uint64_t> running_;
    std::unordered_set<std::int64_t> waiting_;
    std::vector<wemb_store::outbox::Filed> filed_;
    // Chats that may have an entry to start, in the order noted: a step reads the queue of the chats it
    // touches, and the whole queue only for a new link.
    std::deque<std::int64_t> pending_;
    std::unordered_set<std::int64_t> noted_;
    bool scan_due_ = true;
    std::optional<std::uint64_t> waiting_socket_;
    wemb_runtime::Receiver<Command> commands_;
    wemb_store::live::Live<wemb_store::outbox::Filed> queue_;
    bool queue_open_ = true;
    std::pair<wemb_runtime::Sender<Finished>, wemb_runtime::Receiver<Finished>> jobs_;
    std::unordered_map<std::int64_t, wemb_runtime::JoinHandle<void>> handles_;
};

} // namespace wemb_sync::send
