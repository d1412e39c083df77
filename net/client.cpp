/*
 * Runs a chat connection as an actor: one coroutine turns commands, route changes, task results,
 * link items and timer wake-ups into inputs for a Machine, and carries out the effects that come
 * back. ChatClient::spawn wires the channels and starts it; the handle only sends commands and
 * reads status and events. A request takes a oneshot sender along, which waits in slots_ under a
 * token until the machine replies to it or abandons it. The Actor's state is touched by its own
 * coroutine alone and so has no lock.
 */
#include "net/client.hpp"

#include "base/overloaded.hpp"
#include "net/log.hpp"
#include "net/route.hpp"
#include "runtime/select.hpp"
#include "runtime/task.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <optional>
#include <unordered_map>
#include <utility>

namespace wemb_net::client {
namespace {

namespace asio = boost::asio;
using wemb_runtime::select;

using TicketResult = std::expected<transport::Endpoint, transport::TicketError>;
using OpenResult = std::expected<transport::Link, error::NetError>;

// Takes the source by value, so the coroutine frame keeps it alive even when the actor has let go
// of the task.
asio::awaitable<TicketResult> fetch_ticket(std::shared_ptr<transport::TicketSource> tickets) {
    co_return co_await tickets->ticket();
}

asio::awaitable<OpenResult> open_link(std::shared_ptr<transport::Connector> connector, boost::urls::url url) {
    co_return co_await connector->connect(std::move(url));
}

// The thin driver of the machine: it owns what the machine only names (the running ticket or open
// task, the link, the callers' reply slots), waits for the four sources in their fixed order and
// carries out the machine's effects.
class Actor {
public:
    Actor(Config config, std::shared_ptr<transport::Connector> connector,
          std::shared_ptr<transport::TicketSource> tickets, wemb_runtime::Receiver<Command> commands,
          wemb_runtime::Watch<Status> status, wemb_runtime::Broadcast<Event> events)
        : machine_(std::move(config)), connector_(std::move(connector)), tickets_(std::move(tickets)),
          commands_(std::move(commands)), route_(route::shared().changes.subscribe()),
          status_(std::move(status)), events_(std::move(events)) {}

    asio::awaitable<void> run() {
        // Ticket and open tasks are spawned on the executor the actor itself runs on.
        executor_ = co_await asio::this_coro::executor;
        asio::steady_timer timer(executor_);
        for (;;) {
            // Set anew on each turn, as any input can move the machine's next deadline. Without a
            // deadline the timer gets the latest possible time and does not fire.
            timer.expires_at(machine_.next_wake().value_or(Instant::max()));
            bool go_on = true;
            // At most one of ticket_, open_ and link_ is set: drop() clears all three before a
            // task starts, and a finished task's handle is reset before its result is used. The
            // branches therefore choose by phase, and the last one covers the time when nothing
            // runs and only commands, the route or the timer can wake the actor.
            if (ticket_) {
                auto got = co_await select(commands_, route_, *ticket_, timer);
                go_on = std::visit([&](auto &v) { return handle(std::move(v)); }, got);
            } else if (open_) {
                auto got = co_await select(commands_, route_, *open_, timer);
                go_on = std::visit([&](auto &v) { return handle(std::move(v)); }, got);
            } else if (link_) {
                auto got = co_await select(commands_, route_, link_->incoming, timer);
                go_on = std::visit([&](auto &v) { return handle(std::move(v)); }, got);
            } else {
                auto got = co_await select(commands_, route_, timer);
                go_on = std::visit([&](auto &v) { return handle(std::move(v)); }, got);
            }
            // Only the end of the command queue gives false, and by then the effects of Ended have
            // been applied.
            if (!go_on)
                co_return;
        }
    }

private:
    // A command, or the end of the queue.
    bool handle(std::optional<Command> command) {
        if (!command) {
            feed(input::Ended{});
            return false;
        }
        std::visit(wemb_base::Overloaded{
                       [&](command::Request &r) {
                           // Tokens start at 1 and count up, so a late effect for an old request
                           // cannot hit the slot of a newer one.
                           Token token = ++last_token_;
                           // Stored before the machine hears of the request, because the same step
                           // may already answer it, for example when the link is not ready, and
                           // Reply looks for the slot here.
                           slots_.emplace(token, std::move(r.reply));
                           feed(input::Request{token, std::move(r.op), r.timeout, std::move(r.caps)});
                       },
                       [&](command::Start) { feed(input::Start{}); },
                       [&](command::Stop) { feed(input::Stop{}); },
                       [&](command::NetworkChanged) { feed(input::NetworkChanged{}); },
                       [&](command::SetAppActive s) { feed(input::SetAppActive{s.active}); },
                       [&](command::RouteChanged) { feed(input::RouteChanged{}); },
                   },
                   *command);
        return true;
    }

