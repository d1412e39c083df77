// The connection's decisions, driven in virtual time.

#include "net/machine.hpp"
#include "proto/codec.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb_net::client {
namespace {

using namespace std::chrono_literals;
using v1ClientFrame = wemb_proto::v1::ClientFrame;
using v1ServerFrame = wemb_proto::v1::ServerFrame;

constexpr const char *kNoLink = "Нет соединения. Переподключаемся…";

transport::Bytes bytes_of(const v1ServerFrame &f) {
    return wemb_proto::encode(f);
}

v1ClientFrame client_frame(const transport::Bytes &b) {
    auto f = wemb_proto::decode<v1ClientFrame>(std::string_view(b));
    EXPECT_TRUE(f.has_value());
    return f ? *f : v1ClientFrame{};
}

v1ServerFrame ready_frame(std::vector<std::string> features = {}, std::optional<std::string> resume = {}) {
    v1ServerFrame f;
    auto *r = f.mutable_ready();
    r->set_user_id(77);
    r->set_sync("full");
    for (auto &x : features)
        r->add_features(x);
    r->set_group_privacy("friends");
    r->set_message_privacy("everyone");
    r->add_media_hosts("media.example");
    r->set_presence_visible(true);
    if (resume)
        r->set_resume(*resume);
    return f;
}

v1ServerFrame response_frame(std::uint32_t id) {
    v1ServerFrame f;
    f.mutable_response()->set_id(id);
    return f;
}

v1ServerFrame closed_frame(std::optional<int> code) {
    v1ServerFrame f;
    auto *c = f.mutable_closed();
    if (code)
        c->set_code(*code);
    c->set_message("bye");
    return f;
}

v1ServerFrame reconnect_frame(std::uint32_t ms) {
    v1ServerFrame f;
    f.mutable_reconnect()->set_after_ms(ms);
    return f;
}

v1ServerFrame typing_frame() {
    v1ServerFrame f;
    f.mutable_typing()->set_conversation_id(5);
    f.mutable_typing()->set_typing(true);
    return f;
}

std::unique_ptr<wire::Op> search_op() {
    auto op = std::make_unique<wire::Op>();
    op->mutable_search()->set_query("ann");
    return op;
}

boost::urls::url chat_url() {
    return boost::urls::url("wss://chat.example/socket");
}

class MachineTest : public ::testing::Test {
protected:
    static Config short_config() {
        Config c;
        c.capabilities = {"groups", "resume"};
        return c;
    }

    Machine m{short_config()};
    Instant now = Instant{} + 1000h;
    std::vector<Effect> fx;

    void feed(Input in) { fx = m.step(std::move(in), now); }

    // Moves the clock to the machine's next wake and lets the timer fire.
    void fire() {
        auto wake = m.next_wake();
        ASSERT_TRUE(wake.has_value());
        now = std::max(now, *wake);
        feed(input::Tick{});
    }

    template <class E> std::vector<E> all() const {
        std::vector<E> v;
        for (auto &e : fx)
            if (auto *p = std::get_if<E>(&e))
                v.push_back(*p);
        return v;
    }
    template <class E> bool has() const { return !all<E>().empty(); }

    std::vector<v1ClientFrame> writes() const {
        std::vector<v1ClientFrame> v;
        for (auto &w : all<effect::Write>())
            v.push_back(client_frame(w.bytes));
        return v;
    }
    std::vector<Status> statuses() const {
        std::vector<Status> v;
        for (auto &p : all<effect::Publish>())
            v.push_back(p.status);
        return v;
    }
    Status last_status() const {
        auto s = statuses();
        EXPECT_FALSE(s.empty());
        return s.empty() ? Status{} : s.back();
    }
    std::optional<effect::Reply> reply_for(Token t) const {
        for (auto &r : all<effect::Reply>())
            if (r.token == t)
                return r;
        return std::nullopt;
    }

    void frame(const v1ServerFrame &f) { feed(input::Item{{transport::Incoming::Frame{bytes_of(f)}}}); }
    void closed_link() { feed(input::Item{{transport::Incoming::Closed{"gone", 1006}}}); }
    void ticket_ok(std::string ticket = "T-1") {
        feed(input::Ticketed{transport::Endpoint{chat_url(), std::move(ticket)}});
    }
    void opened_ok() { feed(input::Opened{{}}); }

