#include "sync/send_actor.hpp"

#include "base/log.hpp"
#include "runtime/select.hpp"

#include <boost/asio/this_coro.hpp>
#include <spdlog/logger.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace wemb_sync::send {

namespace outbox = wemb_store::outbox;
namespace fs = std::filesystem;
using wemb_runtime::TaskFailure;

namespace {

template <class T, class Reply, class Make>
asio::awaitable<std::expected<T, OutboxError>> ask(const wemb_runtime::Sender<Command> &commands, Make make) {
    auto [tx, rx] = wemb_runtime::oneshot<Reply>();
    if (!commands.send(make(std::move(tx))))
        co_return std::unexpected(OutboxError::stopped());
    auto answer = co_await rx.recv();
    if (!answer)
        co_return std::unexpected(OutboxError::stopped());
    co_return std::move(*answer);
}

asio::awaitable<void> job_body(std::shared_ptr<const Context> context,
                               std::shared_ptr<const Features> features, std::int64_t chat,
                               std::uint64_t socket, wemb_runtime::Sender<Finished> done) {
    std::expected<Outcome, TaskFailure> outcome = Outcome::Done;
    try {
        outcome = co_await work(std::move(context), std::move(features), chat);
    } catch (...) {
        outcome = std::unexpected(wemb_runtime::detail::failure_from(std::current_exception(), false));
    }
    done.send(Finished{chat, socket, std::move(outcome)});
}

} // namespace

asio::awaitable<std::expected<std::string, OutboxError>> Outbox::send(Outgoing outgoing) const {
    using Reply = std::expected<std::string, OutboxError>;
    auto boxed = std::make_unique<Outgoing>(std::move(outgoing));
    co_return co_await ask<std::string, Reply>(commands, [&](wemb_runtime::OneshotSender<Reply> tx) {
        return Command(command::Send{std::move(tx), std::move(boxed)});
    });
}

asio::awaitable<Done> Outbox::retry(std::string key) const {
    auto r = co_await ask<void, Done>(commands, [&](wemb_runtime::OneshotSender<Done> tx) {
        return Command(command::Retry{std::move(tx), std::move(key)});
    });
    co_return r;
}

asio::awaitable<Done> Outbox::remove(std::string key) const {
    auto r = co_await ask<void, Done>(commands, [&](wemb_runtime::OneshotSender<Done> tx) {
        return Command(command::Remove{std::move(tx), std::move(key)});
    });
    co_return r;
}

asio::awaitable<void> Outbox::ended() const {
    auto alive = alive_;
    // One await a turn: g++ 12 evaluates a co_await in a loop condition only once.
    for (;;) {
        if (!co_await alive.changed())
            break;
    }
}

void collect_files(const fs::path &folder, const std::set<std::string> &keep) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || keep.contains(name))
            continue;
        std::error_code is_dir_ec;
        // Folders only: a plain file that no entry names is left alone.
        if (!it->is_directory(is_dir_ec))
            continue;
        std::error_code remove_ec;
        fs::remove_all(it->path(), remove_ec);
    }
}

void remove_entry_folder(const fs::path &folder, const std::string &files) {
    if (!plain_name(files))
        return;
    std::error_code ec;
    const auto target = folder / files;
    if (!fs::is_directory(fs::symlink_status(target, ec)))
        return;
    fs::remove_all(target, ec);
}

asio::awaitable<Outcome> work(std::shared_ptr<const Context> context,
                              std::shared_ptr<const Features> features, std::int64_t chat) {
    for (;;) {
        auto task1 = [chat](wemb_store::Connection &conn) { return outbox::next_to_send(conn, chat); };
        auto next = co_await context->store.read(*context->pool, std::move(task1));
        if (!next) {
            log().warn("the queue could not be read error=\"{}\"", next.error().message());
            co_return Outcome::Wait;
        }
        if (!*next)
            co_return Outcome::Done;
        auto waits = co_await deliver(*context, **next, *features);
        if (!waits) {
            log().warn("the queue could not be written error=\"{}\"", waits.error().message());
            co_return Outcome::Wait;
        }
        if (*waits)
            co_return Outcome::Wait;
    }
}

Actor::Actor(asio::any_io_executor executor, std::shared_ptr<const Context> context,
             wemb_runtime::Receiver<Command> commands, wemb_store::live::Live<outbox::Filed> queue,
             wemb_runtime::Watch<bool> alive)
    : alive_(std::move(alive)), executor_(std::move(executor)), context_(std::move(context)),
      status_(context_->client.status), filed_(queue.rows), commands_(std::move(commands)),
      queue_(std::move(queue)), jobs_(wemb_runtime::unbounded<Finished>()) {}

