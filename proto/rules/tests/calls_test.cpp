/*
 * Checks how call records are read, how call requests are built, which room addresses may be
 * joined and how the history is paged. Helpers build the records and the rules are plain
 * functions, so the tests share no state and can run in any order. Much of it turns on presence: a
 * count, a reason or a call that is absent is not the same as one that is zero or empty.
 */
#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/rules/calls.hpp"

namespace wemb_proto::rules::calls {
namespace {

// The count is optional because a missing one and a 0 must lead to different results. People are
// numbered from 1, whatever the count says.
v1::CallInfo voice(std::string state, std::optional<std::uint32_t> participants, int people) {
    v1::CallInfo call;
    call.set_id("c1");
    call.set_kind("voice");
    call.set_state(std::move(state));
    if (participants) {
        call.set_participants(*participants);
    }
    for (int i = 0; i < people; ++i) {
        auto *person = call.add_people();
        person->set_id(std::to_string(i + 1));
        person->set_name("p" + std::to_string(i + 1));
    }
    return call;
}

TEST(CallRecord, ChatIdsAndKinds) {
    v1::CallInfo call;
    // Ids arrive as text and must be a whole number with at most a sign in front. The twenty-digit
    // row is beyond int64 and gives nothing instead of being clamped.
    for (const auto &[text, id] :
         std::initializer_list<std::pair<std::string_view, std::optional<std::int64_t>>>{
             {"+42", 42},
             {"-7", -7},
             {"", std::nullopt},
             {"+", std::nullopt},
             {"4x", std::nullopt},
             {"12345678901234567890", std::nullopt}}) {
        call.set_conversation_id(std::string(text));
        EXPECT_EQ(call_chat(call), id) << text;
    }
    v1::CallFrame frame;
    frame.set_event("incoming");
    frame.mutable_call()->set_kind("direct");
    // For the same incoming event only the direct call rings; group and voice calls stay silent.
    EXPECT_TRUE(rings(frame));
    frame.mutable_call()->set_kind("group");
    EXPECT_FALSE(rings(frame));
    frame.mutable_call()->set_kind("voice");
    EXPECT_FALSE(rings(frame));
}

TEST(VoiceModel, CountsAndEndings) {
    // The record's own count wins over the list of people, even when it is 0 and three are listed.
    // Only a missing count falls back to the length of the list.
    EXPECT_EQ(voice_call(voice("active", std::nullopt, 3))->count, 3u);
    EXPECT_EQ(voice_call(voice("active", 7, 3))->count, 7u);
    EXPECT_EQ(voice_call(voice("active", 0, 3))->count, 0u);
    const auto two = voice_call(voice("active", std::nullopt, 2));
    ASSERT_TRUE(two);
    ASSERT_EQ(two->people.size(), 2u);
    EXPECT_EQ(two->people[0].name, "p1");
    // Either sign ends the call: the state in the record, or the event name while the state still
    // says active.
    EXPECT_FALSE(voice_call(voice("ended", std::nullopt, 2)));
    EXPECT_FALSE(voice_call(voice("active", std::nullopt, 2), "ended"));
    EXPECT_TRUE(voice_call(voice("ringing", std::nullopt, 0)));
}

TEST(PersonalCall, EndsAndConnects) {
    v1::CallInfo call;
    call.set_state("ended");
    // An ended call without a reason is a plain ending, and so is one with an unknown reason such
    // as "odd" below.
    EXPECT_EQ(end_outcome(call), EndOutcome::Plain);
    for (const auto &[reason, outcome] :
         std::initializer_list<std::pair<const char *, EndOutcome>>{{"hangup", EndOutcome::Plain},
                                                                    {"odd", EndOutcome::Plain},
                                                                    {"busy", EndOutcome::Busy},
                                                                    {"missed", EndOutcome::Missed},
                                                                    {"failed", EndOutcome::Failed},
                                                                    {"declined", EndOutcome::Declined}}) {
        call.set_end_reason(reason);
        EXPECT_EQ(end_outcome(call), outcome) << reason;
    }
    call.set_state("active");
    // The ended event is weighed before the state, otherwise this still active record would
    // connect.
    EXPECT_EQ(personal_step(call, "ended"), PersonalStep::End);
    EXPECT_EQ(personal_step(call, "updated"), PersonalStep::Connect);
    call.set_state("ringing");
    // The accepted event connects even though the record still says ringing; with any news short
    // of that, a ringing call stays as it is.
    EXPECT_EQ(personal_step(call, "accepted"), PersonalStep::Connect);
    EXPECT_EQ(personal_step(call, "updated"), PersonalStep::Nothing);
}

TEST(CallRequests, BuiltAsTheClientSendsThem) {
    // Two calls with equal arguments, to show that each start gets a fresh request id.
    const auto a = call_start(5, true);
    const auto b = call_start(5, true);
    EXPECT_TRUE(is_uuid_v4(a.client_request_id()));
    EXPECT_NE(a.client_request_id(), b.client_request_id());
    // Only the two strings are on the wire: flags that are false take no bytes, which leaves six.
    // The literal is split after \x01 because the "c" or "7" behind it would be read as a further
    // hex digit.
    EXPECT_EQ(encode(call_mute("c", "7", false, false)), std::string("\x0a\x01"
                                                                     "c"
                                                                     "\x12\x01"
                                                                     "7",
                                                                     6));
    // The user id is text too, and one that is not a number ends in an error for the user instead
    // of a request.
    EXPECT_EQ(call_kick("c", "4x").error().text, "Участник недоступен");
    EXPECT_EQ(call_kick("c", "+12")->user_id(), 12);
    EXPECT_EQ(call_move("c", "-3", 44)->conversation_id(), 44);
    EXPECT_TRUE(who_can_call_allowed("friends"));
    EXPECT_FALSE(who_can_call_allowed("Friends"));
    EXPECT_FALSE(who_can_call_allowed(""));
    // An answer without a call and one with an empty call differ. The empty one is still written,
    // as a tag and a length of zero, and counts as a call. The length 2 is spelled out because the
    // string holds a zero byte.
    EXPECT_FALSE(call_of(v1::CallResult{}));
    v1::CallResult empty_call;
    empty_call.mutable_call();
    EXPECT_EQ(encode(empty_call), std::string("\x0a\x00", 2));
    EXPECT_TRUE(call_of(empty_call));
}

// Only the address varies between tests. The two relays carry numbered names and passwords, so a
// mixed-up order would show.
v1::CallJoinResult join_answer(std::string url) {
    v1::CallJoinResult result;
    result.set_url(std::move(url));
    result.set_token("secret-token");
    result.set_identity("7");
    for (int i = 0; i < 2; ++i) {
        auto *server = result.add_ice_servers();
        server->add_urls("turn:relay" + std::to_string(i) + ".example:3478");
        server->set_username("user" + std::to_string(i));
        server->set_credential("pass" + std::to_string(i));
    }
    return result;
}

TEST(JoinCredentials, RelaysOnlyOnTheRelayRoute) {
    // Without a rewritten address the relays in the answer are left out, while the token is passed
    // on.
    const auto direct = join_credentials(join_answer("wss://room.example/rtc"), std::nullopt);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->url, "wss://room.example/rtc");
    EXPECT_TRUE(direct->relays.empty());
    EXPECT_EQ(direct->token, "secret-token");