    // Start through ready; leaves fx holding the effects of the ready frame.
    void connect(std::vector<std::string> features = {}, std::optional<std::string> resume = {}) {
        feed(input::Start{});
        ticket_ok();
        opened_ok();
        frame(ready_frame(std::move(features), std::move(resume)));
        ASSERT_EQ(m.phase(), PhaseKind::Ready);
    }

    std::uint32_t request(Token token, Duration timeout = 10s) {
        feed(input::Request{token, search_op(), timeout});
        auto w = writes();
        EXPECT_EQ(w.size(), 1u);
        return w.empty() ? 0 : w[0].id();
    }
};

TEST(Backoff, FollowsTheSeededSequence) {
    Config c;
    Backoff b(c.seed);
    // 50–500 ms, then 1, 2, 4, 8 and 15 s, each with up to 300 ms of jitter.
    const std::int64_t expected[] = {315522177,  1234241149,  2273092970,  4024326642,
                                     8029515641, 15123462916, 15059542574, 15249619927};
    for (std::uint32_t n = 0; n < std::size(expected); ++n)
        EXPECT_EQ(b.wait(n, c).count(), expected[n]) << "attempt " << n;
}

TEST(Backoff, ZeroSeedStillMoves) {
    Backoff b(0);
    EXPECT_NE(b.state(), 0u);
    double u = b.unit();
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
    EXPECT_NE(b.state(), 1u);
}

TEST_F(MachineTest, StartIdentifiesWithATicketAndPublishesTheSession) {
    feed(input::Start{});
    auto s = statuses();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].state, State::Stopped);
    EXPECT_EQ(s[0].message, "");
    EXPECT_EQ(s[1].state, State::Connecting);
    EXPECT_EQ(s[1].message, "Подключаемся…");
    EXPECT_TRUE(has<effect::FetchTicket>());
    EXPECT_EQ(m.phase(), PhaseKind::Ticketing);

    ticket_ok("secret-ticket");
    auto open = all<effect::Open>();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].url.buffer(), "wss://chat.example/socket");
    EXPECT_TRUE(statuses().empty());

    std::uint64_t before = SOCKETS.load();
    opened_ok();
    auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].id(), 0u);
    ASSERT_TRUE(w[0].has_identify());
    EXPECT_EQ(w[0].identify().ticket(), "secret-ticket");
    EXPECT_FALSE(w[0].identify().has_resume());
    EXPECT_EQ(std::vector<std::string>(w[0].identify().capabilities().begin(),
                                       w[0].identify().capabilities().end()),
              (std::vector<std::string>{"groups", "resume"}));
    EXPECT_EQ(m.phase(), PhaseKind::Identifying);

    frame(ready_frame({"app_state"}));
    ASSERT_EQ(fx.size(), 2u);
    auto *pub = std::get_if<effect::Publish>(&fx[0]);
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->status.state, State::Connected);
    EXPECT_EQ(pub->status.message, "На связи");
    EXPECT_GT(pub->status.socket, before);
    ASSERT_TRUE(pub->status.session.has_value());
    EXPECT_EQ(pub->status.session->user_id, 77);
    EXPECT_EQ(pub->status.session->group_privacy, "friends");
    EXPECT_EQ(pub->status.session->media_hosts, std::vector<std::string>{"media.example"});
    auto *ev = std::get_if<effect::Emit>(&fx[1]);
    ASSERT_NE(ev, nullptr);
    auto *ready = std::get_if<event::Ready>(&ev->event);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->session, *pub->status.session);
}

TEST_F(MachineTest, RequestWhileNotReadyFailsAtOnce) {
    feed(input::Request{1, search_op(), 10s});
    auto r = reply_for(1);
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->outcome.has_value());
    EXPECT_TRUE(r->outcome.error().is<error::RequestError::NotConnected>());
    EXPECT_FALSE(has<effect::Write>());

    feed(input::Start{});
    feed(input::Request{2, search_op(), 10s});
    EXPECT_TRUE(reply_for(2)->outcome.error().is<error::RequestError::NotConnected>());
}

