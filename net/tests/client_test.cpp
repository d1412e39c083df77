// The chat client over the scripted in-memory server, in real time on a real runtime.

#include "net/client.hpp"
#include "net/route.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task.hpp"
#include "runtime/tests/support.hpp"
#include "scripted_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace wemb_net::client {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::ScriptedServer;
using testing::ServerConn;
using v1ServerFrame = wemb_proto::v1::ServerFrame;

// The waits are a few milliseconds, so a reconnect comes almost at once and a short silence is
// enough to show that none is coming. Raising max_wait means raising the silences of 60 and 80 ms
// that the tests below rely on.
Config fast_config() {
    Config c;
    c.capabilities = {"resume"};
    c.first_wait = 1ms;
    c.first_spread = 1ms;
    c.step_wait = 5ms;
    c.max_wait = 20ms;
    c.jitter = 1ms;
    return c;
}

// What a test body gets: the runtime's executor, and clients that are waited for at the end.
struct Fixture {
    asio::any_io_executor ex;
    // One reader for each client spawned. Readers do not keep a connection alive, so run() can
    // still wait on them after the body has dropped its handles.
    std::vector<wemb_runtime::WatchReader<Status>> readers;

    // The one server object is passed in both places, so a test sees the tickets asked for and the
    // links opened in the same script. A client made without this method would not be waited for
    // at the end of run().
    ChatClient spawn(std::shared_ptr<ScriptedServer> server, Config config = fast_config()) {
        auto client = ChatClient::spawn(ex, std::move(config), server, server);
        readers.push_back(client.status);
        return client;
    }
};

// Goes through the readers one after another. A true result from changed() is just another status
// and starts a new wait; a false one means that the actor has closed its status. The 5 s limit
// applies to each wait, not to the whole loop.
asio::awaitable<void> actors_ended(std::vector<wemb_runtime::WatchReader<Status>> &readers) {
    for (auto &r : readers) {
        for (;;) {
            auto open = co_await wemb_runtime::with_timeout(r.changed(), 5s);
            if (!open || !*open)
                break;
        }
    }
}

// Runs a test body on a two-thread runtime and waits for it, then for its actors to end (the body's
// end drops their handles), so that no actor outlives the runtime.
void run(std::function<asio::awaitable<void>(Fixture &)> body) {
    // Declared before the fixture and the futures, so it is destroyed after them.
    wemb_runtime::Runtime rt("core", 2);
    Fixture fx{rt.executor(), {}};
    // A lambda coroutine reads its captures from the closure object, not from its own frame. The
    // closure sits in the parameter `body`, which lives until run() returns, so a test may capture
    // by reference and still use the captures after a co_await.
    auto done = asio::co_spawn(rt.make_strand(), body(fx), asio::use_future);
    ASSERT_EQ(done.wait_for(20s), std::future_status::ready) << "the test body hung";
    // Rethrows an exception that escaped the body; waiting on the future alone would not show it.
    done.get();
    // Started only once the body is over: until then the body's handles keep its actors running,
    // and this wait would have nothing to end it.
    auto ended = asio::co_spawn(rt.make_strand(), actors_ended(fx.readers), asio::use_future);
    ASSERT_EQ(ended.wait_for(10s), std::future_status::ready) << "an actor did not end";
}

// Waits until the status satisfies `ok`; the last status seen otherwise.
asio::awaitable<Status> until(wemb_runtime::WatchReader<Status> reader,
                              std::function<bool(const Status &)> ok, std::chrono::milliseconds limit = 5s) {
    // Waits for a change in short looks, so that a look that took seconds shows a stop of the process.
    constexpr std::chrono::milliseconds kLook = 100ms;
    wemb_runtime::testing::RunningDeadline guard(limit, kLook);
    for (;;) {
        // The status is read before any waiting, so a condition that already holds returns at
        // once. The condition is also tested before the deadline, so a status that turns right at
        // the limit still counts.
        Status s = reader.get();
        // Running out of time is not reported here: the caller gets the last status and has to
        // check it, as the tests do where they depend on it.
        if (ok(s) || guard.passed())
            co_return s;
        // A change and an expired look are treated alike, since both lead to a fresh read. The
        // smaller bound keeps the last look within the limit: with 30 ms left it waits 30 ms, not
        // 100. The template argument is spelled out because std::min needs both durations to have
        // one type.
        co_await wemb_runtime::with_timeout(
            reader.changed(), std::min<std::chrono::steady_clock::duration>(guard.left(), kLook));
    }
}

