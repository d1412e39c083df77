// The demo server over its Connector and TicketSource, with real channels, tasks and timers.
#include "demo/settings.hpp"
#include "demo/tests/util.hpp"
#include "proto/envelope.hpp"
#include "runtime/tests/support.hpp"

#include <algorithm>

namespace wemb_demo::testing {
namespace {

using wemb_net::transport::Link;
using Clock = std::chrono::steady_clock;

class DemoServerTest : public ::testing::Test {
protected:
    DemoServerTest() : rt("demo-test", 2) {}

    Link open(DemoServer &server) {
        auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
        EXPECT_TRUE(link.has_value());
        return std::move(*link);
    }
    std::optional<v1::ServerFrame> frame(Link &link, std::chrono::milliseconds limit = 10s) {
        return run(rt, next_frame(link, limit));
    }
    std::optional<Incoming> item(Link &link, std::chrono::milliseconds limit = 10s) {
        return run(rt, next_item(link, limit));
    }
    // True once the link's receiver has ended (after its last item).
    bool ended(Link &link) {
        auto r = run(rt, wemb_runtime::with_timeout(link.incoming.recv(), 10s));
        return r.has_value() && !r->has_value();
    }
    std::size_t open_links(DemoServer &server) {
        return run(rt, server.with_state([](state::State &s) { return s.links.size(); }));
    }