TEST_F(MachineTest, ARequestsCapsCutItsOwnAnswerWhereItIsDecoded) {
    connect();
    const auto calls_answer = [](std::uint32_t id, int calls) {
        v1ServerFrame f = response_frame(id);
        auto *active = f.mutable_response()->mutable_call_active();
        for (int i = 0; i < calls; ++i)
            active->add_calls()->set_id("call-" + std::to_string(i));
        return f;
    };
    const auto op = [] {
        auto o = std::make_unique<wire::Op>();
        o->mutable_call_active();
        return o;
    };
    const wemb_proto::Cap cap = wemb_proto::cap_of<wemb_proto::v1::CallActiveResult>(
        wemb_proto::v1::CallActiveResult::kCallsFieldNumber, 3);
    feed(input::Request{1, op(), 10s, {cap}});
    const std::uint32_t capped = writes().at(0).id();
    feed(input::Request{2, op(), 10s});
    const std::uint32_t whole = writes().at(0).id();

    // The same answer to a request without caps, while the capped one waits, comes whole.
    frame(calls_answer(whole, 1000));
    auto r = reply_for(2);
    ASSERT_TRUE(r && r->outcome && *r->outcome);
    EXPECT_EQ((*r->outcome)->call_active().calls_size(), 1000);
    EXPECT_TRUE(r->held.empty());

    frame(calls_answer(capped, 1000));
    r = reply_for(1);
    ASSERT_TRUE(r && r->outcome && *r->outcome);
    ASSERT_EQ((*r->outcome)->call_active().calls_size(), 3);
    EXPECT_EQ((*r->outcome)->call_active().calls(2).id(), "call-2");
    EXPECT_EQ(r->held, std::vector<std::size_t>{1000});
}

TEST(Wire, TheResponseIdIsReadWithoutTheRest) {
    v1ServerFrame f = response_frame(7);
    f.mutable_response()->mutable_search()->add_users()->set_name(std::string(1000, 'x'));
    transport::Bytes bytes = wemb_proto::encode(f);
    EXPECT_EQ(wire::response_id(bytes), 7u);
    // A second part of the response merges into the first: its id is the one that counts.
    v1ServerFrame later = response_frame(9);
    bytes += wemb_proto::encode(later);
    EXPECT_EQ(wire::response_id(bytes), 9u);
    EXPECT_EQ(wire::response_id(wemb_proto::encode(typing_frame())), std::nullopt);
    EXPECT_EQ(wire::response_id(bytes.substr(0, bytes.size() / 2)), std::nullopt) << "a cut frame";
}

TEST_F(MachineTest, IdsWrapPastTheTopAndAnswersFindTheirCaller) {
    connect();
    m.set_last_id(4294967294u);
    EXPECT_EQ(request(10), 4294967295u);
    EXPECT_EQ(request(11), 1u);
    EXPECT_EQ(request(12), 2u);

    frame(response_frame(1));
    auto r = reply_for(11);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->outcome.has_value());
    EXPECT_FALSE(r->outcome->has_value()) << "a response without a result is a success without one";
    EXPECT_EQ(all<effect::Reply>().size(), 1u);

    v1ServerFrame answer = response_frame(4294967295u);
    answer.mutable_response()->mutable_search()->add_users()->set_id(9);
    frame(answer);
    r = reply_for(10);
    ASSERT_TRUE(r && r->outcome.has_value() && r->outcome->has_value());
    EXPECT_EQ((*r->outcome)->search().users(0).id(), 9);

    // Unknown and zero ids are dropped without effect.
    frame(response_frame(0));
    EXPECT_TRUE(fx.empty());
    frame(response_frame(77));
    EXPECT_TRUE(fx.empty());
}

TEST_F(MachineTest, ServerRefusalCarriesTheRecordAndNeverAnEmptyText) {
    connect();
    auto id = request(1);
    v1ServerFrame f = response_frame(id);
    f.mutable_response()->mutable_error()->set_code(403);
    frame(f);
    auto r = reply_for(1);
    ASSERT_TRUE(r && !r->outcome.has_value());
    ASSERT_NE(r->outcome.error().server(), nullptr);
    EXPECT_EQ(r->outcome.error().server()->code(), 403);
    EXPECT_EQ(r->outcome.error().to_string(), "Не удалось выполнить запрос.");

    id = request(2);
    f = response_frame(id);
    f.mutable_response()->mutable_error()->set_message("Нельзя.");
    frame(f);
    EXPECT_EQ(reply_for(2)->outcome.error().to_string(), "Нельзя.");
}