auto in_state(State st) {
    return [st](const Status &s) { return s.state == st; };
}

// The user id 42 is what the tests compare the session with. The frame holds just what a test
// names, so features and a resumption are opt-in.
v1ServerFrame bare_ready_frame(std::vector<std::string> features = {},
                               std::optional<std::string> resume = {}) {
    v1ServerFrame f;
    f.mutable_ready()->set_user_id(42);
    for (auto &x : features)
        f.mutable_ready()->add_features(x);
    // Left unset, not set to an empty string, when the test names no token; the client then gets
    // nothing to resume with.
    if (resume)
        f.mutable_ready()->set_resume(*resume);
    return f;
}

// The conversation id serves as a serial number by which a test tells one push from another.
v1ServerFrame typing_frame(std::int64_t conversation) {
    v1ServerFrame f;
    f.mutable_typing()->set_conversation_id(conversation);
    return f;
}

// A small request to drive the request path; the query text tells the requests of one test apart.
wire::Op search(std::string q) {
    wire::Op op;
    op.mutable_search()->set_query(std::move(q));
    return op;
}

// Accepts the next link, checks the identify and answers ready.
asio::awaitable<std::optional<ServerConn>> accept_ready(ScriptedServer &server, v1ServerFrame ready,
                                                        std::string *identified_with = nullptr) {
    auto conn = co_await server.accept();
    // Records the failure and returns none instead of ending the test here, so each caller has to
    // check the result before it uses the link.
    EXPECT_TRUE(conn.has_value());
    if (!conn)
        co_return std::nullopt;
    auto identify = co_await conn->read();
    EXPECT_TRUE(identify && identify->has_identify());
    if (!identify)
        co_return std::nullopt;
    // The identify is not a request and carries id 0. Requests carry other ids, by which their
    // responses are matched.
    EXPECT_EQ(identify->id(), 0u);
    // The prefix records which credential was presented: "ticket:ticket-1" for the first ticket,
    // "resume:R-1" for a resumption with that token. A resumption is looked for first.
    if (identified_with)
        *identified_with = identify->identify().has_resume() ? "resume:" + identify->identify().resume()
                                                             : "ticket:" + identify->identify().ticket();
    // Only sent at this point, perhaps not yet handled by the client. A test that needs the
    // connected state waits for it with until() afterwards.
    conn->send(ready);
    co_return conn;
}

// The order is observed from inside the guard's deleter: a channel end found closed at that moment
// was released before the guard.
TEST(Link, ReleasesSenderThenIncomingThenGuard) {
    auto [out_tx, out_rx] = wemb_runtime::unbounded<transport::Bytes>();
    auto [in_tx, in_rx] = wemb_runtime::unbounded<transport::Incoming>();
    bool sender_gone = false, incoming_gone = false, guard_gone = false;
    // The test keeps the opposite end of each channel, through which the deleter can see whether
    // the link has let go of its own end.
    auto *out = &out_rx;
    auto *in = &in_tx;
    {
        // A shared_ptr built with a deleter calls it when the last owner goes, even though the
        // pointer it holds is null.
        std::shared_ptr<void> guard(nullptr, [&](void *) {
            guard_gone = true;
            // Nothing was ever sent, so try_recv() has no value to give and error() may be read.
            // Closed, as opposed to merely empty, means that the sender is gone.
            sender_gone = out->try_recv().error() == wemb_runtime::TryRecvError::Closed;
            incoming_gone = in->is_closed();
        });
        // All three parts are moved in, which makes the link the sole owner of the guard; the
        // closing brace therefore runs the deleter.
        transport::Link link(std::move(out_tx), std::move(in_rx), std::move(guard));
    }
    EXPECT_TRUE(guard_gone);
    EXPECT_TRUE(sender_gone);
    EXPECT_TRUE(incoming_gone);
}