    // The route's way was published (false: the route is gone, which it never is).
    bool handle(bool changed) {
        if (changed)
            feed(input::RouteChanged{});
        return true;
    }

    bool handle(wemb_runtime::JoinHandle<TicketResult>::Outcome outcome) {
        // Reset before feeding: the effects may start a new task in ticket_, which a later reset
        // would throw away. The same goes for open_ below.
        ticket_.reset();
        // A task that failed without returning a result is turned into a TicketError, so the
        // machine sees one kind of failure.
        if (!outcome) {
            feed(input::Ticketed{std::unexpected(transport::TicketError{0, ""})});
            return true;
        }
        feed(input::Ticketed{std::move(*outcome)});
        return true;
    }

    bool handle(wemb_runtime::JoinHandle<OpenResult>::Outcome outcome) {
        open_.reset();
        // Failure has two layers: here the task itself failed, below it ran to its end and the
        // connector returned a NetError.
        if (!outcome) {
            feed(input::Opened{std::unexpected(error::NetError{outcome.error().what})});
            return true;
        }
        if (!*outcome) {
            feed(input::Opened{std::unexpected(std::move(outcome->error()))});
            return true;
        }
        // In place before the machine learns of it, since its answer may be a Write, and a Write
        // without link_ counts as failed.
        link_.emplace(std::move(**outcome));
        feed(input::Opened{{}});
        return true;
    }

    // An item of the link, or the end of its queue.
    bool handle(std::optional<transport::Incoming> item) {
        // link_ is left alone even at the end of its queue; letting it go is up to the machine,
        // through the effects that call drop().
        if (item)
            feed(input::Item{std::move(*item)});
        else
            feed(input::LinkEnded{});
        return true;
    }

    bool handle(wemb_runtime::Elapsed) {
        feed(input::Tick{});
        return true;
    }

    // Steps the machine once and applies its effects in order. A failed write is only noted on the
    // way and reported after the last effect, so the machine is not stepped again halfway through
    // a batch; two failed writes in a batch make one WriteFailed. The second round has its own
    // flag, which is not acted on, so one input leads to at most two steps.
    void feed(Input in) {
        bool write_failed = false;
        for (auto &fx : machine_.step(std::move(in), Clock::now()))
            apply(std::move(fx), write_failed);
        if (write_failed) {
            bool again = false;
            for (auto &fx : machine_.step(input::WriteFailed{}, Clock::now()))
                apply(std::move(fx), again);
        }
    }

    void apply(Effect fx, bool &write_failed) {
        std::visit(wemb_base::Overloaded{
                       [&](effect::Publish &p) { status_.publish(std::move(p.status)); },
                       [&](effect::Emit &e) { events_.send(std::move(e.event)); },
                       [&](effect::Write &w) {
                           // A missing link and a link that refuses the bytes count as the same
                           // failure.
                           if (!link_ || !link_->sender.send(std::move(w.bytes)))
                               write_failed = true;
                       },
                       [&](effect::FetchTicket) {
                           // Clears the previous ticket, open task or link first, which keeps at
                           // most one of them set.
                           drop();
                           ticket_.emplace(wemb_runtime::spawn(executor_, fetch_ticket(tickets_)));
                       },
                       [&](effect::Open &o) {
                           drop();
                           open_.emplace(
                               wemb_runtime::spawn(executor_, open_link(connector_, std::move(o.url))));
                       },
                       [&](effect::Drop) { drop(); },
                       [&](effect::Reply &r) {
                           // A token without a slot is skipped; otherwise the slot is erased after
                           // sending, so a caller gets one answer at most.
                           auto it = slots_.find(r.token);
                           if (it == slots_.end())
                               return;
                           it->second.send(CappedOutcome{std::move(r.outcome), std::move(r.held)});
                           slots_.erase(it);
                       },
                       [&](effect::Abandon &a) { slots_.erase(a.token); },
                   },
                   fx);
    }

    // Cancels the running operation and closes the link.
    void drop() {
        // Abort comes before the reset, because letting go of a handle does not stop its task:
        // ChatClient::spawn discards the actor's handle and the actor runs on. With the handle
        // gone, a late result cannot reach the machine.
        if (ticket_) {
            ticket_->abort();
            ticket_.reset();
        }
        if (open_) {
            open_->abort();
            open_.reset();
        }
        link_.reset();
    }