    wemb_runtime::Runtime rt;
};

TEST_F(DemoServerTest, ReadyCarriesSortedFeaturesAndTheLinkNumberInItsResumeKey) {
    DemoServer server(quiet_options());
    auto endpoint = run(rt, server.ticket());
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_EQ(endpoint->url.path(), "/ws/chat");
    EXPECT_EQ(endpoint->url.scheme(), "wss");

    auto first = open(server);
    first.sender.send(frame_bytes(identify_ticket(endpoint->ticket)));
    auto ready = frame(first);
    ASSERT_TRUE(ready && ready->has_ready());
    const auto &r = ready->ready();
    EXPECT_EQ(r.user_id(), 101);
    EXPECT_EQ(r.sync(), "full");
    ASSERT_EQ(r.features_size(), 37);
    EXPECT_TRUE(std::is_sorted(r.features().begin(), r.features().end()));
    EXPECT_EQ(std::adjacent_find(r.features().begin(), r.features().end()), r.features().end());
    EXPECT_EQ(r.features(0), "albums");
    EXPECT_EQ(r.features(36), "voice_listened");
    EXPECT_TRUE(r.presence_visible());
    EXPECT_FALSE(r.name_hidden());
    EXPECT_EQ(r.group_privacy(), "everyone");
    EXPECT_EQ(r.message_privacy(), "everyone");
    EXPECT_EQ(r.media_hosts_size(), 0);
    EXPECT_FALSE(r.has_media_limits());
    ASSERT_TRUE(r.has_resume());
    EXPECT_TRUE(r.resume().ends_with("-1"));

    // A reconnect is link 2 and may resume with the key of link 1; identify may come again.
    auto second = open(server);
    second.sender.send(frame_bytes(identify_resume(r.resume())));
    auto again = frame(second);
    ASSERT_TRUE(again && again->has_ready());
    EXPECT_TRUE(again->ready().resume().ends_with("-2"));
    second.sender.send(frame_bytes(identify_ticket(std::string(settings::kDemoTicket))));
    auto third = frame(second);
    ASSERT_TRUE(third && third->has_ready());
    EXPECT_EQ(third->ready().resume(), again->ready().resume());
}

TEST_F(DemoServerTest, RefusedIdentifyClosesWith403) {
    const std::string prefix(settings::kResumePrefix);
    for (const auto &bad : {identify_resume(prefix.substr(0, 11)), identify_resume("xxxx-resume-1"),
                            identify_ticket("wrongtk"), identify_ticket("")}) {
        DemoServer server(quiet_options());
        auto link = open(server);
        link.sender.send(frame_bytes(bad));
        auto closed = frame(link);
        ASSERT_TRUE(closed && closed->has_closed()) << wemb_proto::debug_text(bad);
        EXPECT_EQ(closed->closed().code(), 403);
        EXPECT_EQ(closed->closed().message(), "Демонстрационная сессия недействительна.");
        EXPECT_TRUE(ended(link));
        EXPECT_EQ(open_links(server), 0u);
    }
}

TEST_F(DemoServerTest, RequestsAreAnsweredBeforeIdentifyAndRefusedOnesDoNotEndTheLink) {
    DemoServer server(quiet_options());
    auto link = open(server);
    link.sender.send(frame_bytes(ping(7)));
    auto pong = frame(link);
    ASSERT_TRUE(pong && pong->has_response());
    EXPECT_EQ(pong->response().id(), 7u);
    EXPECT_TRUE(pong->response().has_ping());

    v1::ClientFrame state_frame;
    state_frame.set_id(0);
    state_frame.mutable_app_state()->set_active(false);
    link.sender.send(frame_bytes(state_frame));
    auto answered = frame(link);
    ASSERT_TRUE(answered && answered->has_response());
    EXPECT_EQ(answered->response().id(), 0u);
    EXPECT_TRUE(answered->response().has_app_state());

    v1::ClientFrame story;
    story.set_id(9);
    story.mutable_story_send();
    link.sender.send(frame_bytes(story));
    auto refused = frame(link);
    ASSERT_TRUE(refused && refused->has_response());
    EXPECT_EQ(refused->response().id(), 9u);
    ASSERT_TRUE(refused->response().has_error());
    EXPECT_EQ(refused->response().error().code(), 400);
    EXPECT_EQ(refused->response().error().message(), "В демонстрации это пока недоступно.");

    link.sender.send(frame_bytes(ping(10)));
    auto still = frame(link);
    ASSERT_TRUE(still && still->has_response());
    EXPECT_EQ(still->response().id(), 10u);
}

TEST_F(DemoServerTest, BadBytesCloseWith1002AndAnEmptyFrameWithClosed400) {
    {
        DemoServer server(quiet_options());
        auto link = open(server);
        link.sender.send(std::string("\x0a\xff", 2)); // field 1 as a delimited field running past the end
        auto closing = item(link);
        ASSERT_TRUE(closing.has_value());
        const auto *closed = std::get_if<Incoming::Closed>(&closing->value);
        ASSERT_NE(closed, nullptr);
        EXPECT_EQ(closed->code, std::optional<std::uint16_t>(1002));
        EXPECT_EQ(closed->reason, "некорректный бинарный кадр");
        EXPECT_TRUE(ended(link));
        EXPECT_EQ(open_links(server), 0u);
    }
    {
        DemoServer server(quiet_options());
        auto link = open(server);
        v1::ClientFrame empty;
        empty.set_id(3);
        link.sender.send(frame_bytes(empty));
        auto closed = frame(link);
        ASSERT_TRUE(closed && closed->has_closed());
        EXPECT_EQ(closed->closed().code(), 400);
        EXPECT_EQ(closed->closed().message(), "Пустой кадр.");
        EXPECT_TRUE(ended(link));
    }
}

TEST_F(DemoServerTest, AnswerDelayHoldsTheResponseBack) {
    auto options = quiet_options();
    options.answer_delay = 20ms;
    DemoServer server(options);
    auto link = open(server);
    const auto sent = Clock::now();
    link.sender.send(frame_bytes(ping(1)));
    auto pong = frame(link);
    ASSERT_TRUE(pong && pong->has_response());
    EXPECT_GE(Clock::now() - sent, 20ms);
}

TEST_F(DemoServerTest, PushesReachEveryOpenLinkAndAClosedLinkIsRemoved) {
    DemoServer server(quiet_options());
    auto a = open(server);
    auto b = open(server);
    EXPECT_EQ(open_links(server), 2u);

    server.schedule(operations::Effect{operations::Effect::Read{201, 906}}, rt.executor());
    for (auto *link : {&a, &b}) {
        auto pushed = frame(*link);
        ASSERT_TRUE(pushed && pushed->has_changed());
        EXPECT_EQ(pushed->changed().event(), "read");
        EXPECT_EQ(pushed->changed().conversation_id(), 201);
        EXPECT_EQ(pushed->changed().reader_id(), 102);
        EXPECT_EQ(pushed->changed().read_id(), 906);
        EXPECT_EQ(pushed->changed().seq(), 1);
    }

    // The client of link a goes away: only its number leaves the list.
    { Link gone = std::move(a); }
    EXPECT_TRUE(wemb_runtime::testing::wait_until([&] { return open_links(server) == 1u; }));
    EXPECT_TRUE(run(rt, server.with_state([](state::State &s) { return s.links.contains(2); })));

    server.schedule(operations::Effect{operations::Effect::Read{202, 739}}, rt.executor());
    auto pushed = frame(b);
    ASSERT_TRUE(pushed && pushed->has_changed());
    EXPECT_EQ(pushed->changed().seq(), 2);
    EXPECT_EQ(pushed->changed().conversation_id(), 202);
}

TEST_F(DemoServerTest, ErrorScenarioRefusesTheTicket) {
    auto options = quiet_options();
    options.scenario = DemoScenario::Error;
    DemoServer server(options);
    auto ticket = run(rt, server.ticket());
    ASSERT_FALSE(ticket.has_value());
    EXPECT_EQ(ticket.error().status, 403);
    EXPECT_EQ(ticket.error().message, "Демонстрационный чат недоступен.");
}

TEST_F(DemoServerTest, MediaIsFoundWhateverTheCaseOfItsId) {
    DemoServer server(quiet_options());
    auto photo = run(rt, server.fetch("00000000-0000-4000-8000-000000000904"));
    ASSERT_TRUE(photo.has_value());
    EXPECT_EQ(attachment_metadata(*photo).size(), photo->bytes.size());
    EXPECT_FALSE(attachment_metadata(*photo).has_preview());

    MediaObject sent{"bytes", "image/jpeg", std::nullopt, "photo", {}, std::nullopt, 2, 3};
    run(rt, server.keep("AbCdEf-Upload", sent));
    for (const auto *id : {"abcdef-upload", "ABCDEF-UPLOAD", "AbCdEf-Upload"}) {
        auto found = run(rt, server.fetch(id));
        ASSERT_TRUE(found.has_value()) << id;
        EXPECT_EQ(found->bytes, "bytes");
    }
    EXPECT_FALSE(run(rt, server.fetch("no-such-id")).has_value());
}

// ---- scheduled events -------------------------------------------------------------------------------

class ScheduledTest : public DemoServerTest {
protected:
    DemoServer make(std::chrono::milliseconds read_delay, std::chrono::milliseconds reply_delay) {
        auto options = quiet_options();
        options.read_delay = read_delay;
        options.reply_delay = reply_delay;
        return DemoServer(options);
    }
    void schedule(DemoServer &server, operations::Effect effect) {
        server.schedule(std::move(effect), rt.executor());
    }
};

TEST_F(ScheduledTest, ScriptedAnswersComeInTurnAfterTheReplyDelay) {
    auto server = make(0ms, 40ms);
    run(rt, server.with_state([](state::State &s) {
        s.reply_rules[203] = state::ReplyRule{{"раз", "два", "три"}, 0, false};
    }));
    auto link = open(server);
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) {
        const auto start = Clock::now();
        schedule(server, {operations::Effect::Reply{203, 804}});
        auto pushed = frame(link);
        ASSERT_TRUE(pushed && pushed->has_changed());
        EXPECT_GE(Clock::now() - start, 40ms);
        const auto &c = pushed->changed();
        EXPECT_EQ(c.event(), "message");
        EXPECT_EQ(c.kind(), "message");
        EXPECT_EQ(c.message().sender_id(), 104);
        EXPECT_EQ(c.message().id(), c.message_id());
        EXPECT_EQ(c.message().id(), 1001 + i);
        EXPECT_EQ(c.pts(), 1 + i);
        texts.push_back(c.message().text());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"раз", "два", "три", "раз"}));
    // The answers count as unread and lead the chat list entry.
    auto entry = run(rt, server.with_state([](state::State &s) { return *s.find_conversation(203); }));
    EXPECT_EQ(entry.last_id(), 1004);
    EXPECT_EQ(entry.last_text(), "раз");
}