TEST(ChatClient, RequestsAndPushesFlowOverAReadyLink) {
    run([](Fixture &fx) -> asio::awaitable<void> {
        auto server = std::make_shared<ScriptedServer>();
        auto client = fx.spawn(server);

        auto early = co_await client.request(search("a"));
        // gtest's ASSERT_* macros use a plain return, which a coroutine may not contain, so test
        // bodies use CO_ASSERT for what the following lines depend on.
        CO_ASSERT(!(early.has_value()));
        EXPECT_TRUE(early.error().is<error::RequestError::NotConnected>());
        EXPECT_EQ(server->tickets(), 0) << "nothing connects before start";

        // Subscribed before start(), so the ready event of the first link is certain to be among
        // what it receives.
        auto events = client.events();
        client.start();
        std::string identified;
        auto ready = bare_ready_frame({"events"}); // (g++ 12 cannot keep a braced list across co_await)
        auto conn = co_await accept_ready(*server, ready, &identified);
        CO_ASSERT(conn);
        EXPECT_EQ(identified, "ticket:ticket-1");
        Status s = co_await until(client.status, in_state(State::Connected));
        CO_ASSERT((s.state) == (State::Connected));
        EXPECT_EQ(s.message, "На связи");
        CO_ASSERT(s.session);
        EXPECT_EQ(s.session->user_id, 42);
        // Links are numbered from 1; 0 would mean that none had been opened.
        EXPECT_GT(s.socket, 0u);

        conn->send(typing_frame(7));
        auto late = client.events(); // subscribed after the push was sent, maybe before it arrived

        // A request in flight while its answer comes back on the same link.
        auto clone = client;
        // The request runs as a task of its own because this body also plays the server: awaiting
        // it directly would suspend the body before it could read the frame and answer it.
        auto answer = wemb_runtime::spawn(fx.ex, clone.request(search("ann")));
        auto frame = co_await conn->read();
        CO_ASSERT(frame && frame->has_search());
        EXPECT_EQ(frame->search().query(), "ann");
        EXPECT_NE(frame->id(), 0u);
        v1ServerFrame response;
        // The response has to repeat the id of the request, which is how the client finds the
        // caller that waits for it.
        response.mutable_response()->set_id(frame->id());
        response.mutable_response()->mutable_search()->add_users()->set_id(5);
        conn->send(response);
        // Three layers are unwrapped in turn: the task ran to its end, the request got a response,
        // and the response carries a result. A response with nothing but an id passes the first
        // two and has no result.
        auto joined = co_await answer.join();
        CO_ASSERT(joined.has_value());
        Outcome &result = *joined;
        CO_ASSERT(result.has_value());
        CO_ASSERT(result->has_value());
        EXPECT_EQ((*result)->search().users(0).id(), 5);

        auto ready_event = co_await events.recv();
        CO_ASSERT(ready_event.has_value() && std::holds_alternative<event::Ready>(*ready_event));
        // The event and the status must describe the same session, since both stem from the one
        // ready frame.
        EXPECT_EQ(std::get<event::Ready>(*ready_event).session, *s.session);
        auto pushed = co_await events.recv();
        CO_ASSERT(pushed.has_value());
        CO_ASSERT(std::holds_alternative<event::Typing>(*pushed));
        EXPECT_EQ(std::get<event::Typing>(*pushed).record.conversation_id(), 7);

        conn->send(typing_frame(8));
        // The late subscriber may have caught the ready event and the first push; it ends with the second.
        std::int64_t last = -1;
        // Three receives are enough in the worst case: the ready event, push 7 and push 8. If the
        // subscription came after push 7, the first receive already gives 8 and the loop ends.
        for (int i = 0; i < 3 && last != 8; ++i) {
            auto next = co_await late.recv();
            CO_ASSERT(next.has_value());
            if (auto *t = std::get_if<event::Typing>(&*next))
                last = t->record.conversation_id();
        }
        EXPECT_EQ(last, 8);
    });
}

