// The sync engine against the connection's scripted server over a real database file.

#include "runtime/broadcast.hpp"
#include "store/chats.hpp"
#include "store/drafts.hpp"
#include "store/messages.hpp"
#include "sync/engine.hpp"
#include "sync/sync_state.hpp"
#include "sync/tests/support/harness.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace wemb_sync {
namespace {

using namespace testing;
using engine::Config;
using engine::Engine;
using engine::Status;
using engine::SyncEngine;
using wemb_store::Connection;
using wemb_store::Result;
using Op = v1::ClientFrame::OpCase;

const Config kFast{std::chrono::milliseconds(20), std::chrono::milliseconds(60)};
// The account the server's ready names.
constexpr std::int64_t kMe = 1;

// What the scripted server answers; tests change it between steps. A script lives in its test's body,
// which may end while a link is still answering: from its end on, the handler leaves answers empty.
struct Script {
    struct Gate {
        std::mutex mutex;
        bool open = true;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::mutex mutex;
    v1::ListResult list;
    // Keyed by "" (newest), "c:<cursor>" or "m:<message id>".
    std::map<std::string, v1::MessagesResult> pages;
    std::deque<v1::DifferenceResult> differences;
    bool refuse_reads = false;
    std::optional<int> draft_refusal; // an error code for save_draft
    double draft_at = 10.0;

    template <class F> void set(F f) {
        std::lock_guard lock(mutex);
        f();
    }

    Script() = default;
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;
    ~Script() {
        std::lock_guard closing(gate->mutex); // waits for an answer under way
        gate->open = false;
    }

    // From now on the server holds back its answers to `op` until release().
    void hold(Op op) {
        std::lock_guard lock(mutex);
        held = op;
    }
    bool holding() {
        std::lock_guard lock(mutex);
        return held.has_value();
    }
    // Answers what was held, over `link`, and holds nothing more.
    void release(const Responder &link) {
        std::lock_guard lock(mutex);
        held.reset();
        for (const auto &f : std::exchange(held_requests, {})) {
            v1::ServerFrame reply;
            *reply.mutable_response() = answer(f);
            reply.mutable_response()->set_id(f.id());
            link.send(reply);
        }
    }

    Handler handler() {
        return [this, gate = gate](const v1::ClientFrame &f) -> std::optional<v1::Response> {
            std::lock_guard open(gate->mutex);
            if (!gate->open)
                return v1::Response();
            std::lock_guard lock(mutex);
            if (held == f.op_case()) {
                held_requests.push_back(f);
                return std::nullopt;
            }
            return answer(f);
        };
    }

private:
    std::optional<Op> held;
    std::vector<v1::ClientFrame> held_requests;

    // Under the mutex.
    v1::Response answer(const v1::ClientFrame &f) {
        v1::Response r;
        switch (f.op_case()) {
        case Op::kList:
            *r.mutable_list() = list;
            break;
        case Op::kMessages: {
            std::string key = f.messages().has_cursor() ? "c:" + f.messages().cursor()
                              : f.messages().has_message_id()
                                  ? "m:" + std::to_string(f.messages().message_id())
                                  : "";
            auto it = pages.find(key);
            if (it != pages.end())
                *r.mutable_messages() = it->second;
            else
                r.mutable_messages();
            break;
        }
        case Op::kDifference:
            if (!differences.empty()) {
                *r.mutable_difference() = differences.front();
                differences.pop_front();
            } else {
                r.mutable_difference()->set_pts(f.difference().pts());
            }
            break;
        case Op::kRead:
            if (refuse_reads) {
                r.mutable_error()->set_code(500);
                r.mutable_error()->set_message("nope");
            } else {
                r.mutable_read();
            }
            break;
        case Op::kSaveDraft:
            if (draft_refusal) {
                r.mutable_error()->set_code(*draft_refusal);
                r.mutable_error()->set_message("refused");
            } else {
                r.mutable_save_draft()->set_draft_at(draft_at);
            }
            break;
        default:
            break;
        }
        return r;
    }
};

// Releases the script's hold after `limit` unless the test did so first: a fault then fails the test's
// checks on the hold instead of hanging it.
class Watchdog {
public:
    Watchdog(Script &script, std::shared_ptr<Responder> link, std::chrono::seconds limit = 20s)
        : thread_([&script, link = std::move(link), limit](std::stop_token stop) {
              std::mutex m;
              std::condition_variable_any woken;
              std::unique_lock lock(m);
              woken.wait_for(lock, stop, limit, [] { return false; });
              if (!stop.stop_requested())
                  script.release(*link);
          }) {}

private:
    std::jthread thread_;
};

v1::MessagesResult page_of(std::initializer_list<std::int64_t> ids, std::int64_t chat,
                           std::optional<std::string> next = std::nullopt) {
    v1::MessagesResult p;
    for (auto id : ids)
        *p.add_messages() = message(chat, id);
    if (next)
        p.set_next_cursor(*next);
    return p;
}

std::vector<std::int64_t> stored_ids(Database &db, std::int64_t chat) {
    auto list = db.read([&](Connection &c) { return wemb_store::messages::newest(c, chat, 1000); });
    std::vector<std::int64_t> ids;
    for (const auto &m : *list)
        ids.push_back(m.id());
    return ids;
}

std::optional<std::int64_t> number(Database &db, std::string_view name, std::int64_t chat) {
    return *db.read([&](Connection &c) { return state::number(c, name, chat); });
}

std::optional<std::string> cursor(Database &db, std::int64_t chat) {
    return *db.read([&](Connection &c) { return state::cursor(c, chat); });
}

// The stored draft of a chat.
std::optional<wemb_store::drafts::Draft> stored_draft(Database &db, std::int64_t chat) {
    return *db.read([&](Connection &c) { return wemb_store::drafts::get(c, chat); });
}

// The engine's time, moved only by the test, so that a loaded machine changes nothing; a draft is due
// 300 ms of it after its last edit.
struct DrivenTime {
    wemb_runtime::Watch<engine::Instant> cell{std::chrono::steady_clock::now()};
    Config config() const { return Config{kFast.list_gap, 300ms, cell.subscribe()}; }
    void move(std::chrono::milliseconds by) const { cell.publish(cell.get() + by); }
};

std::vector<std::string> features(const char *one = nullptr) {
    std::vector<std::string> list;
    if (one)
        list.emplace_back(one);
    return list;
}

// An engine state driven step by step, on a ready connection.
std::unique_ptr<Engine> direct(Harness &fx, wemb_net::client::ChatClient &client) {
    auto [tx, rx] = wemb_runtime::unbounded<engine::Command>();
    auto e = std::make_unique<Engine>(client, fx.db.store, fx.pool, kFast, std::move(rx),
                                      wemb_runtime::Watch<Status>(Status{}));
    e->ready = true;
    e->me = 1;
    return e;
}

// The engine takes its commands, timers and events one at a time: once a later command is answered,
// the step it was in before is done. Older history of a chat loaded to its beginning asks the server
// nothing.
asio::awaitable<void> steps_done(Harness &fx, SyncEngine &sync) {
    fx.db.write([](Connection &c) { return state::set_number(c, state::kTop, 999, 1); });
    auto none = co_await sync.older(999);
    EXPECT_TRUE(none && !*none);
}

asio::awaitable<bool> passes_reach(SyncEngine &sync, std::uint64_t n) {
    auto status = sync.status;
    co_return co_await eventually([&] { return status.get().passes >= n && !status.get().busy; });
}

// An engine connected with cloud drafts and past its first pass, over a client whose requests wait as
// long as the server holds their answers: a hold ends when the test, or its watchdog, releases it.
struct Running {
    SyncEngine sync;
    std::shared_ptr<Responder> server;
};
asio::awaitable<std::optional<Running>> running_with_drafts(Harness &fx, Script &script, Config config) {
    auto net = fast_net_config();
    net.request_timeout = 60s;
    auto client = fx.client(net);
    auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, std::move(config));
    auto server = co_await fx.connect(features("cloud_drafts"), script.handler(), kMe);
    if (!server)
        co_return std::nullopt;
    const bool passed = co_await passes_reach(sync, 1);
    if (!passed)
        co_return std::nullopt;
    co_return Running{std::move(sync), std::move(server)};
}

TEST(SyncEngine, ReadyRunsAPassThatLoadsTheListAndTheFocusedChat) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        script.list.add_conversations()->CopyFrom(conversation(5, "group"));
        script.list.mutable_conversations(0)->set_pts(10);
        script.list.add_conversations()->CopyFrom(conversation(6));
        script.pages[""] = page_of({1, 2, 3}, 5, "older");
        auto client = fx.client();
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
        sync.focus(5);
        // Nothing runs before the connection is ready.
        auto early = co_await sync.refresh();
        EXPECT_TRUE(early.has_value());

