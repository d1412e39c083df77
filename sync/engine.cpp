/*
 * Runs the synchronisation as one coroutine that owns the engine's state, and offers a handle that
 * talks to it through channels. Each turn of the loop waits for a command, a server event, a link
 * change, a timer or a move of the time and handles it. It then drains the queued events, runs a
 * pass if one is due and the session is ready, and last lets the held commands go. Steps run one
 * after another, so the state needs no lock, but a slow request holds up the commands behind it.
 * Progress and errors reach the callers through the published status.
 */
#include "sync/engine.hpp"

#include "base/logged.hpp"
#include "runtime/select.hpp"
#include "runtime/task.hpp"
#include "store/chats.hpp"
#include "sync/drafts.hpp"
#include "sync/engine_internal.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <vector>

namespace wemb_sync::engine {

using wemb_store::Connection;

// The handle.

SyncEngine SyncEngine::spawn(asio::any_io_executor executor, wemb_net::client::ChatClient client,
                             wemb_store::Store store, std::shared_ptr<wemb_runtime::BlockingPool> pool,
                             Config config) {
    auto [tx, rx] = wemb_runtime::unbounded<Command>();
    auto [drafts_tx, drafts_rx] = wemb_runtime::unbounded<DraftCommand>();
    wemb_runtime::Watch<Status> cell(Status{});
    auto reader = cell.subscribe();
    // The writer takes copies of the store, the pool and the command sender, so it must be built
    // before the originals are moved away below.
    DraftWriter writer{store, pool, config.time, std::move(drafts_rx), tx, reader};
    auto engine = std::make_unique<Engine>(std::move(client), std::move(store), std::move(pool), config,
                                           std::move(rx), std::move(cell));
    wemb_runtime::spawn(executor, Engine::run(std::move(engine)));
    wemb_runtime::spawn(executor, DraftWriter::run(std::move(writer)));
    return SyncEngine{std::move(tx), std::move(drafts_tx), std::move(reader)};
}

void SyncEngine::focus(std::optional<std::int64_t> chat) const {
    // The calls without an answer ignore a failed send: once the engine has ended they do nothing.
    commands.send(command::Focus{chat});
}
void SyncEngine::active(bool value) const {
    commands.send(command::Active{value});
}
void SyncEngine::can_mark_read(bool value) const {
    commands.send(command::CanMarkRead{value});
}
void SyncEngine::seen(std::int64_t chat, std::int64_t message) const {
    commands.send(command::Seen{chat, message});
}
void SyncEngine::flush_draft(std::int64_t chat) const {
    // Goes to the draft writer and not straight to the loop, so that it stays behind the edits
    // made before it.
    drafts.send(command::FlushDraft{chat});
}
void SyncEngine::list_soon() const {
    commands.send(command::ListSoon{});
}

asio::awaitable<std::expected<bool, SyncError>> SyncEngine::older(std::int64_t chat) const {
    auto [tx, rx] = wemb_runtime::oneshot<std::expected<bool, SyncError>>();
    // An ended engine shows in two ways: the send fails, or the command was taken but its reply
    // channel closes without a value. Both become stopped(), here and in the two calls below.
    if (!commands.send(command::Older{chat, std::move(tx)}))
        co_return std::unexpected(SyncError::stopped());
    auto answer = co_await rx.recv();
    if (!answer)
        co_return std::unexpected(SyncError::stopped());
    co_return std::move(*answer);
}

// Answers once the text is stored on this device; the upload comes later and its outcome is not
// reported here.
asio::awaitable<Done> SyncEngine::set_draft(std::int64_t chat, std::string text) const {
    auto [tx, rx] = wemb_runtime::oneshot<Done>();
    if (!drafts.send(command::SetDraft{std::move(text), chat, std::move(tx)}))
        co_return std::unexpected(SyncError::stopped());
    auto answer = co_await rx.recv();
    if (!answer)
        co_return std::unexpected(SyncError::stopped());
    co_return std::move(*answer);
}

asio::awaitable<Done> SyncEngine::refresh() const {
    auto [tx, rx] = wemb_runtime::oneshot<Done>();
    if (!commands.send(command::Refresh{std::move(tx)}))
        co_return std::unexpected(SyncError::stopped());
    auto answer = co_await rx.recv();
    if (!answer)
        co_return std::unexpected(SyncError::stopped());
    co_return std::move(*answer);
}

asio::awaitable<void> SyncEngine::ended() const {
    // The engine's status cell closes when the task drops its state, command receiver included.
    auto reader = status;
    // One await a turn: g++ 12 evaluates a co_await in a loop condition only once.
    for (;;) {
        if (!co_await reader.changed())
            break;
    }
}

// The engine state and its shared steps.

Engine::Engine(wemb_net::client::ChatClient client_, wemb_store::Store store_,
               std::shared_ptr<wemb_runtime::BlockingPool> pool_, Config config,
               wemb_runtime::Receiver<Command> commands_, wemb_runtime::Watch<Status> status_)
    : list_gap(config.list_gap), draft_delay(config.draft_delay),
      spaces_listed(std::move(config.spaces_listed)), time(config.time),
      time_moves(time ? *time : still.subscribe()), client(std::move(client_)), store(std::move(store_)),
      pool(std::move(pool_)), incoming(client.events()), connection(client.status),
      commands(std::move(commands_)), status(std::move(status_)) {}

void Engine::begin() {
    auto s = status.get();
    s.busy = true;
    status.publish(std::move(s));
}

// Ends what begin() started. The value true means a whole pass was done and raises the passes
// count, while false means other work ended well. Either one clears the last error. Calling it
// twice is harmless for the busy flag, which happens when a list has run a catch-up that finished
// by itself.
void Engine::finish(std::expected<bool, SyncError> outcome) {
    auto s = status.get();
    s.busy = false;
    if (outcome) {
        s.error.reset();
        if (*outcome)
            ++s.passes;
    } else {
        auto text = outcome.error().text();
        detail::log().info("synchronisation failed; the next event tries again error=\"{}\"",
                           wemb_base::logged(text));
        s.error = std::move(text);
    }
    status.publish(std::move(s));
}

void Engine::list_soon() {
    // Requests made while a list is already planned fall together into that one.
    if (list_at)
        return;
    const auto at = now();
    // Keeps lists at least list_gap apart. With a gap of 10 s and the last list 4 s ago, the next
    // is due in 6 s; with the last one 30 s ago it is due now.
    auto earliest = last_list ? *last_list + list_gap : at;
    list_at = std::max(earliest, at);
}

Instant engine_now(std::optional<wemb_runtime::WatchReader<Instant>> &time) {
    return time ? time->get() : Clock::now();
}

Instant Engine::now() {
    return engine_now(time);
}

// Turns a deadline into a timer setting. No deadline gives the far end of time, so that the timer
// stays silent. With a driven time, a deadline of 100 gives max at 90, and min, which fires at
// once, from 100 on.
Instant Engine::expiry(std::optional<Instant> at) {
    if (!at)
        return Instant::max();
    if (!time)
        return *at;
    // A driven time never reaches a deadline by itself: the loop sets its timers again on each move.
    return *at <= now() ? Instant::min() : Instant::max();
}

asio::awaitable<std::expected<wemb_net::wire::Answer, SyncError>>
Engine::request(wemb_proto::v1::ClientFrame op) {
    // Callers get a SyncError here; upload_draft() asks the client directly because it must tell a
    // broken link from a refusal. The answer itself may still be null, which callers check before
    // use.
    auto outcome = co_await client.request(std::move(op));
    if (!outcome)
        co_return std::unexpected(SyncError::from(outcome.error()));
    co_return std::move(*outcome);
}

// The run loop.

asio::awaitable<void> Engine::start() {
    // Fills the set of groups from the store before the first event is handled. If the read fails
    // the set stays empty until list() builds it from the server's answer.
    auto job1 = [](Connection &conn) { return wemb_store::chats::groups(conn); };
    auto ids = co_await store.read(*pool, std::move(job1));
    if (ids)
        groups = std::unordered_set<std::int64_t>(ids->begin(), ids->end());
}

// The coroutine owns the engine through its parameter, so the reference below holds until it
// returns. Each co_return in the loop therefore ends the engine and drops its state.
asio::awaitable<void> Engine::run(std::unique_ptr<Engine> engine) {
    Engine &e = *engine;
    co_await e.start();
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer list_timer(ex);
    asio::steady_timer draft_timer(ex);
    for (;;) {
        // The timers are set anew on each turn, because whatever the last turn handled may have
        // added, moved or removed a deadline. One timer serves all the drafts and follows the
        // earliest.
        std::optional<Instant> draft_deadline;
        for (const auto &[chat, at] : e.drafts_due)
            if (!draft_deadline || at < *draft_deadline)
                draft_deadline = at;
        list_timer.expires_at(e.expiry(e.list_at));
        draft_timer.expires_at(e.expiry(draft_deadline));

        auto got = co_await wemb_runtime::select(e.commands, e.incoming, e.connection, list_timer,
                                                 draft_timer, e.time_moves);
        std::vector<wemb_net::client::Event> burst;
        switch (got.index()) {
        case 0: {
            auto &cmd = std::get<0>(got);
            if (!cmd)
                co_return;
            if (e.waits_for_ready(*cmd))
                e.waiting.push_back(std::move(*cmd));
            else
                co_await e.command(std::move(*cmd));
            break;
        }
        case 1: {
            auto &item = std::get<1>(got);
            if (item) {
                // Not handled here but put first in the burst, so that it goes together with the
                // events queued behind it and keeps its place before them.
                burst.push_back(std::move(*item));
            } else if (std::holds_alternative<wemb_runtime::Lagged>(item.error())) {
                co_await e.lost_events();
            } else {
                co_return;
            }
            break;
        }
        case 2: {
            if (!std::get<2>(got))
                co_return;
            // A lost link ends the session's readiness; requests that depend on it are held back
            // until a new ready is handled.
            if (e.connection.get().state != wemb_net::client::State::Connected)
                e.ready = false;
            break;
        }
        case 3: {
            // Cleared before the request and not after it, so that a list_soon() made while list()
            // runs leaves a new deadline that is not wiped.
            e.list_at.reset();
            e.last_list = e.now();
            // No chat is named because no page is loaded afterwards: the focused chat keeps its
            // stored number and catches up from the log.
            auto listed = co_await e.list(std::nullopt);
            e.finish(listed ? std::expected<bool, SyncError>(false) : std::unexpected(listed.error()));
            break;
        }
        case 4:
            co_await e.upload_due_drafts();
            break;
        default:
            // A move of the time sets the timers again; a closed time ends the engine.
            if (!std::get<5>(got))
                co_return;
            break;
        }

        // Events queued meanwhile are handled together, so that a burst costs one pass and its new
        // messages one write; what arrives while a burst is handled is the next burst. A gap in the
        // stream ends the drain once the events before it are handled.
        for (;;) {
            bool gap = false;
            bool ended = false;
            for (;;) {
                auto queued = e.incoming.try_recv();
                if (!queued)
                    break;
                if (*queued) {
                    burst.push_back(std::move(**queued));
                    continue;
                }
                gap = std::holds_alternative<wemb_runtime::Lagged>(queued->error());
                ended = true;
                break;
            }
            const bool any = !burst.empty();
            // With A in hand and B and C queued, the first round handles all three. If D arrives
            // meanwhile the second round handles D, and a third finds nothing and leaves the loop.
            // The exchange empties the burst so that no event is handled twice.
            if (any)
                co_await e.burst(std::exchange(burst, {}));
            if (gap)
                co_await e.lost_events();
            if (ended || !any)
                break;
        }

        if (e.pass_due && e.ready) {
            // Cleared before the pass, since a catch-up inside it may ask for another one;
            // clearing it afterwards would lose that request.
            e.pass_due = false;
            auto passed = co_await e.pass();
            e.finish(passed ? std::expected<bool, SyncError>(true) : std::unexpected(passed.error()));
        }

        // The commands that waited for the ready go once it is handled (after its pass), or once the
        // link it was coming on is gone, in the order they came.
        if (!e.waiting.empty() && (e.ready || !e.connected()))
            for (auto &cmd : std::exchange(e.waiting, {}))
                co_await e.command(std::move(cmd));
    }
}

asio::awaitable<void> Engine::lost_events() {
    // Nobody can say which events are gone, so single repairs are not possible and the whole state
    // is fetched again.
    pass_due = true;
    // The events lost may have held this link's ready itself: the status has its session. The event is
    // a named local: a temporary in a co_await expression is destroyed twice by this compiler.
    if (auto now = status_now(); !ready && now.session) {
        wemb_net::client::Event lost_ready = wemb_net::client::event::Ready{std::move(*now.session)};
        co_await event(std::move(lost_ready));
    }
}

wemb_net::client::Status Engine::status_now() const {
    // Read through a copy: the loop's own reader must still see the change as new.
    auto look = connection;
    return look.get();
}

bool Engine::connected() const {
    return status_now().state == wemb_net::client::State::Connected;
}

bool Engine::waits_for_ready(const Command &cmd) const {
    // Connected but its ready not handled yet, an answer about history or a pass would say "nothing"
    // for what is only not loaded yet; what comes after a waiting command waits behind it.
    if (!waiting.empty())
        return true;
    const bool answers =
        std::holds_alternative<command::Older>(cmd) || std::holds_alternative<command::Refresh>(cmd);
    // Without a link no ready is on its way, so the command is answered at once from what there
    // is.
    return answers && !ready && connected();
}

// Fetches the list and then the focused chat's page, in that order. The list stores the server's
// event number for that chat without reading the log up to it, so the page has to follow. Busy is
// set here, but the caller must call finish() with the outcome.
asio::awaitable<Done> Engine::pass() {
    begin();
    auto chat = focus;
    auto listed = co_await list(chat);
    if (!listed)
        co_return listed;
    // If the focus has moved during the list, the page of the chat that was left is not loaded.
    if (chat && focus == chat) {
        auto paged = co_await page(*chat);
        if (!paged)
            co_return paged;
    }
    co_return Done();
}

asio::awaitable<void> Engine::upload_due_drafts() {
    const auto current = now();
    // The due chats are collected first, because the loop below erases from the map and an upload
    // may add to it. With due times 5, 9 and 12 at time 9, the first two are taken.
    std::vector<std::int64_t> due;
    for (const auto &[chat, at] : drafts_due)
        if (at <= current)
            due.push_back(chat);
    for (auto chat : due) {
        // The entry goes even when nothing can be sent: the row is still dirty in the store, and
        // the next list makes it due again.
        drafts_due.erase(chat);
        if (ready && cloud_drafts)
            co_await upload_draft(chat);
    }
}

asio::awaitable<void> Engine::command(Command cmd) {
    if (auto *c = std::get_if<command::Focus>(&cmd)) {
        // Leaving a chat ends the wait for more typing, so its draft is due at once. If there is
        // nothing to upload, upload_draft() finds the row clean and stops.
        if (focus && focus != c->chat)
            drafts_due[*focus] = now();
        focus = c->chat;
        // Before the ready the focus is only noted; a later pass loads its page.
        if (focus && ready) {
            begin();
            auto paged = co_await page(*focus);
            finish(paged ? std::expected<bool, SyncError>(false) : std::unexpected(paged.error()));
        }
    } else if (auto *c = std::get_if<command::Active>(&cmd)) {
        active = c->value;
        if (active)
            co_await mark_read();
    } else if (auto *c = std::get_if<command::CanMarkRead>(&cmd)) {
        can_mark_read = c->value;
        if (can_mark_read)
            co_await mark_read();
    } else if (auto *c = std::get_if<command::Seen>(&cmd)) {
        if (c->message > 0) {
            auto &entry = seen[c->chat];
            // The mark only moves forward: after 50, a late 47 leaves it at 50. Marks of chats out
            // of focus are kept but send nothing now.
            entry = std::max(entry, c->message);
            if (focus == c->chat)
                co_await mark_read();
        }
    } else if (auto *c = std::get_if<command::Older>(&cmd)) {
        auto more = co_await older(c->chat);
        c->reply.send(std::move(more));
    } else if (auto *c = std::get_if<command::DraftKept>(&cmd)) {
        if (cloud_drafts)
            drafts_due[c->chat] = c->at + draft_delay;
    } else if (auto *c = std::get_if<command::FlushDraft>(&cmd)) {
        drafts_due[c->chat] = now();
    } else if (auto *c = std::get_if<command::Refresh>(&cmd)) {
        if (!ready) {
            // Without a session there is nothing to fetch, so the caller gets plain success and
            // the passes count stays as it is.
            c->reply.send(Done());
        } else {
            auto passed = co_await pass(); // the pass shows itself busy
            finish(passed ? std::expected<bool, SyncError>(true) : std::unexpected(passed.error()));
            c->reply.send(std::move(passed));
        }
    } else if (std::holds_alternative<command::ListSoon>(cmd)) {
        // Dropped while not ready, not kept for later.
        if (ready)
            list_soon();
    }
}

} // namespace wemb_sync::engine