TEST(ChatClient, ASubscriberCreatedAfterAPushDoesNotGetIt) {
    run([](Fixture &fx) -> asio::awaitable<void> {
        auto server = std::make_shared<ScriptedServer>();
        auto client = fx.spawn(server);
        auto first = client.events();
        client.start();
        auto conn = co_await accept_ready(*server, bare_ready_frame());
        CO_ASSERT(conn);
        auto ready_event = co_await first.recv();
        CO_ASSERT(ready_event.has_value() && std::holds_alternative<event::Ready>(*ready_event));
        conn->send(typing_frame(1));
        // Receiving the push here proves that it has been emitted before the second subscription
        // is made. Without this step push 1 could still be on its way, and the second subscriber
        // would rightly get it.
        auto emitted = co_await first.recv();
        CO_ASSERT(emitted.has_value() && std::holds_alternative<event::Typing>(*emitted));
        EXPECT_EQ(std::get<event::Typing>(*emitted).record.conversation_id(), 1);
        auto second = client.events();
        conn->send(typing_frame(2));
        auto got = co_await second.recv();
        CO_ASSERT(got.has_value() && std::holds_alternative<event::Typing>(*got));
        EXPECT_EQ(std::get<event::Typing>(*got).record.conversation_id(), 2);
    });
}

TEST(ChatClient, NoAckKeepsTheLink) {
    run([](Fixture &fx) -> asio::awaitable<void> {
        auto server = std::make_shared<ScriptedServer>();
        auto client = fx.spawn(server);
        client.start();
        auto conn = co_await accept_ready(*server, bare_ready_frame());
        CO_ASSERT(conn);
        co_await until(client.status, in_state(State::Connected));
        // Kept for the comparison at the end: a client that had dropped the link and connected
        // again would be Connected too, but with a higher number.
        std::uint64_t socket = client.status.get().socket;

        auto r = co_await client.request_within(search("x"), 30ms);
        CO_ASSERT(!(r.has_value()));
        EXPECT_TRUE(r.error().is<error::RequestError::NoAck>());
        // The request that ran out of time had still been sent. Its frame is taken off the link
        // first, or the read after the next request would return this one.
        auto unanswered = co_await conn->read();
        CO_ASSERT(unanswered);
        v1ServerFrame late;
        late.mutable_response()->set_id(unanswered->id());
        conn->send(late); // too late: dropped

        auto again = wemb_runtime::spawn(fx.ex, client.request(search("y")));
        auto frame = co_await conn->read();
        CO_ASSERT(frame && frame->has_search()); // the same link carries the next request
        v1ServerFrame ok;
        ok.mutable_response()->set_id(frame->id());
        conn->send(ok);
        auto second = co_await again.join();
        CO_ASSERT(second.has_value() && second->has_value());
        // The response names only the id, so the request counts as answered but has no result.
        EXPECT_FALSE((*second)->has_value());
        EXPECT_EQ(client.status.get().state, State::Connected);
        EXPECT_EQ(client.status.get().socket, socket);
    });
}

TEST(ChatClient, AnInactiveAppSaysSoRightAfterReady) {
    run([](Fixture &fx) -> asio::awaitable<void> {
        auto server = std::make_shared<ScriptedServer>();
        auto client = fx.spawn(server);
        // Set before there is any link, so the client has to remember it and report it once the
        // server is ready.
        client.set_app_active(false);
        client.start();
        auto ready = bare_ready_frame({"app_state"});
        auto conn = co_await accept_ready(*server, ready);
        CO_ASSERT(conn);
        auto frame = co_await conn->read();
        CO_ASSERT(frame && frame->has_app_state());
        EXPECT_FALSE(frame->app_state().active());
        // A change while the link is up travels as a frame of its own, without a reconnect.
        client.set_app_active(true);
        frame = co_await conn->read();
        CO_ASSERT(frame && frame->has_app_state());
        EXPECT_TRUE(frame->app_state().active());
    });
}