std::uint64_t Actor::socket() const {
    auto reader = status_;
    return reader.borrow()->socket;
}

void Actor::connection_changed() {
    auto status = status_.get();
    if (status.state == wemb_net::client::State::Connected && status.session) {
        if (!waiting_socket_ || *waiting_socket_ != status.socket) {
            waiting_socket_ = status.socket;
            waiting_.clear();
            // What waited for this link may be anywhere in the queue.
            scan_due_ = true;
        }
        features_ = std::make_shared<const Features>(status.session->features);
    } else {
        features_.reset();
    }
}

asio::awaitable<void> Actor::schedule() {
    // The connection as it is now, not as last heard: a stop whose news waits behind this step must
    // not let a delivery start on a link that is gone.
    connection_changed();
    if (!features_)
        co_return;
    auto features = features_;
    if (scan_due_) {
        auto task2 = [](wemb_store::Connection &conn) { return outbox::chats_to_send(conn); };
        auto chats = co_await context_->store.read(*context_->pool, std::move(task2));
        if (!chats)
            co_return;
        scan_due_ = false;
        for (auto chat : *chats)
            note(chat);
    }
    // A noted chat whose job runs stays noted: what it was noted for may have come after the job's last
    // read, so it runs once more when it ends.
    for (auto it = pending_.begin(); it != pending_.end() && running_.size() < context_->config.max_jobs;) {
        const auto chat = *it;
        if (running_.contains(chat)) {
            ++it;
            continue;
        }
        it = pending_.erase(it);
        noted_.erase(chat);
        if (waiting_.contains(chat))
            continue;
        const auto at = socket();
        running_[chat] = at;
        handles_.insert_or_assign(
            chat, wemb_runtime::spawn(executor_, job_body(context_, features, chat, at, jobs_.first)));
    }
}

void Actor::note(std::int64_t chat) {
    if (noted_.insert(chat).second)
        pending_.push_back(chat);
}

std::optional<TaskFailure> Actor::finished(Finished job) {
    running_.erase(job.chat);
    handles_.erase(job.chat);
    if (!job.outcome) {
        if (job.outcome.error().kind != TaskFailure::Kind::Cancelled)
            return job.outcome.error();
        note(job.chat);
        return std::nullopt;
    }
    if (*job.outcome == Outcome::Wait) {
        // A job that waited for a link already replaced goes again on the new one.
        if (!features_ || socket() == job.socket)
            waiting_.insert(job.chat);
        else
            note(job.chat);
    }
    return std::nullopt;
}

void Actor::collect(const wemb_store::diff::Batch<outbox::Filed> &batch) {
    auto before = filed_;
    for (const auto &change : batch) {
        if (!change.apply(filed_)) {
            // Out of step with the query: keep the copy as it is rather than guess.
            break;
        }
    }
    std::unordered_set<std::string> now;
    for (const auto &row : filed_)
        now.insert(row.key);
    for (auto &row : before) {
        if (now.contains(row.key))
            continue;
        asio::post(context_->pool->executor(),
                   [folder = context_->config.folder, files = std::move(row.files)] {
                       remove_entry_folder(folder, files);
                   });
    }
}

asio::awaitable<void> Actor::command(Command command) {
    if (auto *send = std::get_if<command::Send>(&command)) {
        const auto who = identify(send->outgoing->op);
        auto answer = co_await enqueue(*context_, std::move(*send->outgoing));
        if (answer && who)
            note(who->chat);
        send->reply.send(std::move(answer));
    } else if (auto *retry = std::get_if<command::Retry>(&command)) {
        auto task3 = [key = retry->key](
                         wemb_store::Connection &conn) -> wemb_store::Result<std::optional<std::int64_t>> {
            auto entry = WEMB_TRY(outbox::get(conn, key));
            if (!entry)
                return std::nullopt;
            if (entry->status == outbox::OutboxStatus::Failed)
                WEMB_TRY(outbox::set_status(conn, key, outbox::OutboxStatus::Uncertain, std::nullopt));
            return entry->conversation_id;
        };
        auto chat = co_await context_->store.write(*context_->pool, std::move(task3));
        if (!chat) {
            retry->reply.send(std::unexpected(OutboxError::from(chat.error())));
            co_return;
        }
        if (*chat) {
            waiting_.erase(**chat);
            note(**chat);
        }
        retry->reply.send(Done{});
    } else if (auto *remove = std::get_if<command::Remove>(&command)) {
        auto task4 = [key = remove->key](wemb_store::Connection &conn) { return outbox::remove(conn, key); };
        auto removed = co_await context_->store.write(*context_->pool, std::move(task4));
        if (!removed)
            remove->reply.send(std::unexpected(OutboxError::from(removed.error())));
        else
            remove->reply.send(Done{});
    }
}