        auto server = co_await fx.connect(features("events"), script.handler(), kMe);
        CO_ASSERT(server);
        CO_ASSERT(co_await passes_reach(sync, 1));
        EXPECT_EQ(server->count(Op::kList), 1u);
        EXPECT_EQ(server->count(Op::kMessages), 1u);
        EXPECT_EQ(stored_ids(fx.db, 5), (std::vector<std::int64_t>{1, 2, 3}));
        EXPECT_EQ(number(fx.db, "top", 5), 3);
        EXPECT_EQ(number(fx.db, "pts", 5), 10);
        EXPECT_EQ(cursor(fx.db, 5), std::string("older"));
        EXPECT_EQ(sync.status.get().error, std::nullopt);

        // A refresh answers once its pass is done; a failing one says why.
        auto refreshed = co_await sync.refresh();
        EXPECT_TRUE(refreshed.has_value());
        EXPECT_EQ(sync.status.get().passes, 2u);
        server->set_handler([](const v1::ClientFrame &) {
            v1::Response r;
            r.mutable_messages();
            return r;
        });
        auto bad = co_await sync.refresh();
        CO_ASSERT(!bad.has_value());
        EXPECT_EQ(bad.error().text(), std::string("Некорректный ответ сервера."));
        EXPECT_EQ(sync.status.get().error, std::string("Некорректный ответ сервера."));
        EXPECT_EQ(sync.status.get().passes, 2u);

        // The engine ends with its last handle; commands then report that it stopped.
        auto reader = sync.status;
        sync = SyncEngine{wemb_runtime::unbounded<engine::Command>().first,
                          wemb_runtime::unbounded<engine::DraftCommand>().first, reader};
        co_await sync.ended();
        auto late = co_await sync.set_draft(5, "x");
        CO_ASSERT(!late.has_value());
        EXPECT_TRUE(late.error().is<engine::SyncError::Stopped>());
    });
}

TEST(SyncEngine, PushedMessagesAreSavedAndASeqGapAsksForAPass) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        script.list.add_conversations()->CopyFrom(conversation(5));
        auto client = fx.client();
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
        auto server = co_await fx.connect(features(), script.handler(), kMe);
        CO_ASSERT(server);
        CO_ASSERT(co_await passes_reach(sync, 1));
        server->clear();

        // The server's list keeps up with its pushes, so a timed list in between changes nothing.
        auto server_lists = [&](std::int64_t id, std::int64_t sender, std::string text) {
            script.set([&] {
                auto *listed = script.list.mutable_conversations(0);
                listed->set_last_id(id);
                listed->set_last_sender_id(sender);
                listed->set_last_text(text);
            });
        };
        server_lists(10, 7, "hello");
        v1::Changed push;
        push.set_seq(1);
        push.set_event("message");
        *push.mutable_message() = message(5, 10, 7, "hello");
        server->push(push);
        CO_ASSERT(co_await eventually([&] { return stored_ids(fx.db, 5) == std::vector<std::int64_t>{10}; }));
        auto row = *fx.db.read([](Connection &c) { return wemb_store::chats::get(c, 5); });
        EXPECT_EQ(row->last_id(), 10);
        EXPECT_EQ(row->last_text(), std::string("hello"));
        // In order: a timed list follows, not a pass.
        CO_ASSERT(co_await eventually([&] { return server->count(Op::kList) == 1; }));
        EXPECT_EQ(sync.status.get().passes, 1u);

        // In order, a photo without text keeps the preview.
        server_lists(11, 8, "hello");
        push.set_seq(2);
        *push.mutable_message() = message(5, 11, 8, "");
        server->push(push);
        CO_ASSERT(co_await eventually([&] {
            return stored_ids(fx.db, 5) == std::vector<std::int64_t>{10, 11};
        }));
        row = *fx.db.read([](Connection &c) { return wemb_store::chats::get(c, 5); });
        EXPECT_EQ(row->last_id(), 11);
        EXPECT_EQ(row->last_sender_id(), 8);
        EXPECT_EQ(row->last_text(), std::string("hello"));

        // seq 4 after 2: a pass, after which the row is the server's.
        server_lists(12, 7, "late");
        push.set_seq(4);
        *push.mutable_message() = message(5, 12, 7, "late");
        server->push(push);
        CO_ASSERT(co_await passes_reach(sync, 2));
        row = *fx.db.read([](Connection &c) { return wemb_store::chats::get(c, 5); });
        EXPECT_EQ(row->last_id(), 12);
        EXPECT_EQ(row->last_text(), std::string("late"));

        // An edit of a personal chat marks the message stale and asks for a pass, which fetches it.
        script.pages["m:10"] = page_of({9, 10}, 5);
        script.pages["m:10"].mutable_messages(1)->set_text("edited");
        sync.focus(5);
        v1::Changed edit;
        edit.set_seq(5);
        edit.set_event("edited");
        edit.set_conversation_id(5);
        edit.set_message_id(10);
        server->push(edit);
        CO_ASSERT(co_await passes_reach(sync, 3));
        // The fetched page and the cleared mark are two writes: wait for both.
        CO_ASSERT(co_await eventually([&] {
            auto m = *fx.db.read([](Connection &c) { return wemb_store::messages::newest(c, 5, 10); });
            return !m.empty() && m.back().id() == 10 && m.back().text() == "edited" &&
                   fx.db.read([](Connection &c) { return state::stale(c, 5); })->empty();
        }));
    });
}