TEST(ChatClient, RefusedTicketsStopForGood) {
    struct Case {
        std::uint16_t status;
        std::string text;
        std::string shown;
    };
    // The first case has a text from the server, which is shown unchanged; the second has none, so
    // the client's own wording for it appears. Each case gets a fresh runtime, server and client.
    for (const Case &c : {Case{401, "Войдите снова.", "Войдите снова."}, Case{404, "", "Чат недоступен."}}) {
        run([&](Fixture &fx) -> asio::awaitable<void> {
            auto server = std::make_shared<ScriptedServer>();
            server->refuse_tickets(c.status, c.text);
            auto client = fx.spawn(server);
            client.start();
            // Stopped is also the default state of a Status, with an empty message. Testing the
            // state alone could match before the ticket was even asked for, so the message has to
            // be there as well.
            Status s = co_await until(client.status, [](const Status &s) {
                return !s.message.empty() && s.state == State::Stopped;
            });
            EXPECT_EQ(s.state, State::Stopped) << c.status;
            EXPECT_EQ(s.message, c.shown);
            co_await wemb_runtime::testing::co_quiet_for(60ms); // several back-off periods
            EXPECT_EQ(server->tickets(), 1) << "no retry after " << c.status;
            client.start();
            auto conn = co_await accept_ready(*server, bare_ready_frame());
            EXPECT_TRUE(conn) << "a new start tries again";
        });
    }
}

TEST(ChatClient, ServerCloseWith401StopsForGood) {
    run([](Fixture &fx) -> asio::awaitable<void> {
        auto server = std::make_shared<ScriptedServer>();
        auto client = fx.spawn(server);
        client.start();
        auto conn = co_await accept_ready(*server, bare_ready_frame());
        CO_ASSERT(conn);
        co_await until(client.status, in_state(State::Connected));
        v1ServerFrame closed;
        // The link was already up here, so the refusal arrives as a frame on it and not as an
        // answer to a ticket request.
        closed.mutable_closed()->set_code(401);
        conn->send(closed);
        Status s = co_await until(client.status, in_state(State::Stopped));
        EXPECT_EQ(s.message, "Доступ к чату закрыт. Переподключитесь или войдите снова.");
        EXPECT_TRUE(co_await conn->closed_by_client()) << "the link is released";
        // With back-off capped at 20 ms, a client that meant to retry would have opened a link
        // well within 80 ms.
        EXPECT_FALSE(co_await server->accept(80ms)) << "no further attempt";
    });
}

TEST(ChatClient, AFailedResumptionFallsBackToAFreshTicketAtOnce) {
    run([](Fixture &fx) -> asio::awaitable<void> {
        auto server = std::make_shared<ScriptedServer>();
        auto client = fx.spawn(server);
        client.start();
        // The token in this ready frame is what the client presents on its next link.
        auto first = co_await accept_ready(*server, bare_ready_frame({}, "R-1"));
        CO_ASSERT(first);
        co_await until(client.status, in_state(State::Connected));
        first->close("going away", 1001);

        // Accepted and read by hand, because accept_ready() would answer ready, and this attempt
        // has to be refused.
        auto resumed = co_await server->accept();
        CO_ASSERT(resumed);
        auto identify = co_await resumed->read();
        CO_ASSERT(identify && identify->has_identify());
        EXPECT_EQ(identify->identify().resume(), "R-1");
        EXPECT_FALSE(identify->identify().has_ticket());
        EXPECT_EQ(server->tickets(), 1) << "a resumption asks for no ticket";

        v1ServerFrame refused;
        // The same code 401 stops a client for good on a ready link, as the test before this one
        // shows. During a resumption it only spends the token, and the client goes on with a
        // ticket.
        refused.mutable_closed()->set_code(401);
        resumed->send(refused);
        std::string identified;
        auto fresh = co_await accept_ready(*server, bare_ready_frame(), &identified);
        CO_ASSERT(fresh);
        // The second ticket shows that the client asked for a new one and used neither the old
        // ticket nor the refused token.
        EXPECT_EQ(identified, "ticket:ticket-2");
        Status s = co_await until(client.status, in_state(State::Connected));
        EXPECT_EQ(s.state, State::Connected);
    });
}