TEST_F(MachineTest, NoAckKeepsTheLinkAndALateAnswerIsDropped) {
    connect();
    auto id = request(1, 2s);
    auto other = request(2, 30s);
    now += 1999ms;
    feed(input::Tick{});
    EXPECT_FALSE(reply_for(1));

    fire();
    auto r = reply_for(1);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->outcome.error().is<error::RequestError::NoAck>());
    EXPECT_EQ(r->outcome.error().to_string(), "Нет подтверждения от сервера. Можно повторить отправку.");
    EXPECT_FALSE(has<effect::Drop>());
    EXPECT_TRUE(statuses().empty());
    EXPECT_EQ(m.phase(), PhaseKind::Ready);

    frame(response_frame(id));
    EXPECT_TRUE(fx.empty());
    frame(response_frame(other));
    EXPECT_TRUE(reply_for(2)->outcome.has_value());
}

TEST_F(MachineTest, ZeroTimeoutFailsAtTheNextTick) {
    connect();
    request(1, 0s);
    feed(input::Tick{});
    EXPECT_TRUE(reply_for(1)->outcome.error().is<error::RequestError::NoAck>());
    EXPECT_EQ(m.phase(), PhaseKind::Ready);
}

TEST_F(MachineTest, UnansweredPingDropsTheLinkAndInterruptsWaitingRequests) {
    connect();
    Instant ready_at = now;
    request(1, 60s);
    fire(); // the ping
    EXPECT_EQ(now, ready_at + 25s);
    auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(w[0].has_ping());

    fire(); // its deadline
    EXPECT_EQ(now, ready_at + 35s);
    EXPECT_TRUE(has<effect::Drop>());
    EXPECT_TRUE(reply_for(1)->outcome.error().is<error::RequestError::Interrupted>());
    EXPECT_EQ(last_status().state, State::Offline);
    EXPECT_EQ(last_status().message, kNoLink);
    EXPECT_EQ(m.phase(), PhaseKind::Waiting);
}

TEST_F(MachineTest, PingAnsweredWithAnErrorDropsTheLink) {
    connect();
    fire();
    auto id = writes().at(0).id();
    v1ServerFrame f = response_frame(id);
    f.mutable_response()->mutable_error()->set_code(500);
    frame(f);
    EXPECT_TRUE(has<effect::Drop>());
    EXPECT_EQ(m.phase(), PhaseKind::Waiting);
}

TEST_F(MachineTest, AnsweredPingKeepsTheLinkAndSchedulesTheNext) {
    connect();
    Instant ready_at = now;
    fire();
    frame(response_frame(writes().at(0).id()));
    EXPECT_TRUE(fx.empty());
    fire();
    EXPECT_EQ(now, ready_at + 50s);
    EXPECT_TRUE(writes().at(0).has_ping());
}

TEST_F(MachineTest, WithoutAPingAReadyLinkAtRestHasNothingDue) {
    Config c = short_config();
    c.ping_interval.reset();
    m = Machine(c);
    connect();
    EXPECT_FALSE(m.next_wake().has_value());
    // A request still has its deadline, and a network change still probes the link.
    const auto id = request(1, 5s);
    EXPECT_EQ(m.next_wake(), now + 5s);
    frame(response_frame(id));
    EXPECT_FALSE(m.next_wake().has_value());
    feed(input::NetworkChanged{});
    EXPECT_TRUE(writes().at(0).has_ping());
    EXPECT_EQ(m.next_wake(), now + c.probe_timeout);
}