    // A rewritten address replaces the one in the answer and brings the relays along, in their
    // order.
    const auto relayed =
        join_credentials(join_answer("wss://room.example/rtc"), "https://edge.example/room/rtc");
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->url, "https://edge.example/room/rtc");
    ASSERT_EQ(relayed->relays.size(), 2u);
    EXPECT_EQ(relayed->relays[0].username, "user0");
    EXPECT_EQ(relayed->relays[1].credential, "pass1");
}

TEST(JoinCredentials, OnlyWssOrHttpsRoomAddresses) {
    for (const std::string_view bad : {"ws://room.example/rtc", "http://room.example", "javascript:alert(1)",
                                       "file:///etc/passwd", "room.example/rtc", "", "wss://"}) {
        const auto result = join_credentials(join_answer(std::string(bad)), std::nullopt);
        EXPECT_FALSE(result) << bad;
    }
    // The scheme is compared without case, and a port and a path may follow the host.
    EXPECT_TRUE(room_url_acceptable("WSS://Room.Example:7880/x"));
    // The rewritten address must pass the same check, however good the one in the answer is.
    EXPECT_FALSE(join_credentials(join_answer("wss://ok.example"), "ws://rewritten.example"));
}

TEST(JoinCredentials, SecretsStayOutOfTheDebugText) {
    const auto text = debug_text(join_answer("wss://room.example/rtc"));
    for (const std::string_view secret : {"secret-token", "user0", "pass1"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
    // The host must still be there, as an empty text would pass the loop above.
    EXPECT_NE(text.find("room.example"), std::string::npos);
}

TEST(CallHistory, ReadingAndPaging) {
    // A call without a reason and an item without a call are separate cases. With with_call false
    // the reason given is dropped, so the last row below reads as plain incoming in spite of
    // "missed".
    auto item = [](bool outgoing, std::optional<const char *> reason, bool with_call = true) {
        v1::CallHistoryItem i;
        i.set_outgoing(outgoing);
        if (with_call) {
            auto *call = i.mutable_call();
            if (reason) {
                call->set_reason(*reason);
            }
        }
        return i;
    };
    // The direction changes what a reason means: "missed" on an outgoing call reads as cancelled,
    // while an incoming call that ended as busy counts as missed.
    const struct {
        v1::CallHistoryItem item;
        HistoryKind kind;
    } cases[] = {
        {item(true, "hangup"), HistoryKind::Outgoing},
        {item(true, std::nullopt), HistoryKind::Outgoing},
        {item(true, "missed"), HistoryKind::Cancelled},
        {item(false, "hangup"), HistoryKind::Incoming},
        {item(false, std::nullopt), HistoryKind::Incoming},
        {item(false, "declined"), HistoryKind::Declined},
        {item(false, "busy"), HistoryKind::Missed},
        {item(false, "missed", false), HistoryKind::Incoming},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(history_kind(c.item), c.kind) << c.item.ShortDebugString();
    }
    v1::CallHistoryRequest first;
    first.set_missed(true);
    EXPECT_TRUE(encode(v1::CallHistoryRequest{}).empty());
    v1::CallHistoryResult page;
    // A page without a cursor is the last one.
    EXPECT_FALSE(next_history_page(first, page));
    page.set_next_cursor("120");
    const auto next = next_history_page(first, page);
    ASSERT_TRUE(next);
    // The filter has to travel with the cursor, or the second page would mix in calls that were
    // not missed.
    EXPECT_TRUE(next->missed());
    EXPECT_EQ(history_bound(*next), 120);
    v1::CallHistoryRequest junk;
    junk.set_cursor("abc");
    // An unreadable cursor bounds nothing, since no id exceeds the largest int64, so it reads like
    // a first page.
    EXPECT_EQ(history_bound(junk), std::numeric_limits<std::int64_t>::max());
}

} // namespace
} // namespace wemb_proto::rules::calls