TEST(ChatClient, ALaggingSubscriberLearnsHowManyItMissed) {
    run([](Fixture &fx) -> asio::awaitable<void> {
        auto server = std::make_shared<ScriptedServer>();
        auto client = fx.spawn(server);
        auto slow = client.events(); // gets the ready event and 1030 pushes
        client.start();
        auto conn = co_await accept_ready(*server, bare_ready_frame());
        CO_ASSERT(conn);
        co_await until(client.status, in_state(State::Connected));
        // This request is a barrier. Its answer is sent behind the pushes on the same link, so
        // once it arrives they have all gone through the client, and the count of missed events no
        // longer depends on timing.
        auto answer = wemb_runtime::spawn(fx.ex, client.request(search("barrier")));
        auto frame = co_await conn->read();
        CO_ASSERT(frame);
        for (int i = 0; i < 1030; ++i)
            conn->send(typing_frame(i));
        v1ServerFrame response;
        response.mutable_response()->set_id(frame->id());
        conn->send(response);
        auto answered = co_await answer.join(); // every push before it was emitted
        CO_ASSERT(answered.has_value() && answered->has_value());

        auto first = co_await slow.recv();
        CO_ASSERT(!(first.has_value()));
        CO_ASSERT(std::holds_alternative<wemb_runtime::Lagged>(first.error()));
        // One ready event and 1030 pushes make 1031 events. The subscriber's queue keeps the
        // latest 1024, so 7 are lost: the ready event and pushes 0 to 5.
        EXPECT_EQ(std::get<wemb_runtime::Lagged>(first.error()).count, 7u);
        // After the report, reading goes on with the oldest event still kept, which is push 6.
        auto next = co_await slow.recv();
        CO_ASSERT(next.has_value() && std::holds_alternative<event::Typing>(*next));
        EXPECT_EQ(std::get<event::Typing>(*next).record.conversation_id(), 6);
    });
}

TEST(ChatClient, ARouteChangeRestartsTheLink) {
    run([](Fixture &fx) -> asio::awaitable<void> {
        auto server = std::make_shared<ScriptedServer>();
        auto client = fx.spawn(server);
        client.start();
        auto first = co_await accept_ready(*server, bare_ready_frame());
        CO_ASSERT(first);
        co_await until(client.status, in_state(State::Connected));
        // The publication goes straight to the watch and leaves the state of the process-wide
        // route alone. Since it names the default way, other tests in this process find the route
        // as it was.
        route::shared().changes.publish(route::Way::Direct); // the same way still wakes the client
        EXPECT_TRUE(co_await first->closed_by_client());
        auto second = co_await accept_ready(*server, bare_ready_frame());
        EXPECT_TRUE(second);
    });
}