TEST_F(MachineTest, BackoffGrowsOverFailedOpeningsAndReadyResetsIt) {
    feed(input::Start{});
    ticket_ok();
    Config c;
    Backoff reference(c.seed);
    for (std::uint32_t n = 0; n < 7; ++n) {
        Instant failed_at = now;
        feed(input::Opened{std::unexpected(error::NetError{"refused"})});
        EXPECT_EQ(last_status().state, State::Offline);
        EXPECT_EQ(last_status().message, kNoLink);
        EXPECT_EQ(m.next_wake(), failed_at + reference.wait(n, c)) << "attempt " << n;
        fire();
        ASSERT_TRUE(has<effect::FetchTicket>());
        ticket_ok();
    }
    opened_ok();
    frame(ready_frame());
    EXPECT_EQ(m.attempt(), 0u);
    closed_link();
    EXPECT_EQ(m.attempt(), 1u);
    EXPECT_LT(*m.next_wake() - now, 501ms);
}

TEST_F(MachineTest, OpeningThatOutlivesItsDeadlineCountsAsLost) {
    feed(input::Start{});
    Instant t = now;
    ticket_ok();
    now += 5s;
    opened_ok();
    fire();
    EXPECT_EQ(now, t + 12s) << "the open deadline covers identify and ready too";
    EXPECT_TRUE(has<effect::Drop>());
    EXPECT_EQ(m.phase(), PhaseKind::Waiting);
}

TEST_F(MachineTest, ServerReconnectDelayIsHonouredAndTheKeyResumes) {
    connect({}, "R-1");
    std::uint64_t socket = last_status().socket;
    closed_link();
    fire();
    ticket_ok();
    opened_ok();
    frame(ready_frame({}, "R-1"));
    ASSERT_EQ(m.attempt(), 0u);
    Status connected = last_status();

    frame(reconnect_frame(3000));
    Instant announced = now;
    ASSERT_EQ(statuses().size(), 1u);
    Status moved = last_status();
    EXPECT_EQ(moved.state, State::Connected);
    EXPECT_EQ(moved.session, connected.session);
    EXPECT_EQ(moved.moving, announced);

    now += 100ms;
    frame(reconnect_frame(3000));
    EXPECT_EQ(last_status().moving, announced) << "a second announcement keeps the first time";

    now += 100ms;
    closed_link();
    EXPECT_EQ(m.next_wake(), now + 3s);
    EXPECT_EQ(m.attempt(), 0u);
    EXPECT_EQ(last_status().moving, announced);

    fire();
    EXPECT_FALSE(has<effect::FetchTicket>());
    auto open = all<effect::Open>();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].url.buffer(), "wss://chat.example/socket");
    opened_ok();
    auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].identify().resume(), "R-1");
    EXPECT_FALSE(w[0].identify().has_ticket());
    EXPECT_GT(m.status().socket, socket);

    frame(ready_frame());
    EXPECT_FALSE(last_status().moving.has_value());
}

TEST_F(MachineTest, RepeatedReleasesNeitherSpinNorStall) {
    connect({}, "R-1");
    // A huge delay is capped at the longest back-off.
    frame(reconnect_frame(4000000000u));
    closed_link();
    EXPECT_EQ(m.next_wake(), now + 15s);

    // The resumption is cut before ready: the key goes and a ticket is fetched at once.
    fire();
    opened_ok();
    frame(reconnect_frame(0));
    feed(input::LinkEnded{});
    EXPECT_EQ(m.next_wake(), now);

    // Releases that reach no ready count as failures: the waits follow the back-off.
    Config c;
    Backoff reference(c.seed);
    for (std::uint32_t round = 0; round < 4; ++round) {
        fire();
        ASSERT_TRUE(has<effect::FetchTicket>());
        ticket_ok();
        opened_ok();
        frame(reconnect_frame(0));
        Instant lost_at = now;
        feed(input::LinkEnded{});
        EXPECT_EQ(*m.next_wake() - lost_at, reference.wait(round, c)) << "round " << round;
    }

    // A release after a ready is honoured as given.
    fire();
    ticket_ok();
    opened_ok();
    frame(ready_frame({}, "R-2"));
    frame(reconnect_frame(0));
    closed_link();
    EXPECT_EQ(m.next_wake(), now);
    EXPECT_EQ(m.attempt(), 0u);
}