// Counters at the top of their range have no successor: a frame that would need one is a bad frame.
// It leaves the counters as a pass will find them, reports the bad answer and asks for that pass.
TEST(SyncEngine, CountersAtTheTopOfTheirRangeAreBadFrames) {
    static constexpr auto top = std::numeric_limits<std::int64_t>::max();
    run([](Harness &fx) -> asio::awaitable<void> {
        fx.db.write([](Connection &c) -> Result<void> {
            WEMB_CHECK(wemb_store::chats::upsert(c, conversation(5, "group")));
            return state::set_number(c, state::kPts, 5, top);
        });
        auto client = fx.client();
        auto e = direct(fx, client);
        e->groups = {5};
        auto changed = [](v1::Changed frame) {
            return wemb_net::client::Event(
                wemb_net::client::event::Changed{wemb_net::client::Boxed(std::move(frame))});
        };

        // The account counter: a frame after seq 2^63 - 1.
        e->last_seq = top;
        v1::Changed after_top;
        after_top.set_seq(3);
        after_top.set_event("message");
        *after_top.mutable_message() = message(6, 10);
        co_await e->event(changed(after_top));
        EXPECT_TRUE(e->pass_due);
        EXPECT_EQ(e->last_seq, 3) << "the count starts over from the frame";
        EXPECT_EQ(e->status.get().error, std::string("Некорректный ответ сервера."));
        EXPECT_TRUE(stored_ids(fx.db, 6).empty()) << "the bad frame is not applied";

        // The chat's log number: a stored pts of 2^63 - 1 leaves no room for the frame's.
        e->pass_due = false;
        e->last_seq.reset();
        v1::Changed in_group;
        in_group.set_event("message");
        in_group.set_conversation_id(5);
        in_group.set_pts(7);
        *in_group.mutable_message() = message(5, 11);
        co_await e->event(changed(in_group));
        EXPECT_TRUE(e->pass_due);
        EXPECT_EQ(number(fx.db, "pts", 5), top) << "nothing is written over it";
        EXPECT_EQ(e->status.get().error, std::string("Некорректный ответ сервера."));

        // Up to the top itself the ordinary rules hold: the top values are taken.
        e->pass_due = false;
        fx.db.write([](Connection &c) { return state::set_number(c, state::kPts, 5, top - 1); });
        e->last_seq = top - 1;
        in_group.set_seq(top);
        in_group.set_pts(top);
        *in_group.mutable_message() = message(5, 12);
        co_await e->event(changed(in_group));
        EXPECT_EQ(e->last_seq, top);
        EXPECT_EQ(number(fx.db, "pts", 5), top);
        EXPECT_EQ(stored_ids(fx.db, 5), (std::vector<std::int64_t>{11, 12}));
    });
}

// What a stream of pushes leaves: the stored messages, the chat rows, the focused chat's "top" and the
// engine's requests for a list or a pass.
struct Outcome {
    std::map<std::int64_t, std::vector<std::int64_t>> ids;
    std::map<std::int64_t, std::string> rows;
    std::optional<std::int64_t> top;
    bool list_soon = false;
    bool pass_due = false;
    bool operator==(const Outcome &) const = default;
    friend void PrintTo(const Outcome &o, std::ostream *out) {
        for (const auto &[chat, ids] : o.ids)
            *out << "chat " << chat << ": " << ::testing::PrintToString(ids) << "; ";
        for (const auto &[chat, row] : o.rows)
            *out << "row " << chat << " {" << row << "} ";
        *out << "top " << (o.top ? std::to_string(*o.top) : "none") << ", list soon " << o.list_soon
             << ", pass due " << o.pass_due;
    }
};

TEST(SyncEngine, ABurstOfPushesEndsAsTheEventsOneByOneAndStoresItsMessagesTogether) {
    using wemb_net::client::Boxed;
    using wemb_net::client::Event;
    namespace event = wemb_net::client::event;
    auto push = [](std::int64_t seq, v1::Message m) {
        v1::Changed c;
        c.set_seq(seq);
        c.set_event("message");
        *c.mutable_message() = std::move(m);
        return Event(event::Changed{Boxed(c)});
    };
    auto in_thread = message(5, 11, 7, "in a thread");
    in_thread.set_thread_id(4);
    v1::Changed read; // another member's read mark between the messages
    read.set_seq(3);
    read.set_event("read");
    read.set_conversation_id(6);
    read.set_reader_id(99);
    read.set_read_id(20);
    v1::Typing typing; // ignored by the engine
    typing.set_conversation_id(5);
    struct Case {
        const char *name;
        std::vector<Event> stream;
        std::vector<std::int64_t> chat_5;
        std::int64_t top;
        bool pass_due;
        std::size_t refreshes_alone, refreshes_together; // of chat 5's window
    };
    const std::vector<Case> cases = {
        {"in order, every chat stored",
         {push(1, message(5, 10, 7, "hello")), push(2, message(6, 20, 8, "there")),
          push(3, message(5, 12, 8, "")), push(4, in_thread)},
         {10, 12},
         12,
         false,
         2,
         1},
        {"a chat that is not stored",
         {push(1, message(5, 10, 7, "hello")), push(2, message(7, 30))},
         {10},
         10,
         true,
         1,
         1},
        {"a read mark and a typing notice between, a frame out of order",
         {push(1, message(5, 10, 7, "hello")), push(2, message(6, 20, 8, "there")),
          Event(event::Changed{Boxed(read)}), push(4, message(5, 12, 8, "")), Event(event::Typing{typing}),
          push(5, in_thread), push(8, message(5, 9)), push(9, message(6, 21, 8, "again"))},
         {9, 10, 12},
         12,
         true,
         3,
         2},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        run([&](Harness &fx) -> asio::awaitable<void> {
            auto client = fx.client();
            auto play = [&](Database &db, bool together) -> asio::awaitable<std::pair<Outcome, std::size_t>> {
                db.write([](Connection &c) -> Result<void> {
                    auto five = conversation(5);
                    five.set_last_text("before");
                    WEMB_CHECK(wemb_store::chats::upsert(c, five));
                    WEMB_CHECK(wemb_store::chats::upsert(c, conversation(6)));
                    return state::set_number(c, state::kTop, 5, 3);
                });
                auto window = db.store.observe_blocking(wemb_store::messages::Timeline{5, std::nullopt, 200});
                EXPECT_TRUE(window);
                auto [tx, rx] = wemb_runtime::unbounded<engine::Command>();
                Engine e(client, db.store, fx.pool, kFast, std::move(rx),
                         wemb_runtime::Watch<Status>(Status{}));
                e.ready = true;
                e.me = 1;
                e.focus = 5;
                if (together) {
                    co_await e.burst(k.stream);
                } else {
                    for (const auto &ev : k.stream)
                        co_await e.event(ev);
                }
                Outcome out;
                for (std::int64_t chat : {5, 6, 7})
                    out.ids[chat] = stored_ids(db, chat);
                for (std::int64_t chat : {5, 6, 7})
                    if (auto row = *db.read([&](Connection &c) { return wemb_store::chats::get(c, chat); }))
                        out.rows[chat] = row->DebugString();
                out.top = number(db, "top", 5);
                out.list_soon = e.list_at.has_value();
                out.pass_due = e.pass_due;
                std::size_t refreshes = 0;
                while (window->changes.try_recv())
                    ++refreshes;
                co_return std::pair{out, refreshes};
            };
            Database alone;
            const auto [one_by_one, refreshed_alone] = co_await play(alone, false);
            const auto [together, refreshed_together] = co_await play(fx.db, true);
            EXPECT_EQ(together, one_by_one);
            EXPECT_EQ(together.ids.at(5), k.chat_5);
            EXPECT_EQ(together.top, k.top);
            EXPECT_TRUE(together.list_soon);
            EXPECT_EQ(together.pass_due, k.pass_due);
            EXPECT_EQ(together.rows.count(7), 0u);
            // Each message had its own write; a burst has one between two other events.
            EXPECT_EQ(refreshed_alone, k.refreshes_alone);
            EXPECT_EQ(refreshed_together, k.refreshes_together);
        });
    }
}