TEST_F(ScheduledTest, ReadFirstMarksTheMessageReadWithOnePush) {
    auto server = make(0ms, 0ms);
    run(rt, server.with_state([](state::State &s) {
        s.reply_rules[201] = state::ReplyRule{{"ок"}, 0, true};
        s.reply_rules[202] = state::ReplyRule{{}, 0, true};
    }));
    auto link = open(server);
    schedule(server, {operations::Effect::Reply{202, 739}}); // no texts: never answers
    schedule(server, {operations::Effect::Reply{201, 906}});
    auto pushed = frame(link);
    ASSERT_TRUE(pushed && pushed->has_changed());
    EXPECT_EQ(pushed->changed().event(), "message");
    EXPECT_EQ(pushed->changed().conversation_id(), 201);
    EXPECT_FALSE(item(link, 100ms).has_value());
    auto entry = run(rt, server.with_state([](state::State &s) { return *s.find_conversation(201); }));
    EXPECT_EQ(entry.peer_read_id(), 906);
    auto untouched = run(rt, server.with_state([](state::State &s) { return *s.find_conversation(202); }));
    EXPECT_EQ(untouched.peer_read_id(), 735);
}

TEST_F(ScheduledTest, ACommunityAnswersOnce) {
    auto server = make(0ms, 0ms);
    auto link = open(server);
    schedule(server, {operations::Effect::SpaceReply{401, 413}});
    auto first = frame(link);
    ASSERT_TRUE(first && first->has_changed());
    const auto &c = first->changed();
    EXPECT_EQ(c.event(), "space");
    EXPECT_EQ(c.conversation_id(), 413);
    EXPECT_EQ(c.space_id(), 401);
    EXPECT_TRUE(c.has_mention() && !c.mention());
    EXPECT_FALSE(c.has_message());
    EXPECT_FALSE(c.has_pts());
    const auto answer_id = c.message_id();
    auto answer =
        run(rt, server.with_state([answer_id](state::State &s) { return *s.find_message(answer_id); }));
    EXPECT_EQ(answer.text(), "Принято! Увидимся в сообществе.");
    EXPECT_EQ(answer.sender_id(), 103);

    EXPECT_FALSE(answer.has_thread_id());

    schedule(server, {operations::Effect::SpaceReply{401, 414}});
    EXPECT_FALSE(item(link, 150ms).has_value());
    schedule(server, {operations::Effect::SpaceReply{402, 421}});
    auto other = frame(link);
    ASSERT_TRUE(other && other->has_changed());
    EXPECT_EQ(other->changed().space_id(), 402);
    // The user owns that community: its answer comes from another member, never as the user's own.
    const auto mine_id = other->changed().message_id();
    auto from_member =
        run(rt, server.with_state([mine_id](state::State &s) { return *s.find_message(mine_id); }));
    EXPECT_EQ(from_member.sender_id(), 102);

    // A community of the user alone has nobody to answer.
    run(rt, server.with_state([](state::State &s) {
        auto alone = s.spaces.at(402);
        alone.members = {s.me};
        s.spaces[499] = std::move(alone);
    }));
    schedule(server, {operations::Effect::SpaceReply{499, 421}});
    EXPECT_FALSE(item(link, 150ms).has_value());
}