TEST_F(MachineTest, AppStateFollowsTheFeatureAndSurvivesAReconnect) {
    connect({"app_state"});
    feed(input::SetAppActive{false});
    auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    ASSERT_TRUE(w[0].has_app_state());
    EXPECT_FALSE(w[0].app_state().active());
    EXPECT_NE(w[0].id(), 0u);

    closed_link();
    fire();
    ticket_ok();
    opened_ok();
    frame(ready_frame({"app_state"}));
    ASSERT_EQ(fx.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<effect::Publish>(fx[0]));
    ASSERT_TRUE(std::holds_alternative<effect::Write>(fx[1]));
    EXPECT_TRUE(client_frame(std::get<effect::Write>(fx[1]).bytes).has_app_state());
    EXPECT_TRUE(std::holds_alternative<effect::Emit>(fx[2]));

    // Its answer is awaited by nobody, and missing it harms nothing.
    now += 4s;
    feed(input::Tick{});
    EXPECT_TRUE(fx.empty());
    EXPECT_EQ(m.phase(), PhaseKind::Ready);
}

TEST_F(MachineTest, AppStateWithoutTheFeatureWritesNothing) {
    connect({"events"});
    feed(input::SetAppActive{false});
    EXPECT_TRUE(fx.empty());
    closed_link();
    fire();
    ticket_ok();
    opened_ok();
    frame(ready_frame({"events"}));
    EXPECT_FALSE(has<effect::Write>());
}

TEST_F(MachineTest, NetworkChangeProbesAReadyLinkAndHurriesAWaitingOne) {
    connect();
    Instant t = now;
    feed(input::NetworkChanged{});
    auto w = writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(w[0].has_ping());
    EXPECT_EQ(m.next_wake(), t + 4s);
    fire();
    EXPECT_EQ(m.phase(), PhaseKind::Waiting);
    EXPECT_EQ(m.attempt(), 1u);

    feed(input::NetworkChanged{});
    EXPECT_TRUE(has<effect::FetchTicket>());
    EXPECT_EQ(m.attempt(), 0u);
    EXPECT_EQ(last_status().state, State::Connecting);
}

TEST_F(MachineTest, ServerCloseCodesDecideBetweenRetryAndStop) {
    struct Case {
        std::optional<int> code;
        State state;
        const char *message;
    };
    const Case cases[] = {
        {401, State::Stopped, "Доступ к чату закрыт. Переподключитесь или войдите снова."},
        {403, State::Stopped, "Доступ к чату закрыт. Переподключитесь или войдите снова."},
        {400, State::Stopped, "Доступ к чату закрыт. Переподключитесь или войдите снова."},
        {402, State::Offline, "Чат временно недоступен."},
        {503, State::Offline, "Чат временно недоступен."},
        {std::nullopt, State::Offline, "Чат временно недоступен."},
    };
    for (const auto &c : cases) {
        Machine fresh{short_config()};
        m = std::move(fresh);
        connect();
        frame(closed_frame(c.code));
        EXPECT_TRUE(has<effect::Drop>());
        EXPECT_EQ(last_status().state, c.state) << c.code.value_or(-1);
        EXPECT_EQ(last_status().message, c.message);
        EXPECT_FALSE(last_status().session.has_value());
        if (c.state == State::Stopped) {
            EXPECT_EQ(m.phase(), PhaseKind::Idle);
            EXPECT_FALSE(m.next_wake().has_value()) << "no further attempt until start";
            feed(input::NetworkChanged{});
            EXPECT_TRUE(fx.empty());
            feed(input::Start{});
            EXPECT_TRUE(has<effect::FetchTicket>());
        } else {
            EXPECT_EQ(m.phase(), PhaseKind::Waiting);
        }
    }
}

TEST_F(MachineTest, TicketFailuresStopForGoodOnlyForMissingAccess) {
    struct Case {
        std::uint16_t status;
        std::string text;
        State state;
        std::string message;
    };
    const Case cases[] = {
        {401, "Войдите снова.", State::Stopped, "Войдите снова."},
        {403, "", State::Stopped, "Чат недоступен."},
        {404, "Не найдено.", State::Stopped, "Не найдено."},
        {402, "", State::Offline, "Чат недоступен."},
        {500, "", State::Offline, "Чат недоступен."},
        {502, "Некорректный ответ сервера.", State::Offline, "Некорректный ответ сервера."},
    };
    for (const auto &c : cases) {
        m = Machine{short_config()};
        feed(input::Start{});
        feed(input::Ticketed{std::unexpected(transport::TicketError{c.status, c.text})});
        EXPECT_EQ(last_status().state, c.state) << c.status;
        EXPECT_EQ(last_status().message, c.message) << c.status;
        EXPECT_EQ(m.next_wake().has_value(), c.state == State::Offline) << c.status;
    }
}