TEST(SyncEngine, APtsGapOfTheFocusedGroupCatchesUpByDifferences) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        script.list.add_conversations()->CopyFrom(conversation(5, "group"));
        script.list.mutable_conversations(0)->set_pts(10);
        script.pages[""] = page_of({497, 498, 499}, 5);
        auto client = fx.client();
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
        sync.focus(5);
        auto server = co_await fx.connect(features("events"), script.handler(), kMe);
        CO_ASSERT(server);
        CO_ASSERT(co_await passes_reach(sync, 1));
        EXPECT_EQ(number(fx.db, "pts", 5), 10);

        {
            std::lock_guard lock(script.mutex);
            v1::DifferenceResult first;
            first.set_pts(18);
            first.set_more(true);
            auto *ev = first.add_events();
            ev->set_kind("message");
            *ev->mutable_message() = message(5, 500);
            auto *other = first.add_events();
            other->set_kind("message");
            *other->mutable_message() = message(77, 1); // not this chat's
            v1::DifferenceResult second;
            second.set_pts(25);
            auto *del = second.add_events();
            del->set_kind("delete");
            del->add_message_ids(498);
            del->add_message_ids(499);
            auto *purge = second.add_events();
            purge->set_kind("purge");
            (*purge->mutable_payload()->mutable_fields())["user"].set_string_value("7");
            (*purge->mutable_payload()->mutable_fields())["up_to"].set_number_value(497.0);
            auto *read = second.add_events();
            read->set_kind("read");
            read->set_reader_id(9);
            read->set_read_id(500);
            script.differences = {first, second};
        }
        server->clear();
        v1::Changed push;
        push.set_event("message");
        push.set_conversation_id(5);
        push.set_pts(12);
        *push.mutable_message() = message(5, 500);
        server->push(push);
        CO_ASSERT(co_await eventually([&] { return number(fx.db, "pts", 5) == 25; }));
        auto asked = server->requests();
        std::vector<std::int64_t> from;
        for (const auto &r : asked)
            if (r.has_difference())
                from.push_back(r.difference().pts());
        EXPECT_EQ(from, (std::vector<std::int64_t>{10, 18}));
        EXPECT_EQ(stored_ids(fx.db, 5), (std::vector<std::int64_t>{500}));
        EXPECT_TRUE(stored_ids(fx.db, 77).empty());

        // An answer that says "more" without moving on is a bad answer and hands the chat to a pass.
        {
            std::lock_guard lock(script.mutex);
            v1::DifferenceResult stuck;
            stuck.set_pts(25);
            stuck.set_more(true);
            script.differences = {stuck};
        }
        push.set_pts(30);
        server->push(push);
        CO_ASSERT(co_await passes_reach(sync, 2));
        EXPECT_EQ(server->count(Op::kDifference), 3u);
        EXPECT_EQ(number(fx.db, "pts", 5), 10) << "the pass for the focused chat takes the server's number";

        // A log that no longer reaches back forgets the number and reloads the chat.
        {
            std::lock_guard lock(script.mutex);
            v1::DifferenceResult too_long;
            too_long.set_too_long(true);
            script.differences = {too_long};
        }
        push.set_pts(40);
        server->push(push);
        CO_ASSERT(co_await passes_reach(sync, 3));
        EXPECT_EQ(number(fx.db, "pts", 5), 10);
        EXPECT_EQ(sync.status.get().error, std::nullopt);

        // So does an entry that cannot be read: a purge whose sender is no id.
        {
            std::lock_guard lock(script.mutex);
            v1::DifferenceResult unreadable;
            unreadable.set_pts(44);
            auto *purge = unreadable.add_events();
            purge->set_kind("purge");
            (*purge->mutable_payload()->mutable_fields())["user"].set_string_value("seven");
            (*purge->mutable_payload()->mutable_fields())["up_to"].set_number_value(500.0);
            script.differences = {unreadable};
        }
        push.set_pts(50);
        server->push(push);
        CO_ASSERT(co_await passes_reach(sync, 4));
        EXPECT_EQ(number(fx.db, "pts", 5), 10) << "not 44: the page was not applied";
    });
}

// A server whose list says the focused group is further on than its log reaches: one catch-up to where
// the log ends, and no list after it to start the next one, again and again.
TEST(SyncEngine, AListAheadOfTheLogCatchesUpOnceWithoutListingAgain) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        script.list.add_conversations()->CopyFrom(conversation(5, "group"));
        script.list.mutable_conversations(0)->set_pts(10);
        script.pages[""] = page_of({497}, 5);
        auto client = fx.client();
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
        sync.focus(5);
        auto server = co_await fx.connect(features("events"), script.handler(), kMe);
        CO_ASSERT(server);
        CO_ASSERT(co_await passes_reach(sync, 1));
        {
            std::lock_guard lock(script.mutex);
            script.list.mutable_conversations(0)->set_pts(100);
            for (int i = 0; i < 20; ++i) {
                v1::DifferenceResult ends;
                ends.set_pts(20);
                script.differences.push_back(ends);
            }
        }
        server->clear();
        sync.list_soon();
        CO_ASSERT(co_await eventually([&] { return number(fx.db, "pts", 5) == 20; }));
        // Many list gaps later.
        co_await wemb_runtime::testing::co_quiet_for(std::chrono::milliseconds(400));
        EXPECT_EQ(server->count(Op::kList), 1u);
        EXPECT_EQ(server->count(Op::kDifference), 1u);
    });
}

TEST(SyncEngine, ALaggingEventStreamLeadsToAPass) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        std::atomic<bool> slow{false};
        // The slow answer waits until the stream has overflowed: the engine waits on it meanwhile.
        std::promise<void> overflowed;
        std::shared_future<void> go_on = overflowed.get_future().share();
        auto client = fx.client();
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
        auto base = script.handler();
        Handler handler = [&slow, go_on, base](const v1::ClientFrame &f) {
            if (slow.exchange(false))
                go_on.wait_for(10s); // bounded, for a test that fails before it lets the answer go
            return base(f);
        };
        auto server = co_await fx.connect(features(), std::move(handler), kMe);
        CO_ASSERT(server);
        CO_ASSERT(co_await passes_reach(sync, 1));
        slow = true;
        sync.list_soon();
        CO_ASSERT(co_await eventually([&] { return server->count(Op::kList) == 2; }));
        v1::ServerFrame typing; // ignored by the engine, but it fills the stream
        typing.mutable_typing()->set_conversation_id(99);
        for (std::size_t i = 0; i < wemb_net::client::kEventCapacity + 50; ++i)
            server->send(typing);
        overflowed.set_value();
        CO_ASSERT(co_await passes_reach(sync, 2));
    });
}