asio::awaitable<void> Actor::run(std::unique_ptr<Actor> actor) {
    auto &a = *actor;
    a.connection_changed();
    co_await a.schedule();
    std::optional<TaskFailure> failure;
    for (;;) {
        // One fair pick among the ready sources; the change stream drops out once it has ended.
        std::optional<Command> cmd;
        bool closed = false, status_event = false, batch_event = false;
        std::optional<Finished> done;
        std::optional<wemb_store::diff::Batch<outbox::Filed>> batch;
        if (a.queue_open_) {
            auto got =
                co_await wemb_runtime::select_fair(a.commands_, a.status_, a.jobs_.second, a.queue_.changes);
            switch (got.index()) {
            case 0:
                cmd = std::move(std::get<0>(got));
                closed = !cmd;
                break;
            case 1:
                closed = !std::get<1>(got);
                status_event = true;
                break;
            case 2:
                done = std::move(std::get<2>(got));
                break;
            default:
                batch = std::move(std::get<3>(got));
                batch_event = true;
                if (!batch)
                    a.queue_open_ = false;
                break;
            }
        } else {
            auto got = co_await wemb_runtime::select_fair(a.commands_, a.status_, a.jobs_.second);
            switch (got.index()) {
            case 0:
                cmd = std::move(std::get<0>(got));
                closed = !cmd;
                break;
            case 1:
                closed = !std::get<1>(got);
                status_event = true;
                break;
            default:
                done = std::move(std::get<2>(got));
                break;
            }
        }
        if (closed)
            break;
        if (batch_event) {
            if (batch)
                a.collect(*batch);
            continue;
        }
        if (cmd) {
            co_await a.command(std::move(*cmd));
        } else if (status_event) {
            a.connection_changed();
        } else if (done) {
            if ((failure = a.finished(std::move(*done))))
                break;
        }
        co_await a.schedule();
    }
    for (auto &[chat, handle] : a.handles_)
        handle.abort();
    actor.reset();
    if (failure)
        throw std::runtime_error(failure->what);
}

asio::awaitable<std::expected<Outbox, OutboxError>>
Outbox::start(wemb_net::client::ChatClient client, wemb_store::Store store,
              std::shared_ptr<Uploader> uploader, OutboxConfig config,
              std::shared_ptr<wemb_runtime::BlockingPool> pool) {
    auto job1 = [](wemb_store::Connection &conn) { return outbox::reset_sending(conn); };
    auto reset = co_await store.write(*pool, std::move(job1));
    if (!reset)
        co_return std::unexpected(OutboxError::from(reset.error()));
    auto queue = co_await store.observe(*pool, outbox::FiledQueue{});
    if (!queue)
        co_return std::unexpected(OutboxError::from(queue.error()));
    std::set<std::string> keep;
    for (const auto &row : queue->rows)
        keep.insert(row.files);
    auto work1 = [folder = config.folder, keep] { collect_files(folder, keep); };
    auto cleaned = co_await pool->run(std::move(work1));
    if (!cleaned)
        co_return std::unexpected(OutboxError::store(cleaned.error().what));

    auto [tx, rx] = wemb_runtime::unbounded<Command>();
    auto context = std::make_shared<const Context>(Context{
        std::move(client), std::move(store), std::move(uploader), std::move(config), std::move(pool)});
    wemb_runtime::Watch<bool> alive(true);
    auto reader = alive.subscribe();
    auto executor = co_await asio::this_coro::executor;
    auto actor = std::make_unique<Actor>(executor, std::move(context), std::move(rx), std::move(*queue),
                                         std::move(alive));
    // Detached: the actor lives until its sources end.
    (void)wemb_runtime::spawn(executor, Actor::run(std::move(actor)));
    co_return Outbox(std::move(tx), std::move(reader));
}

} // namespace wemb_sync::send