// Written in a thread, the answer goes into it; a thread of another chat is not the section's.
TEST_F(ScheduledTest, ACommunityAnswersAThreadInIt) {
    auto server = make(0ms, 0ms);
    auto link = open(server);
    auto answered = [&](operations::Effect::SpaceReply reply) {
        schedule(server, {reply});
        auto got = frame(link);
        EXPECT_TRUE(got && got->has_changed());
        const auto id = got ? got->changed().message_id() : 0;
        return run(rt, server.with_state([id](state::State &s) { return *s.find_message(id); }));
    };
    const auto in_thread = answered({401, 413, 951});
    EXPECT_EQ(in_thread.conversation_id(), 413);
    EXPECT_EQ(in_thread.thread_id(), 951);
    EXPECT_FALSE(answered({402, 421, 951}).has_thread_id());
}

TEST_F(ScheduledTest, ReadReportsTheReaderAndKeepsTheHigherCursor) {
    auto server = make(0ms, 0ms);
    run(rt, server.with_state([](state::State &s) { s.find_conversation(205)->set_peer_id("id-106"); }));
    auto link = open(server);
    schedule(server, {operations::Effect::Read{205, 845}});
    auto odd = frame(link);
    ASSERT_TRUE(odd && odd->has_changed());
    EXPECT_EQ(odd->changed().reader_id(), 0);

    schedule(server, {operations::Effect::Read{201, 700}}); // older than the cursor 904
    auto older = frame(link);
    ASSERT_TRUE(older && older->has_changed());
    EXPECT_EQ(older->changed().read_id(), 700);
    auto entry = run(rt, server.with_state([](state::State &s) { return *s.find_conversation(201); }));
    EXPECT_EQ(entry.peer_read_id(), 904);
}

TEST_F(ScheduledTest, EventsArriveInTheOrderOfTheirDelays) {
    auto server = make(20ms, 120ms);
    run(rt, server.with_state([](state::State &s) {
        s.reply_rules[203] = state::ReplyRule{{"позже"}, 0, false};
    }));
    auto link = open(server);
    const auto start = Clock::now();
    schedule(server, {operations::Effect::Reply{203, 804}});
    schedule(server, {operations::Effect::Read{203, 804}});
    auto first = frame(link);
    ASSERT_TRUE(first && first->has_changed());
    EXPECT_EQ(first->changed().event(), "read");
    EXPECT_GE(Clock::now() - start, 20ms);
    auto second = frame(link);
    ASSERT_TRUE(second && second->has_changed());
    EXPECT_EQ(second->changed().event(), "message");
    EXPECT_GE(Clock::now() - start, 120ms);
    EXPECT_LT(first->changed().seq(), second->changed().seq());
}

} // namespace
} // namespace wemb_demo::testing