TEST(SyncEngine, NewestPagesReconcileWithWhatIsStored) {
    struct Case {
        const char *name;
        std::vector<std::int64_t> stored;
        std::optional<std::int64_t> top;
        std::optional<std::string> stored_cursor;
        std::vector<std::int64_t> page;
        std::optional<std::string> next;
        std::vector<std::int64_t> after;
        std::optional<std::int64_t> top_after;
        std::optional<std::string> cursor_after;
    };
    const std::vector<Case> cases = {
        {"first page", {}, std::nullopt, std::nullopt, {10, 11}, "c1", {10, 11}, 11, "c1"},
        {"joins", {1, 5, 8, 9, 10}, 10, "old", {8, 10, 11}, "c2", {1, 5, 8, 10, 11}, 11, "old"},
        {"joins, no cursor", {8, 10}, 10, std::nullopt, {10, 11}, "c2", {8, 10, 11}, 11, "c2"},
        {"gap", {1, 2, 3}, 3, "old", {20, 21}, "c3", {20, 21}, 21, "c3"},
        {"top deleted", {480, 499, 500}, 500, "old", {480, 499}, "c4", {480, 499}, 499, "c4"},
        {"emptied", {1, 2}, 2, "old", {}, std::nullopt, {}, 2, std::nullopt},
        {"whole history", {1, 2, 3}, 3, "old", {3, 4}, "", {3, 4}, 4, std::nullopt},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        run([&k](Harness &fx) -> asio::awaitable<void> {
            fx.db.write([&](Connection &c) -> Result<void> {
                std::vector<v1::Message> list;
                for (auto id : k.stored)
                    list.push_back(message(5, id));
                WEMB_CHECK(wemb_store::messages::save(c, list));
                WEMB_CHECK(state::set_number(c, state::kTop, 5, k.top));
                return state::set_cursor(c, 5, k.stored_cursor);
            });
            Script script;
            v1::MessagesResult p;
            for (auto id : k.page)
                *p.add_messages() = message(5, id);
            if (k.next)
                p.set_next_cursor(*k.next);
            script.pages[""] = p;
            auto client = fx.client();
            auto server = co_await fx.connect(features(), script.handler(), kMe);
            CO_ASSERT(server);
            auto e = direct(fx, client);
            auto done = co_await e->page(5);
            CO_ASSERT(done.has_value());
            EXPECT_EQ(stored_ids(fx.db, 5), k.after);
            EXPECT_EQ(number(fx.db, "top", 5), k.top_after);
            EXPECT_EQ(cursor(fx.db, 5), k.cursor_after);
        });
    }
}

TEST(SyncEngine, StaleMessagesAreFetchedAgainAndKeptOnFailure) {
    run([](Harness &fx) -> asio::awaitable<void> {
        fx.db.write([](Connection &c) -> Result<void> {
            const v1::Message list[] = {message(5, 1), message(5, 2), message(5, 3)};
            WEMB_CHECK(wemb_store::messages::save(c, list));
            WEMB_CHECK(state::add_stale(c, 5, 1));
            WEMB_CHECK(state::add_stale(c, 5, 2));
            return state::add_stale(c, 5, 3);
        });
        Script script;
        script.pages[""] = page_of({1, 2, 3}, 5, "c");
        script.pages["m:1"] = page_of({1}, 5);
        script.pages["m:1"].mutable_messages(0)->set_text("new");
        auto client = fx.client();
        auto base = script.handler();
        Handler handler = [base](const v1::ClientFrame &f) -> std::optional<v1::Response> {
            if (f.has_messages() && f.messages().has_message_id() && f.messages().message_id() == 2) {
                v1::Response r;
                r.mutable_error()->set_code(500);
                r.mutable_error()->set_message("busy");
                return r;
            }
            return base(f);
        };
        auto server = co_await fx.connect(features(), std::move(handler), kMe);
        CO_ASSERT(server);
        auto e = direct(fx, client);
        auto failed = co_await e->page(5);
        CO_ASSERT(!failed.has_value());
        EXPECT_EQ(failed.error().text(), std::string("busy"));
        EXPECT_EQ(*fx.db.read([](Connection &c) { return state::stale(c, 5); }),
                  (std::vector<std::int64_t>{1, 2, 3}));

        server->set_handler(script.handler()); // 2 and 3 are gone on the server
        auto done = co_await e->page(5);
        CO_ASSERT(done.has_value());
        EXPECT_EQ(stored_ids(fx.db, 5), (std::vector<std::int64_t>{1}));
        EXPECT_TRUE(fx.db.read([](Connection &c) { return state::stale(c, 5); })->empty());
        auto kept = *fx.db.read([](Connection &c) { return wemb_store::messages::since(c, 5, 1); });
        CO_ASSERT(kept.size() == 1);
        EXPECT_EQ(kept[0].text(), std::string("new"));
    });
}

TEST(SyncEngine, OlderHistoryFollowsTheCursorToTheBeginning) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        script.pages["c:a"] = page_of({5, 6}, 5, "b");
        script.pages["c:b"] = page_of({3, 4}, 5, "");
        auto client = fx.client();
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
        // Offline, a chat not loaded yet is not a chat without history: the engine cannot tell yet.
        auto unknown = co_await sync.older(5);
        CO_ASSERT(!unknown.has_value());
        EXPECT_EQ(unknown.error().text(), std::string("Дождитесь подключения к чату."));
        // Loaded to its beginning: nothing to fetch, no request.
        fx.db.write([](Connection &c) { return state::set_number(c, state::kTop, 6, 1); });
        auto none = co_await sync.older(6);
        CO_ASSERT(none.has_value());
        EXPECT_FALSE(*none);
        fx.db.write([](Connection &c) { return state::set_cursor(c, 5, std::string("a")); });
        auto offline = co_await sync.older(5);
        CO_ASSERT(!offline.has_value());
        EXPECT_EQ(offline.error().text(), std::string("Дождитесь подключения к чату."));

        auto server = co_await fx.connect(features(), script.handler(), kMe);
        CO_ASSERT(server);
        auto more = co_await sync.older(5);
        CO_ASSERT(more.has_value());
        EXPECT_TRUE(*more);
        EXPECT_EQ(cursor(fx.db, 5), std::string("b"));
        auto last = co_await sync.older(5);
        CO_ASSERT(last.has_value());
        EXPECT_FALSE(*last);
        EXPECT_EQ(cursor(fx.db, 5), std::nullopt);
        EXPECT_EQ(stored_ids(fx.db, 5), (std::vector<std::int64_t>{3, 4, 5, 6}));
        auto asked = server->count(Op::kMessages);
        auto after = co_await sync.older(5);
        CO_ASSERT(after.has_value());
        EXPECT_FALSE(*after);
        EXPECT_EQ(server->count(Op::kMessages), asked);
    });
}