    Machine machine_;
    std::shared_ptr<transport::Connector> connector_;
    std::shared_ptr<transport::TicketSource> tickets_;
    wemb_runtime::Receiver<Command> commands_;
    wemb_runtime::WatchReader<route::Way> route_;
    wemb_runtime::Watch<Status> status_;
    wemb_runtime::Broadcast<Event> events_;
    asio::any_io_executor executor_;
    std::optional<wemb_runtime::JoinHandle<TicketResult>> ticket_;
    std::optional<wemb_runtime::JoinHandle<OpenResult>> open_;
    std::optional<transport::Link> link_;
    // Reply senders of the requests that the machine has neither answered nor abandoned yet.
    std::unordered_map<Token, wemb_runtime::OneshotSender<CappedOutcome>> slots_;
    Token last_token_ = 0;
};

// Owns the Actor in its frame, so the object lives until run() returns; the frame of run() itself
// holds only a pointer to it.
asio::awaitable<void> run_actor(std::unique_ptr<Actor> actor) {
    co_await actor->run();
}

// Free coroutines taking what they need by value, so that the awaitable outlives the handle.
asio::awaitable<CappedOutcome> send_capped(wemb_runtime::Sender<Command> commands,
                                           std::unique_ptr<wire::Op> op, Duration timeout,
                                           std::vector<wemb_proto::Cap> caps) {
    // An Asio awaitable starts when it is awaited, so the command is queued then and not when
    // request() is called.
    auto [tx, rx] = wemb_runtime::oneshot<CappedOutcome>();
    if (!commands.send(command::Request{std::move(op), timeout, std::move(tx), std::move(caps)}))
        co_return CappedOutcome{std::unexpected(error::RequestError::Stopped{}), {}};
    auto reply = co_await rx.recv();
    // No reply comes when the sender was destroyed unused, because its slot was abandoned or the
    // actor ended. The caller sees Stopped, as when the queue no longer takes commands.
    if (!reply)
        co_return CappedOutcome{std::unexpected(error::RequestError::Stopped{}), {}};
    co_return std::move(*reply);
}

asio::awaitable<Outcome> send_request(wemb_runtime::Sender<Command> commands, std::unique_ptr<wire::Op> op,
                                      Duration timeout) {
    // Without caps there are no cut lists to report, so only the outcome is passed on.
    auto reply = co_await send_capped(std::move(commands), std::move(op), timeout, {});
    co_return std::move(reply.outcome);
}

// The status cell's only writer is the actor: the cell reports its end when the actor is gone.
asio::awaitable<void> wait_for_end(wemb_runtime::WatchReader<Status> reader) {
    for (;;) {
        // (g++ 12 evaluates a co_await in a loop condition only once)
        bool open = co_await reader.changed();
        if (!open)
            co_return;
    }
}

} // namespace

ChatClient::ChatClient(wemb_runtime::Sender<Command> commands, wemb_runtime::WatchReader<Status> status,
                       wemb_runtime::Broadcast<Event> broadcast, Duration request_timeout)
    : status(std::move(status)), commands_(std::move(commands)), broadcast_(std::move(broadcast)),
      request_timeout_(request_timeout) {}

ChatClient ChatClient::spawn(asio::any_io_executor executor, Config config,
                             std::shared_ptr<transport::Connector> connector,
                             std::shared_ptr<transport::TicketSource> tickets) {
    auto [tx, rx] = wemb_runtime::unbounded<Command>();
    wemb_runtime::Watch<Status> status(Status{});
    wemb_runtime::Broadcast<Event> events(kEventCapacity);
    // Read before config is moved into the actor.
    Duration request_timeout = config.request_timeout;
    // Built before the actor, which takes status and events over by move. The command sender goes
    // to the client alone, so the queue ends once the client, its clones and the requests still
    // under way have let go of their copies.
    ChatClient client(std::move(tx), status.subscribe(), events, request_timeout);
    auto actor = std::make_unique<Actor>(std::move(config), std::move(connector), std::move(tickets),
                                         std::move(rx), std::move(status), std::move(events));
    wemb_runtime::spawn(executor, run_actor(std::move(actor))); // detached: it ends with the last handle
    return client;
}

void ChatClient::start() const {
    commands_.send(command::Start{});
}
void ChatClient::stop() const {
    commands_.send(command::Stop{});
}
void ChatClient::network_changed() const {
    commands_.send(command::NetworkChanged{});
}
void ChatClient::set_app_active(bool active) const {
    commands_.send(command::SetAppActive{active});
}

wemb_runtime::Subscriber<Event> ChatClient::events() const {
    return broadcast_.subscribe();
}

asio::awaitable<Outcome> ChatClient::request(wire::Op op) const {
    return request_within(std::move(op), request_timeout_);
}

asio::awaitable<Outcome> ChatClient::request_within(wire::Op op, Duration timeout) const {
    return send_request(commands_, std::make_unique<wire::Op>(std::move(op)), timeout);
}

asio::awaitable<CappedOutcome> ChatClient::request_capped(wire::Op op,
                                                          std::vector<wemb_proto::Cap> caps) const {
    // Uses the default deadline, like request().
    return send_capped(commands_, std::make_unique<wire::Op>(std::move(op)), request_timeout_,
                       std::move(caps));
}

asio::awaitable<void> ChatClient::ended() const {
    // Passes a copy of the reader and no command sender, so the wait neither refers to this client
    // nor keeps the actor running.
    return wait_for_end(status);
}

} // namespace wemb_net::client