// A server's answer of a hundred thousand calls to a request that caps them at fifty: the client keeps
// the first fifty and counts the rest, and never builds the rest as records, not even for a moment.
TEST(ChatClient, ACappedAnswerKeepsItsFirstAndCountsTheRestWithoutBuildingThem) {
    constexpr int kCalls = 100'000;
    constexpr std::size_t kKept = 50;
    // Made before the heap is watched: what the server holds is not the client's.
    v1ServerFrame answer;
    auto *active = answer.mutable_response()->mutable_call_active();
    // The ids count up from 0, so the calls kept must run from "call-0" to "call-49"; any other
    // choice of fifty shows in the checks of the first and the last.
    for (int i = 0; i < kCalls; ++i) {
        auto *call = active->add_calls();
        call->set_id("call-" + std::to_string(i));
        call->set_conversation_id(std::to_string(1000 + i));
        call->set_kind("group");
        call->set_state("active");
        call->set_created_by("42");
        call->set_started_at(1'700'000'000);
    }
    run([&](Fixture &fx) -> asio::awaitable<void> {
        auto server = std::make_shared<ScriptedServer>();
        auto client = fx.spawn(server);
        client.start();
        auto conn = co_await accept_ready(*server, bare_ready_frame());
        CO_ASSERT(conn);
        co_await until(client.status, in_state(State::Connected));

        // Taken only after the client is connected, so that the cost of setting up the link is not
        // counted as growth.
        const std::size_t before = wemb_runtime::testing::heap_in_use();
        std::atomic<bool> watching{true};
        // Starts at the baseline and never falls, so the unsigned subtraction below cannot wrap
        // around.
        std::atomic<std::size_t> most{before};
        // A thread samples the heap throughout, because a reading taken afterwards would miss
        // records that were built and freed again on the way.
        std::thread watch([&] {
            while (watching) {
                // The load and the store are separate steps, which loses nothing because this
                // thread is the sole writer.
                most = std::max(most.load(), wemb_runtime::testing::heap_in_use());
                std::this_thread::sleep_for(100us);
            }
        });
        wire::Op op;
        op.mutable_call_active();
        auto pending = wemb_runtime::spawn(
            fx.ex, client.request_capped(std::move(op),
                                         {wemb_proto::cap_of<wemb_proto::v1::CallActiveResult>(
                                             wemb_proto::v1::CallActiveResult::kCallsFieldNumber, kKept)}));
        auto asked = co_await conn->read();
        CO_ASSERT(asked && asked->has_call_active());
        answer.mutable_response()->set_id(asked->id());
        // Measured after the id is set, since the id is part of the frame that is sent.
        const std::size_t bytes = answer.ByteSizeLong();
        conn->send(answer);
        auto joined = co_await pending.join();
        watching = false;
        // Joined before `most` is read, so that the peak is final.
        watch.join();
        CO_ASSERT(joined && joined->outcome && *joined->outcome);
        const auto &calls = (*joined->outcome)->call_active().calls();
        EXPECT_EQ(std::size_t(calls.size()), kKept);
        CO_ASSERT(std::size_t(calls.size()) >= kKept);
        EXPECT_EQ(calls[0].id(), "call-0");
        EXPECT_EQ(calls[kKept - 1].id(), "call-49");
        // One entry for the one cap given. It is the number of calls in the server's answer,
        // 100000, not the 50 that were kept.
        EXPECT_EQ(joined->held, std::vector<std::size_t>{std::size_t(kCalls)});
        // The frame's bytes are the one copy of its size: a hundred thousand records decoded would take
        // several times as much.
        const double grown = double(most.load() - before), wire = double(bytes);
        // The margin is 4 MiB on top of the frame itself: for a frame of 5 MiB, growth has to stay
        // below 9 MiB.
        EXPECT_LT(grown, wire + 4.0 * (1 << 20))
            << grown / (1 << 20) << " MiB at the peak for a frame of " << wire / (1 << 20) << " MiB";
    });
}

TEST(ChatClient, DroppingEveryHandleTearsTheLinkDown) {
    run([](Fixture &fx) -> asio::awaitable<void> {
        auto server = std::make_shared<ScriptedServer>();
        // Held in optionals so that each handle can be destroyed at a chosen point while the test
        // goes on.
        auto client = std::make_optional(fx.spawn(server));
        auto clone = std::make_optional(*client);
        client->start();
        auto conn = co_await accept_ready(*server, bare_ready_frame());
        CO_ASSERT(conn);
        co_await until(client->status, in_state(State::Connected));
        // Taken while a handle still exists, because afterwards there is nothing left to ask.
        // Neither this nor the reader below counts as a handle, or the connection would never end.
        auto ended = client->ended();
        auto reader = client->status;
        client.reset();
        EXPECT_EQ(reader.get().state, State::Connected) << "one clone still holds it";
        clone.reset();
        EXPECT_TRUE(co_await conn->closed_by_client());

        auto done = co_await wemb_runtime::with_timeout(std::move(ended), 5s);
        EXPECT_TRUE(done.has_value()) << "ended() completes";
        // The last status stays readable after the actor is gone and still says Connected. Whoever
        // holds just a reader learns of the end from changed(), not from the state.
        EXPECT_EQ(reader.get().state, State::Connected) << "the end publishes nothing";
    });
}

} // namespace
} // namespace wemb_net::client