// Older pages that lead back to a page already fetched, or on from a page without messages, end the
// paging with an error instead of "more" for ever. The stored cursor stays, so a later ask ends the same.
TEST(SyncEngine, OlderPagesThatLoopEndWithAnError) {
    struct Case {
        const char *name;
        std::map<std::string, v1::MessagesResult> pages;
        int fine; // asks answered "more" before the loop shows
        std::string stays;
    };
    const std::vector<Case> cases = {
        {"the same cursor again", {{"c:a", page_of({5, 6}, 5, "a")}}, 0, "a"},
        {"an empty page that leads on", {{"c:a", page_of({}, 5, "b")}}, 0, "a"},
        {"two cursors that lead to each other",
         {{"c:a", page_of({5, 6}, 5, "b")}, {"c:b", page_of({3, 4}, 5, "a")}},
         1,
         "b"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        run([&k](Harness &fx) -> asio::awaitable<void> {
            fx.db.write([](Connection &c) -> Result<void> {
                WEMB_CHECK(state::set_number(c, state::kTop, 5, 10));
                return state::set_cursor(c, 5, std::string("a"));
            });
            Script script;
            script.pages = k.pages;
            auto client = fx.client();
            auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
            auto server = co_await fx.connect(features(), script.handler(), kMe);
            CO_ASSERT(server);
            CO_ASSERT(co_await passes_reach(sync, 1));
            for (int i = 0; i < k.fine; ++i) {
                auto more = co_await sync.older(5);
                CO_ASSERT(more.has_value());
                EXPECT_TRUE(*more);
            }
            for (int again = 0; again < 2; ++again) {
                auto looped = co_await sync.older(5);
                CO_ASSERT(!looped.has_value());
                EXPECT_EQ(looped.error().text(), std::string(engine::kHistoryLoops));
                EXPECT_EQ(cursor(fx.db, 5), k.stays);
            }
        });
    }
}

// A walk back that starts over from a cursor left by another page (a newest page after a gap) may meet
// the cursors of the walk before it again: they are followed, not taken for a loop.
TEST(SyncEngine, OlderHistoryWalkedAgainFollowsTheSameCursors) {
    run([](Harness &fx) -> asio::awaitable<void> {
        fx.db.write([](Connection &c) -> Result<void> {
            WEMB_CHECK(state::set_number(c, state::kTop, 5, 10));
            return state::set_cursor(c, 5, std::string("a"));
        });
        Script script;
        script.pages["c:a"] = page_of({5, 6}, 5, "b");
        script.pages["c:b"] = page_of({3, 4}, 5, "");
        auto client = fx.client();
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
        auto server = co_await fx.connect(features(), script.handler(), kMe);
        CO_ASSERT(server);
        CO_ASSERT(co_await passes_reach(sync, 1));
        auto more = co_await sync.older(5);
        CO_ASSERT(more.has_value());
        EXPECT_TRUE(*more);
        fx.db.write([](Connection &c) { return state::set_cursor(c, 5, std::string("a")); });
        more = co_await sync.older(5);
        CO_ASSERT(more.has_value());
        EXPECT_TRUE(*more);
        auto last = co_await sync.older(5);
        CO_ASSERT(last.has_value());
        EXPECT_FALSE(*last);
    });
}

// Ready and not loaded yet, a chat's older history starts with its newest page: one that reaches the
// beginning says there is nothing older, one with a cursor that there is.
TEST(SyncEngine, OlderHistoryOfAChatNotLoadedYetLoadsItsNewestPageFirst) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        script.pages[""] = page_of({7, 8}, 5, "a");
        auto client = fx.client();
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
        auto server = co_await fx.connect(features(), script.handler(), kMe);
        CO_ASSERT(server);
        CO_ASSERT(co_await passes_reach(sync, 1));
        auto more = co_await sync.older(5);
        CO_ASSERT(more.has_value());
        EXPECT_TRUE(*more);
        EXPECT_EQ(stored_ids(fx.db, 5), (std::vector<std::int64_t>{7, 8}));
        EXPECT_EQ(cursor(fx.db, 5), std::string("a"));
        // An empty chat's newest page is all of it.
        script.set([&] { script.pages[""] = v1::MessagesResult(); });
        auto empty = co_await sync.older(6);
        CO_ASSERT(empty.has_value());
        EXPECT_FALSE(*empty);
    });
}

// A blocking pool of one thread that is busy until the test releases it, or as the test ends whatever
// happened: an engine spawned over it is held in its first step.
struct HeldPool {
    std::shared_ptr<wemb_runtime::BlockingPool> pool =
        std::make_shared<wemb_runtime::BlockingPool>("wemb-held", 1);
    std::promise<void> gate;
    bool released = false;
    HeldPool() {
        asio::post(pool->executor(), [held = gate.get_future().share()] { held.wait(); });
    }
    void release() {
        if (!std::exchange(released, true))
            gate.set_value();
    }
    ~HeldPool() { release(); }
};

// A caller that waits for the connected status and then asks for history (a reveal, the chat it opens)
// may come before the engine has handled the link's ready. Here the engine is held in its first step
// (its pool busy) while the link comes up, so that the ask for older history and the focus reach it
// before the ready does: they wait for it, and the answer tells of the history the server holds, not
// of a chat that is only not loaded yet.
TEST(SyncEngine, HistoryAskedBeforeTheReadyIsHandledWaitsForIt) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        script.list.add_conversations()->CopyFrom(conversation(5));
        script.pages[""] = page_of({7, 8}, 5, "a");
        HeldPool hold;
        auto client = fx.client();
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, hold.pool, kFast);
        auto server = co_await fx.connect(features(), script.handler(), kMe);
        CO_ASSERT(server);

        auto [tx, rx] = wemb_runtime::oneshot<std::expected<bool, engine::SyncError>>();
        CO_ASSERT(sync.commands.send(engine::command::Older{5, std::move(tx)}));
        sync.focus(5);
        hold.release();
        auto more = co_await rx.recv();
        CO_ASSERT(more && more->has_value());
        EXPECT_TRUE(**more) << "older history was there";
        EXPECT_EQ(stored_ids(fx.db, 5), (std::vector<std::int64_t>{7, 8}));
        EXPECT_EQ(cursor(fx.db, 5), std::string("a"));
        const auto asked = server->requests();
        CO_ASSERT(!asked.empty());
        EXPECT_TRUE(asked.front().has_list()) << "the ask waited for the ready and the pass it starts";
    });
}

// More events than the stream keeps pile up while the engine is held before the link's ready: the ready
// itself is lost, and the status's session stands in for it, whether the gap is the first thing the
// engine reads or it has asks for history and a refresh waiting for the ready.
TEST(SyncEngine, AReadyLostWhileTheStreamLagsIsTakenFromTheStatus) {
    for (const bool asking : {false, true}) {
        SCOPED_TRACE(asking ? "asks waiting" : "nothing waiting");
        run([asking](Harness &fx) -> asio::awaitable<void> {
            Script script;
            script.list.add_conversations()->CopyFrom(conversation(5));
            script.pages[""] = page_of({7, 8}, 5, "a");
            HeldPool hold;
            auto client = fx.client();
            auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, hold.pool, kFast);
            auto server = co_await fx.connect(features(), script.handler(), kMe);
            CO_ASSERT(server);
            v1::ServerFrame typing;
            typing.mutable_typing()->set_conversation_id(99);
            for (std::size_t i = 0; i < wemb_net::client::kEventCapacity + 50; ++i)
                server->send(typing);
            // Its answer follows the notices on the link: once it is in, they are in the stream.
            v1::ClientFrame probe;
            probe.mutable_list();
            CO_ASSERT((co_await client.request(std::move(probe))).has_value());

            using Older = std::expected<bool, engine::SyncError>;
            auto [older_tx, older_rx] = wemb_runtime::oneshot<Older>();
            auto [refresh_tx, refresh_rx] = wemb_runtime::oneshot<engine::Done>();
            if (asking) {
                CO_ASSERT(sync.commands.send(engine::command::Older{5, std::move(older_tx)}));
                CO_ASSERT(sync.commands.send(engine::command::Refresh{std::move(refresh_tx)}));
            }
            hold.release();
            CO_ASSERT(co_await passes_reach(sync, 1));
            if (asking) {
                auto more = co_await wemb_runtime::with_timeout(older_rx.recv(), 10s);
                CO_ASSERT(more && *more && (*more)->has_value());
                EXPECT_TRUE(***more) << "older history was there";
                auto refreshed = co_await wemb_runtime::with_timeout(refresh_rx.recv(), 10s);
                CO_ASSERT(refreshed && *refreshed);
                EXPECT_TRUE((*refreshed)->has_value());
                EXPECT_EQ(cursor(fx.db, 5), std::string("a"));
            }
        });
    }
}