TEST_F(MachineTest, RefusedResumptionFetchesAFreshTicketAtOnce) {
    connect({}, "R-1");
    closed_link();
    fire();
    ASSERT_FALSE(has<effect::FetchTicket>());
    opened_ok();
    std::uint32_t attempt = m.attempt();
    frame(closed_frame(401)); // the server does not know the key
    EXPECT_EQ(last_status().state, State::Offline) << "a refused resumption never stops the chat";
    EXPECT_EQ(last_status().message, kNoLink);
    EXPECT_EQ(m.next_wake(), now);
    EXPECT_EQ(m.attempt(), attempt);
    feed(input::Tick{});
    EXPECT_TRUE(has<effect::FetchTicket>());
    ticket_ok("T-2");
    opened_ok();
    EXPECT_EQ(writes().at(0).identify().ticket(), "T-2");
}

TEST_F(MachineTest, PushesFlowOnlyWhileReady) {
    feed(input::Start{});
    ticket_ok();
    opened_ok();
    frame(typing_frame());
    EXPECT_TRUE(fx.empty()) << "pushes before ready are dropped";
    frame(ready_frame());
    frame(ready_frame());
    EXPECT_TRUE(fx.empty()) << "a second ready is ignored";
    frame(typing_frame());
    auto e = all<effect::Emit>();
    ASSERT_EQ(e.size(), 1u);
    auto *t = std::get_if<event::Typing>(&e[0].event);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->record.conversation_id(), 5);

    v1ServerFrame changed;
    changed.mutable_changed()->set_seq(12);
    frame(changed);
    auto emitted = all<effect::Emit>();
    ASSERT_EQ(emitted.size(), 1u);
    auto *c = std::get_if<event::Changed>(&emitted[0].event);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((*c->record).seq(), 12);
}

TEST_F(MachineTest, UnreadableOrEmptyFramesLeaveTheLinkUp) {
    connect();
    feed(input::Item{{transport::Incoming::Frame{std::string("\x0a\x05\x01", 3)}}});
    EXPECT_TRUE(fx.empty());
    feed(input::Item{{transport::Incoming::Frame{{}}}});
    EXPECT_TRUE(fx.empty());
    EXPECT_EQ(m.phase(), PhaseKind::Ready);
}

TEST_F(MachineTest, RouteChangeRestartsALiveLink) {
    feed(input::RouteChanged{});
    EXPECT_TRUE(fx.empty());
    connect();
    request(1);
    feed(input::RouteChanged{});
    EXPECT_TRUE(has<effect::Drop>());
    EXPECT_TRUE(reply_for(1)->outcome.error().is<error::RequestError::Interrupted>());
    EXPECT_EQ(last_status().state, State::Connecting);
    EXPECT_TRUE(has<effect::FetchTicket>());
    feed(input::RouteChanged{});
    EXPECT_TRUE(fx.empty()) << "a ticket request is left to finish";
}

TEST_F(MachineTest, StopAndTheEndTearDownDifferently) {
    connect();
    request(1);
    feed(input::Stop{});
    EXPECT_TRUE(has<effect::Drop>());
    EXPECT_TRUE(reply_for(1)->outcome.error().is<error::RequestError::Interrupted>());
    EXPECT_EQ(last_status().state, State::Stopped);
    EXPECT_EQ(last_status().message, "");
    EXPECT_FALSE(m.next_wake());

    connect();
    request(2);
    feed(input::Ended{});
    EXPECT_TRUE(has<effect::Drop>());
    EXPECT_TRUE(reply_for(2)->outcome.error().is<error::RequestError::Interrupted>());
    EXPECT_FALSE(has<effect::Publish>()) << "nobody is left to read a status";
}

} // namespace
} // namespace wemb_net::client