TEST(SyncEngine, ReadMarksUploadOnceAndNeverMoveBack) {
    run([](Harness &fx) -> asio::awaitable<void> {
        fx.db.write([](Connection &c) -> Result<void> {
            auto chat = conversation(5);
            chat.set_unread(3);
            WEMB_CHECK(wemb_store::chats::upsert(c, chat));
            const v1::Message list[] = {message(5, 118), message(5, 119), message(5, 120)};
            WEMB_CHECK(wemb_store::messages::save(c, list));
            return state::set_number(c, state::kTop, 5, 120);
        });
        Script script;
        auto client = fx.client();
        auto server = co_await fx.connect(features(), script.handler(), kMe);
        CO_ASSERT(server);
        auto e = direct(fx, client);
        e->focus = 5;
        auto reads = [&] {
            std::vector<std::int64_t> ids;
            for (const auto &r : server->requests())
                if (r.has_read())
                    ids.push_back(r.read().message_id());
            return ids;
        };

        co_await e->mark_read(); // not active: nothing
        EXPECT_TRUE(reads().empty());
        e->active = true;
        e->can_mark_read = false;
        co_await e->mark_read(); // nothing seen yet
        EXPECT_TRUE(reads().empty());
        e->seen[5] = 119;
        co_await e->mark_read();
        e->can_mark_read = true;
        co_await e->mark_read();
        co_await e->mark_read(); // the server has it already
        EXPECT_EQ(reads(), (std::vector<std::int64_t>{119, 120}));
        auto row = *fx.db.read([](Connection &c) { return wemb_store::chats::get(c, 5); });
        EXPECT_EQ(row->read_id(), 120);
        EXPECT_EQ(row->unread(), 0);

        // A late read from another device never moves the cursor back.
        v1::Changed older;
        older.set_event("read");
        older.set_conversation_id(5);
        older.set_reader_id(1);
        older.set_read_id(100);
        wemb_net::client::Event older_event =
            wemb_net::client::event::Changed{wemb_net::client::Boxed<v1::Changed>(older)};
        co_await e->event(std::move(older_event));
        row = *fx.db.read([](Connection &c) { return wemb_store::chats::get(c, 5); });
        EXPECT_EQ(row->read_id(), 120);

        // A refused read records nothing, so the next trigger sends again.
        e->marked.clear();
        script.set([&] { script.refuse_reads = true; });
        co_await e->mark_read();
        EXPECT_TRUE(e->marked.empty());
        script.set([&] { script.refuse_reads = false; });
        co_await e->mark_read();
        EXPECT_EQ(reads(), (std::vector<std::int64_t>{119, 120, 120, 120}));
        EXPECT_EQ(e->marked[5], 120);
    });
}

TEST(SyncEngine, DraftsUploadAfterTheirDelayAndSettle) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        auto client = fx.client();
        // The engine's time moves only when the test moves it, so a loaded machine changes nothing.
        wemb_runtime::Watch<engine::Instant> time(std::chrono::steady_clock::now());
        auto move_time = [&](std::chrono::milliseconds by) { time.publish(time.get() + by); };
        const Config slow_drafts{kFast.list_gap, std::chrono::milliseconds(300), time.subscribe()};
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, slow_drafts);
        auto server = co_await fx.connect(features("cloud_drafts"), script.handler(), kMe);
        CO_ASSERT(server);
        CO_ASSERT(co_await passes_reach(sync, 1));
        auto uploads = [&] { return server->count(Op::kSaveDraft); };
        auto draft = [&](std::int64_t chat) {
            return *fx.db.read([&](Connection &c) { return wemb_store::drafts::get(c, chat); });
        };

        // The delay runs from the last edit: past the first edit's deadline nothing goes yet.
        CO_ASSERT((co_await sync.set_draft(5, "hel")).has_value());
        move_time(100ms);
        CO_ASSERT((co_await sync.set_draft(5, "hello")).has_value());
        move_time(299ms);
        co_await quiet();
        EXPECT_EQ(uploads(), 0u) << "due after the second edit";
        EXPECT_TRUE(draft(5)->dirty);
        move_time(1ms);
        CO_ASSERT(co_await eventually([&] { return uploads() == 1; }));
        CO_ASSERT(co_await eventually([&] { return !draft(5)->dirty; }));
        EXPECT_EQ(draft(5)->changed_at, 10000);
        EXPECT_EQ(server->requests().back().save_draft().text(), std::string("hello"));
        move_time(1s);
        co_await quiet();
        EXPECT_EQ(uploads(), 1u);

        // A 4xx refusal settles the draft; a 5xx one leaves it dirty.
        script.set([&] { script.draft_refusal = 404; });
        CO_ASSERT((co_await sync.set_draft(6, "x")).has_value());
        sync.flush_draft(6);
        CO_ASSERT(co_await eventually([&] { return !draft(6)->dirty; }));
        script.set([&] { script.draft_refusal = 500; });
        CO_ASSERT((co_await sync.set_draft(7, "y")).has_value());
        sync.flush_draft(7);
        CO_ASSERT(co_await eventually([&] { return uploads() == 3; }));
        co_await steps_done(fx, sync);
        EXPECT_TRUE(draft(7)->dirty);

        // Leaving a chat uploads its draft at once; clearing uploads an empty text.
        script.set([&] { script.draft_refusal.reset(); });
        sync.focus(8);
        CO_ASSERT((co_await sync.set_draft(8, "")).has_value());
        sync.focus(9);
        CO_ASSERT(co_await eventually([&] { return uploads() == 4; }));
        EXPECT_EQ(server->requests().back().save_draft().conversation_id(), 8);
        EXPECT_EQ(server->requests().back().save_draft().text(), std::string(""));
        CO_ASSERT(co_await eventually([&] { return draft(8) && !draft(8)->dirty; }));
        EXPECT_EQ(draft(8)->text, std::string(""));
    });
}

// The local draft does not wait for the engine's other work: while the server holds its answer to a
// request the engine awaits, an edit is stored at once, two quick edits in their order, and the later
// is the one uploaded.
TEST(SyncEngine, EditsAreStoredInOrderWhileTheServerHoldsAnAnswer) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        DrivenTime time;
        auto running = co_await running_with_drafts(fx, script, time.config());
        CO_ASSERT(running);
        auto &[sync, server] = *running;
        auto draft = [&] { return stored_draft(fx.db, 5); };
        auto edit = [&](std::string text) {
            auto [tx, rx] = wemb_runtime::oneshot<engine::Done>();
            EXPECT_TRUE(sync.drafts.send(engine::command::SetDraft{std::move(text), 5, std::move(tx)}));
            return std::move(rx);
        };

        script.hold(Op::kMessages);
        Watchdog watchdog(script, server);
        sync.focus(5);
        CO_ASSERT(co_await eventually([&] { return server->count(Op::kMessages) == 1; }));
        // Both are queued before the first is stored.
        auto first = edit("hel");
        auto second = edit("hello");
        for (auto *stored : {&first, &second}) {
            auto done = co_await stored->recv();
            EXPECT_TRUE(done && *done);
        }
        EXPECT_TRUE(script.holding()) << "the edits waited for the server";
        CO_ASSERT(draft());
        EXPECT_EQ(draft()->text, std::string("hello"));
        EXPECT_TRUE(draft()->dirty);

        script.release(*server);
        time.move(300ms);
        CO_ASSERT(co_await eventually([&] { return !draft()->dirty; }));
        co_await steps_done(fx, sync);
        std::vector<std::string> uploaded;
        for (const auto &r : server->requests())
            if (r.has_save_draft())
                uploaded.push_back(r.save_draft().text());
        EXPECT_EQ(uploaded, std::vector<std::string>{"hello"});
        EXPECT_EQ(draft()->text, std::string("hello"));
    });
}

// A quit while the server holds an answer: the edit handed over just before is stored before the server
// answers, and the engine ends once that answer frees its loop.
TEST(SyncEngine, AnEditHandedOverBeforeAQuitDuringAHoldIsStored) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        auto running = co_await running_with_drafts(fx, script, kFast);
        CO_ASSERT(running);
        auto &[sync, server] = *running;

        script.hold(Op::kMessages);
        Watchdog watchdog(script, server);
        sync.focus(5);
        CO_ASSERT(co_await eventually([&] { return server->count(Op::kMessages) == 1; }));
        auto [tx, rx] = wemb_runtime::oneshot<engine::Done>();
        CO_ASSERT(sync.drafts.send(engine::command::SetDraft{"до выхода", 5, std::move(tx)}));
        auto reader = sync.status;
        sync = SyncEngine{wemb_runtime::unbounded<engine::Command>().first,
                          wemb_runtime::unbounded<engine::DraftCommand>().first, reader};

        auto stored = co_await wemb_runtime::with_timeout(rx.recv(), 10s);
        CO_ASSERT(stored && *stored);
        EXPECT_TRUE(**stored);
        EXPECT_TRUE(script.holding()) << "the edit waited for the server";
        auto d = stored_draft(fx.db, 5);
        CO_ASSERT(d);
        EXPECT_EQ(d->text, std::string("до выхода"));
        EXPECT_TRUE(d->dirty);

        script.release(*server);
        EXPECT_TRUE(co_await wemb_runtime::with_timeout(sync.ended(), 10s)) << "the engine did not end";
    });
}

// A cloud draft listed while a local edit was stored meanwhile does not replace the edit, which is then
// uploaded.
TEST(SyncEngine, AnEditStoredWhileTheListIsHeldWinsOverTheListedDraft) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        DrivenTime time;
        auto running = co_await running_with_drafts(fx, script, time.config());
        CO_ASSERT(running);
        auto &[sync, server] = *running;

        script.set([&] {
            auto *listed = script.list.add_conversations();
            *listed = conversation(5);
            listed->set_draft("облачный");
            listed->set_draft_at(20.0);
        });
        script.hold(Op::kList);
        Watchdog watchdog(script, server);
        sync.list_soon();
        CO_ASSERT(co_await eventually([&] { return server->count(Op::kList) == 2; }));
        CO_ASSERT((co_await sync.set_draft(5, "мой")).has_value());
        EXPECT_TRUE(script.holding());
        script.release(*server);
        CO_ASSERT(co_await eventually([&] {
            auto row = *fx.db.read([](Connection &c) { return wemb_store::chats::get(c, 5); });
            return row.has_value();
        }));
        co_await steps_done(fx, sync);
        CO_ASSERT(stored_draft(fx.db, 5));
        EXPECT_EQ(stored_draft(fx.db, 5)->text, std::string("мой"));
        EXPECT_TRUE(stored_draft(fx.db, 5)->dirty);

        time.move(300ms);
        CO_ASSERT(co_await eventually([&] { return server->count(Op::kSaveDraft) == 1; }));
        EXPECT_EQ(server->requests().back().save_draft().text(), std::string("мой"));
        CO_ASSERT(co_await eventually([&] { return !stored_draft(fx.db, 5)->dirty; }));
        EXPECT_EQ(stored_draft(fx.db, 5)->text, std::string("мой"));
    });
}

// A stored draft that the server cannot take must not cost a link on every connection: one that is not
// text is never sent, and one on which the server keeps closing the link is given up after a few links.
// Either stays on this device as it is, no longer waiting for an upload.
TEST(SyncEngine, ADraftTheServerRefusesByClosingTheLinkIsGivenUp) {
    struct Case {
        const char *name;
        std::string text;
        int refused; // links the server closed over it
    } cases[] = {
        {"not UTF-8", "\xff\xfe черновик", 0},
        {"closed on every upload", "черновик", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run([&c](Harness &fx) -> asio::awaitable<void> {
            fx.db.write([&](Connection &conn) {
                return wemb_store::drafts::set(conn, wemb_store::drafts::Draft{5, c.text, true, 0});
            });
            v1::ServerFrame ready;
            ready.mutable_ready()->set_user_id(1);
            ready.mutable_ready()->add_features("cloud_drafts");
            auto links = std::make_shared<wemb_net::testing::LinkLoop>(
                fx.server, ready, [](const v1::ClientFrame &f) -> std::optional<v1::Response> {
                    if (f.has_save_draft())
                        return std::nullopt;
                    v1::Response r;
                    if (f.has_list())
                        r.mutable_list();
                    return r;
                });
            (void)wemb_runtime::spawn(fx.ex, wemb_net::testing::LinkLoop::serve(links));
            auto client = fx.client();
            auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
            client.start();
            const bool settled = co_await eventually(
                [&] {
                    auto d = *fx.db.read([](Connection &conn) { return wemb_store::drafts::get(conn, 5); });
                    return d && !d->dirty;
                },
                5s);
            EXPECT_TRUE(settled) << "the draft still waits after " << links->opened() << " links";
            EXPECT_EQ(links->refused(), c.refused);
            auto d = *fx.db.read([](Connection &conn) { return wemb_store::drafts::get(conn, 5); });
            CO_ASSERT(d);
            EXPECT_EQ(d->text, c.text);
            // The link that follows stays up. The state alone may still be the last refused link's, before
            // the client has heard that it closed.
            auto status = client.status;
            EXPECT_TRUE(co_await eventually([&] {
                return links->opened() == c.refused + 1 &&
                       status.get().state == wemb_net::client::State::Connected;
            }));
            co_await quiet();
            EXPECT_EQ(links->opened(), c.refused + 1);
            EXPECT_EQ(links->refused(), c.refused);
            links->stop();
        });
    }
}

TEST(SyncEngine, WithoutCloudDraftsEditsStayLocal) {
    run([](Harness &fx) -> asio::awaitable<void> {
        Script script;
        auto client = fx.client();
        auto sync = SyncEngine::spawn(fx.ex, client, fx.db.store, fx.pool, kFast);
        auto server = co_await fx.connect(features(), script.handler(), kMe);
        CO_ASSERT(server);
        CO_ASSERT(co_await passes_reach(sync, 1));
        CO_ASSERT((co_await sync.set_draft(5, "local")).has_value());
        sync.flush_draft(5);
        co_await quiet();
        EXPECT_EQ(server->count(Op::kSaveDraft), 0u);
        auto d = *fx.db.read([](Connection &c) { return wemb_store::drafts::get(c, 5); });
        CO_ASSERT(d);
        EXPECT_TRUE(d->dirty);
    });
}

} // namespace
} // namespace wemb_sync
