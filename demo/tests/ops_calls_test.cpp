// Calls and voice rooms as records of the demo world, and their pushes.
#include "demo/fixtures/builders.hpp"
#include "demo/operations/outcome.hpp"
#include "demo/settings.hpp"
#include "demo/tests/util.hpp"

namespace wemb_demo::testing::ops_calls {
namespace {

using state::Id;

// Community 401 has the voice sections 417, 418, 419 (its room going from the start) and 412, and the
// members 103, 101, 102, 104, 105.
constexpr Id kLobby = 417;
constexpr Id kGame = 418;

// In a personal or group chat an empty request id counts as none: the call is then named by the
// next number of the message counter, and a second start makes another call.
v1::ClientFrame start(Id chat, std::string request_id = "", bool video = false) {
    v1::ClientFrame f;
    f.mutable_call_start()->set_conversation_id(chat);
    f.mutable_call_start()->set_client_request_id(std::move(request_id));
    f.mutable_call_start()->set_video(video);
    return f;
}

// `set` points to one of the generated `mutable_` methods, such as
// `&v1::ClientFrame::mutable_call_end`. Calling it selects that operation in the frame and gives
// its record, so one helper serves the operations whose record has a call id; a test adds further
// fields itself.
template <class Set> v1::ClientFrame by_id(Set set, std::string id) {
    v1::ClientFrame f;
    (f.*set)()->set_call_id(std::move(id));
    return f;
}

v1::ClientFrame kick(std::string call, Id user) {
    v1::ClientFrame f;
    f.mutable_call_kick()->set_call_id(std::move(call));
    f.mutable_call_kick()->set_user_id(user);
    return f;
}

// `call` is the room the person leaves, and `section` is the chat id of the one to enter, sent as
// the conversation id. An unknown `call` does not stop the person from entering the section.
v1::ClientFrame move_to(std::string call, Id user, Id section) {
    v1::ClientFrame f;
    f.mutable_call_move()->set_call_id(std::move(call));
    f.mutable_call_move()->set_user_id(user);
    f.mutable_call_move()->set_conversation_id(section);
    return f;
}

// A cursor is a message id as text, and the page holds the calls with lower ids: from `842` the
// first one is 805. Without a cursor the field stays unset and reading begins at the newest call.
v1::ClientFrame history(std::optional<std::string> cursor = {}, bool missed = false) {
    v1::ClientFrame f;
    if (cursor)
        f.mutable_call_history()->set_cursor(*cursor);
    f.mutable_call_history()->set_missed(missed);
    return f;
}

// Checks that a start is answered without a push of a message or of a call. With no response it
// returns an empty record, so the test goes on to its own checks instead of reading an empty
// optional.
v1::CallInfo started(state::State &s, v1::ClientFrame f) {
    auto o = operations::handle(s, std::move(f));
    EXPECT_TRUE(o.response && o.response->has_call_start());
    EXPECT_TRUE(o.changes.empty() && o.calls.empty());
    return o.response ? o.response->call_start().call() : v1::CallInfo{};
}

// Call records hold user ids as text, while the kick and move requests take numbers, hence the
// strings in the expected lists. The order is kept, as the tests check it too.
std::vector<std::string> people_of(const v1::CallInfo &call) {
    std::vector<std::string> ids;
    for (const auto &p : call.people())
        ids.push_back(p.id());
    return ids;
}

// Looks in community 401 alone. The reference points into `s` and shows the section's own copy of
// the room; the default instance lives as long as the program, so the fallback reference stays
// valid after a failed lookup.
const v1::SpaceSection &section(const state::State &s, Id id) {
    for (const auto &section : s.spaces.at(401).space.sections())
        if (section.id() == id)
            return section;
    ADD_FAILURE() << "no section " << id;
    return v1::SpaceSection::default_instance();
}

v1::ClientFrame active_calls() {
    v1::ClientFrame f;
    f.mutable_call_active();
    return f;
}

// A failed ASSERT leaves this helper and not the test. The pushes are checked to be empty but the
// state is not seen here, so a test compares the records or the counter itself where that matters.
void expect_error(const operations::Outcome &o, std::int32_t code, std::string_view text) {
    ASSERT_TRUE(o.response && o.response->has_error());
    EXPECT_EQ(o.response->error().code(), code);
    EXPECT_EQ(o.response->error().message(), text);
    EXPECT_TRUE(o.changes.empty() && o.calls.empty());
}

TEST(DemoCalls, PersonalCallsAreNamedByTheRequestIdOrANewNumber) {
    auto s = make_world(quiet_options());
    const Id counter = s.last_message_id;

    const auto first = started(s, start(201, "4f1c2a9e-0000-4000-8000-000000000001", true));
    EXPECT_EQ(first.id(), "demo-call-4f1c2a9e-0000-4000-8000-000000000001");
    EXPECT_EQ(first.conversation_id(), "201");
    EXPECT_EQ(first.kind(), "direct");
    EXPECT_TRUE(first.video());
    EXPECT_EQ(first.state(), "active");
    EXPECT_EQ(first.created_by(), "101");
    EXPECT_EQ(first.participants(), 1u);
    EXPECT_EQ(first.started_at(), kClock);
    EXPECT_EQ(first.callee(), "102");
    EXPECT_FALSE(first.has_end_reason() || first.has_ended_at() || first.has_space_id() || first.has_app());
    // The call is named by the request, yet a personal start still takes a number from the
    // counter. This is why the unnamed call below is `counter + 2` and not `counter + 1`.
    EXPECT_EQ(s.last_message_id, counter + 1);

    // The same request id gives the same record and spends nothing.
    const auto again = started(s, start(201, "4f1c2a9e-0000-4000-8000-000000000001"));
    // The second start leaves video off while the first asked for it. The bytes match all the
    // same, so the stored record is given back and not rebuilt from the new request.
    EXPECT_EQ(again.SerializeAsString(), first.SerializeAsString());
    EXPECT_EQ(s.last_message_id, counter + 1);

    const auto unnamed = started(s, start(202));
    EXPECT_EQ(unnamed.id(), "demo-call-" + std::to_string(counter + 2));
    EXPECT_EQ(unnamed.callee(), "103");
    const auto other = started(s, start(202));
    EXPECT_EQ(other.id(), "demo-call-" + std::to_string(counter + 3));
    EXPECT_EQ(s.last_message_id, counter + 3);
    EXPECT_EQ(s.calls.size(), 4u); // and the club's duel room, going from the start

    expect_error(operations::handle(s, start(999)), 404, "Чат недоступен.");
    // A text section is not a voice section, and not a chat of the list either.
    expect_error(operations::handle(s, start(413)), 404, "Чат недоступен.");
    EXPECT_EQ(s.last_message_id, counter + 3);
}

TEST(DemoCalls, EveryUnnamedGroupCallIsANewCall) {
    auto s = make_world(quiet_options());
    const Id counter = s.last_message_id;
    const auto first = started(s, start(206));
    const auto second = started(s, start(206));
    EXPECT_EQ(first.kind(), "group");
    EXPECT_FALSE(first.has_callee());
    EXPECT_EQ(first.id(), "demo-call-" + std::to_string(counter + 1));
    EXPECT_EQ(second.id(), "demo-call-" + std::to_string(counter + 2));
    EXPECT_EQ(s.last_message_id, counter + 2);
    // A named group call is found again by its id.
    const auto named = started(s, start(206, "group-request"));
    EXPECT_EQ(started(s, start(206, "group-request")).id(), named.id());
    // A named group call takes no number, where a named personal one does: the counter stays at
    // `counter + 2`, spent by the two unnamed calls.
    EXPECT_EQ(s.last_message_id, counter + 2);
    EXPECT_EQ(s.calls.size(), 4u); // and the club's duel room, going from the start
}

TEST(DemoCalls, AVoiceSectionStartsItsRoomAfreshAndMirrorsIt) {
    auto s = make_world(quiet_options());
    const Id counter = s.last_message_id;
    auto room = started(s, start(kLobby, "ignored", true));
    // A voice room is named by its section, so the request id `ignored` and the video flag have no
    // effect, and a later start leads to the same id.
    EXPECT_EQ(room.id(), "demo-voice-417");
    EXPECT_EQ(room.kind(), "voice");
    EXPECT_FALSE(room.video());
    EXPECT_EQ(room.space_id(), "401");
    EXPECT_EQ(room.created_by(), "101");
    // The account comes first, then the first two others in member order: of 103, 101, 102, 104,
    // 105 the account is passed over, which gives 101, 103, 102.
    EXPECT_EQ(people_of(room), (std::vector<std::string>{"101", "103", "102"}));
    EXPECT_EQ(room.people(0).name(), "Демьян");
    EXPECT_EQ(room.people(1).name(), "Grimsworth");
    EXPECT_EQ(room.people(1).mobile_account_id(), "103");
    EXPECT_EQ(room.participants(), 3u);
    EXPECT_EQ(s.last_message_id, counter);
    // The room is held twice, in `s.calls` and inside its section, and the two must match to the
    // byte. An operation that changes one has to write the other, or the section would go on
    // showing people who left.
    EXPECT_EQ(section(s, kLobby).call().SerializeAsString(), room.SerializeAsString());

    // Someone moved in is dropped by the next start; a lone member makes a room of one.
    operations::handle(s, move_to("none", 105, kLobby));
    EXPECT_EQ(people_of(s.calls.at("demo-voice-417")).size(), 4u);
    s.spaces.at(401).members = {101};
    room = started(s, start(kLobby));
    EXPECT_EQ(people_of(room), (std::vector<std::string>{"101"}));
    EXPECT_EQ(room.participants(), 1u);
    EXPECT_EQ(people_of(section(s, kLobby).call()), (std::vector<std::string>{"101"}));
}

TEST(DemoCalls, EndingKeepsTheRecordAndUnknownIdsAreAnsweredQuietly) {
    auto s = make_world(quiet_options());
    const auto call = started(s, start(201, "a"));
    const auto busy = started(s, start(202, "b"));
    const auto declined = started(s, start(203, "c"));

    auto active = operations::handle(s, active_calls());
    ASSERT_TRUE(active.response && active.response->has_call_active());
    ASSERT_EQ(active.response->call_active().calls_size(), 4);              // and the club's duel room
    EXPECT_EQ(active.response->call_active().calls(0).id(), "demo-call-a"); // ascending ids

    EXPECT_TRUE(
        operations::handle(s, by_id(&v1::ClientFrame::mutable_call_end, call.id())).response->has_call_end());
    // Busy is a flag on the decline and not an operation of its own: with it the end reason is
    // `busy`, without it, as for the third call, `declined`.
    auto decline_busy = by_id(&v1::ClientFrame::mutable_call_decline, busy.id());
    decline_busy.mutable_call_decline()->set_busy(true);
    EXPECT_TRUE(operations::handle(s, decline_busy).response->has_call_decline());
    operations::handle(s, by_id(&v1::ClientFrame::mutable_call_decline, declined.id()));

    auto got = operations::handle(s, by_id(&v1::ClientFrame::mutable_call_get, call.id()));
    ASSERT_TRUE(got.response && got.response->has_call_get());
    const auto &ended = got.response->call_get().call();
    EXPECT_EQ(ended.state(), "ended");
    EXPECT_EQ(ended.end_reason(), "hangup");
    EXPECT_EQ(ended.ended_at(), kClock);
    EXPECT_EQ(s.calls.at(busy.id()).end_reason(), "busy");
    EXPECT_EQ(s.calls.at(declined.id()).end_reason(), "declined");

    active = operations::handle(s, active_calls());
    // Ended calls keep their records, which get and join still read, but the active list goes by
    // state, so of the four just the duel room is left.
    ASSERT_EQ(active.response->call_active().calls_size(), 1);
    EXPECT_EQ(active.response->call_active().calls(0).id(), "demo-voice-419");

    // Joining an ended call still gives the placeholder room.
    auto join = operations::handle(s, by_id(&v1::ClientFrame::mutable_call_join, call.id()));
    ASSERT_TRUE(join.response && join.response->has_call_join());
    const auto &room = join.response->call_join();
    EXPECT_TRUE(room.url().starts_with("wss://"));
    EXPECT_TRUE(room.url().ends_with("/calls/demo-call-a"));
    EXPECT_EQ(room.token().size(), 11 + call.id().size());
    EXPECT_TRUE(room.token().ends_with(call.id()));
    EXPECT_EQ(room.identity(), "101");
    EXPECT_EQ(room.ice_servers_size(), 0);

    const auto before = s.calls;
    // Join and get need a record to answer with, so an unknown id is an error. End, leave and kick
    // return nothing from the record, and for them an unknown id is answered as done, with no
    // record made.
    expect_error(operations::handle(s, by_id(&v1::ClientFrame::mutable_call_join, "nope")), 404,
                 "Звонок недоступен.");
    expect_error(operations::handle(s, by_id(&v1::ClientFrame::mutable_call_get, "nope")), 404,
                 "Звонок недоступен.");
    EXPECT_TRUE(
        operations::handle(s, by_id(&v1::ClientFrame::mutable_call_end, "nope")).response->has_call_end());
    EXPECT_TRUE(operations::handle(s, by_id(&v1::ClientFrame::mutable_call_leave, "nope"))
                    .response->has_call_leave());
    auto unknown_kick = operations::handle(s, kick("nope", 102));
    EXPECT_TRUE(unknown_kick.response->has_call_kick());
    EXPECT_TRUE(unknown_kick.calls.empty());
    EXPECT_EQ(s.calls.size(), before.size());
}

// A personal call that ends leaves its record in the chat once, pushed to the readers; the call log
// reads it back. A group's call leaves none.
TEST(DemoCalls, AnEndedPersonalCallLeavesItsRecordInItsChat) {
    auto s = make_world(quiet_options());
    const auto talked = started(s, start(201, "a", true));
    const auto refused = started(s, start(202, "b"));
    const auto group = started(s, start(206, "c"));
    // The clock moves after the starts, so the answered call is 75 seconds long when it ends.
    // Moved before them, it would leave no time between start and end.
    s.clock = kClock + 75;

    struct Ending {
        v1::ClientFrame frame;
        Id chat;
        std::string reason;
        std::optional<std::uint32_t> duration;
        bool video;
    };
    auto decline = by_id(&v1::ClientFrame::mutable_call_decline, refused.id());
    decline.mutable_call_decline()->set_busy(true);
    const Ending endings[] = {
        {by_id(&v1::ClientFrame::mutable_call_end, talked.id()), 201, "hangup", 75, true},
        {decline, 202, "busy", std::nullopt, false},
    };
    for (const auto &e : endings) {
        const auto o = operations::handle(s, e.frame);
        ASSERT_EQ(o.changes.size(), 1u) << e.reason;
        EXPECT_EQ(o.changes[0].conversation_id(), e.chat);
        const auto &m = s.messages.back();
        EXPECT_EQ(m.conversation_id(), e.chat);
        EXPECT_EQ(m.sender_id(), s.me);
        ASSERT_TRUE(m.has_service() && m.service().has_call()) << e.reason;
        EXPECT_EQ(m.service().type(), "call");
        const auto &record = m.service().call();
        EXPECT_EQ(record.id(), m.conversation_id() == 201 ? talked.id() : refused.id());
        EXPECT_EQ(record.video(), e.video);
        EXPECT_EQ(record.reason(), e.reason);
        // Compared as optionals, so the refused call must have no duration at all; a duration of
        // zero would not pass.
        EXPECT_EQ(record.has_duration() ? std::optional(record.duration()) : std::nullopt, e.duration);
    }
    const auto count = s.messages.size();
    EXPECT_TRUE(
        operations::handle(s, by_id(&v1::ClientFrame::mutable_call_end, talked.id())).changes.empty());
    EXPECT_TRUE(operations::handle(s, by_id(&v1::ClientFrame::mutable_call_end, group.id())).changes.empty());
    EXPECT_EQ(s.messages.size(), count);

    const auto log = operations::handle(s, history());
    ASSERT_TRUE(log.response && log.response->has_call_history());
    // The refused call was ended second, so its record has the higher message id and comes first,
    // though both records were made at the same clock.
    EXPECT_EQ(log.response->call_history().calls(0).call().reason(), "busy");
    EXPECT_EQ(log.response->call_history().calls(1).call().duration(), 75u);
}

TEST(DemoCalls, PrivacyTakesTheThreeSettingsAndReadsWithoutOne) {
    auto s = make_world(quiet_options());
    // The operation is selected even without a value, and that frame is the read. A value that is
    // present is a write, so an empty string is refused and not taken for a read.
    auto privacy = [&](std::optional<std::string> value) {
        v1::ClientFrame f;
        f.mutable_call_privacy();
        if (value)
            f.mutable_call_privacy()->set_who_can_call(*value);
        return operations::handle(s, f);
    };
    auto read = privacy(std::nullopt);
    ASSERT_TRUE(read.response && read.response->has_call_privacy());
    EXPECT_EQ(read.response->call_privacy().who_can_call(), "everyone");
    for (const std::string value : {"nobody", "friends", "everyone"}) {
        auto set = privacy(value);
        ASSERT_TRUE(set.response && set.response->has_call_privacy());
        EXPECT_EQ(set.response->call_privacy().who_can_call(), value);
        EXPECT_EQ(s.call_privacy, value);
    }
    // `nobody` is set first because it is not the starting value: a refusal that put the setting
    // back to `everyone` would show.
    privacy("nobody");
    for (const std::string value : {"", "всем", "Everyone"}) {
        SCOPED_TRACE(value);
        expect_error(privacy(value), 400, "Выберите, кто может вам звонить.");
        EXPECT_EQ(s.call_privacy, "nobody");
    }
    EXPECT_EQ(privacy(std::nullopt).response->call_privacy().who_can_call(), "nobody");
}

TEST(DemoCalls, HistoryOfTheDemoWorldNewestFirstAndOnlyMissedOnes) {
    auto s = make_world(quiet_options());
    auto all = operations::handle(s, history());
    ASSERT_TRUE(all.response && all.response->has_call_history());
    const auto &page = all.response->call_history();
    std::vector<Id> ids;
    for (const auto &item : page.calls())
        ids.push_back(item.message_id());
    EXPECT_EQ(ids, (std::vector<Id>{900, 899, 842, 805, 742, 741}));
    EXPECT_FALSE(page.has_next_cursor());
    const auto &outgoing = page.calls(0);
    EXPECT_EQ(outgoing.conversation_id(), 201);
    EXPECT_EQ(outgoing.peer_id(), 102);
    EXPECT_EQ(outgoing.peer_name(), "Rowan Tilbury");
    EXPECT_EQ(outgoing.peer_account_id(), "102");
    EXPECT_TRUE(outgoing.outgoing());
    EXPECT_EQ(outgoing.call().reason(), "hangup");
    EXPECT_EQ(outgoing.call().duration(), 312u);
    EXPECT_EQ(outgoing.created_at(), kClock - 19800);
    EXPECT_FALSE(page.calls(1).outgoing());

    // 805 is the account's own unanswered call: not "missed" by the account.
    auto missed = operations::handle(s, history(std::nullopt, true));
    ids.clear();
    for (const auto &item : missed.response->call_history().calls())
        ids.push_back(item.message_id());
    EXPECT_EQ(ids, (std::vector<Id>{899, 742, 741}));

    // A cursor bounds the ids; one that does not read starts from the newest.
    EXPECT_EQ(operations::handle(s, history("842")).response->call_history().calls(0).message_id(), 805);
    EXPECT_EQ(operations::handle(s, history("x")).response->call_history().calls_size(), 6);
}

TEST(DemoCalls, HistoryPagesHoldThirtyCalls) {
    // A bare state stands in for the demo world, whose own calls would upset the count. The
    // history needs the account, the other person and the chat in the list.
    state::State s;
    s.me = 101;
    s.clock = kClock;
    s.people[102] = fixtures::person(102, "Rowan Tilbury", std::nullopt);
    s.conversations.push_back(fixtures::chat(201, 102, "Rowan Tilbury"));
    for (Id id = 1; id <= 31; ++id)
        fixtures::call(s, id, 201, id % 2 ? 102 : 101, kClock - 1000 + static_cast<std::uint32_t>(id), false,
                       "missed", false);
    fixtures::call(s, 40, 999, 102, kClock, false, "missed", false); // a chat that is not in the list

    // `auto` copies the record out of the Outcome, a temporary that is gone after this statement;
    // a pointer into it would dangle.
    auto first = operations::handle(s, history()).response->call_history();
    ASSERT_EQ(first.calls_size(), 30);
    EXPECT_EQ(first.calls(0).message_id(), 31);
    EXPECT_EQ(first.calls(29).message_id(), 2);
    ASSERT_TRUE(first.has_next_cursor());
    // The cursor is the last id on the page, and the next page takes the ids below it: 31 down to
    // 2, then 1. Were it inclusive, message 2 would be listed twice. Message 40 has the highest
    // id, but its chat is not in the list, so it takes no place on a page.
    EXPECT_EQ(first.next_cursor(), "2");
    auto second = operations::handle(s, history(first.next_cursor())).response->call_history();
    ASSERT_EQ(second.calls_size(), 1);
    EXPECT_EQ(second.calls(0).message_id(), 1);
    EXPECT_FALSE(second.has_next_cursor());
}

TEST(DemoCalls, KickLeaveAndMoveChangeTheRoomsAndPushThem) {
    auto s = make_world(quiet_options());
    started(s, start(kLobby)); // 101, 103, 102

    auto kicked = operations::handle(s, kick("demo-voice-417", 103));
    ASSERT_TRUE(kicked.response && kicked.response->has_call_kick());
    ASSERT_EQ(kicked.calls.size(), 1u);
    EXPECT_EQ(kicked.calls[0].event(), "updated");
    EXPECT_EQ(people_of(kicked.calls[0].call()), (std::vector<std::string>{"101", "102"}));
    EXPECT_EQ(kicked.calls[0].call().participants(), 2u);
    EXPECT_EQ(people_of(section(s, kLobby).call()), (std::vector<std::string>{"101", "102"}));

    // Into a section without a room: the room is made with the moved person alone, by them.
    auto moved = operations::handle(s, move_to("demo-voice-417", 102, kGame));
    ASSERT_TRUE(moved.response && moved.response->has_call_move());
    // The room left is pushed first and the room entered second; the indexes below rely on that
    // order.
    ASSERT_EQ(moved.calls.size(), 2u);
    EXPECT_EQ(moved.calls[0].call().id(), "demo-voice-417");
    EXPECT_EQ(people_of(moved.calls[0].call()), (std::vector<std::string>{"101"}));
    const auto &game = moved.calls[1].call();
    EXPECT_EQ(game.id(), "demo-voice-418");
    // The account asked for the move, but the new room counts as created by the person moved into
    // it.
    EXPECT_EQ(game.created_by(), "102");
    EXPECT_EQ(game.kind(), "voice");
    EXPECT_EQ(game.state(), "active");
    EXPECT_EQ(game.space_id(), "401");
    EXPECT_EQ(game.conversation_id(), "418");
    EXPECT_EQ(people_of(game), (std::vector<std::string>{"102"}));
    EXPECT_EQ(game.people(0).name(), "Rowan Tilbury");
    EXPECT_EQ(game.participants(), 1u);
    EXPECT_EQ(section(s, kGame).call().SerializeAsString(), game.SerializeAsString());

    // Someone already there is not listed twice; an unknown old call gives the target's push only.
    auto again = operations::handle(s, move_to("nope", 102, kGame));
    ASSERT_EQ(again.calls.size(), 1u);
    EXPECT_EQ(people_of(again.calls[0].call()), (std::vector<std::string>{"102"}));
    // No voice section there: the person only leaves.
    auto nowhere = operations::handle(s, move_to("demo-voice-418", 102, 413));
    // The push is for room 418, which keeps its record with nobody in it. The target 413 is a text
    // section, so there is no second room to push and none is made.
    ASSERT_EQ(nowhere.calls.size(), 1u);
    EXPECT_EQ(nowhere.calls[0].call().people_size(), 0);
    EXPECT_FALSE(s.calls.contains("demo-voice-413"));

    auto left = operations::handle(s, by_id(&v1::ClientFrame::mutable_call_leave, "demo-voice-417"));
    ASSERT_TRUE(left.response && left.response->has_call_leave());
    // Leaving takes the account out and is not pushed, unlike a kick. After the kick and the move
    // above, the account was the last one in room 417, so the room is now empty but still there.
    EXPECT_TRUE(left.calls.empty());
    EXPECT_EQ(s.calls.at("demo-voice-417").people_size(), 0);
    EXPECT_EQ(s.calls.at("demo-voice-417").participants(), 0u);
    EXPECT_EQ(section(s, kLobby).call().people_size(), 0);

    // Leaving a personal call changes nothing.
    const auto direct = started(s, start(201, "d"));
    operations::handle(s, by_id(&v1::ClientFrame::mutable_call_leave, direct.id()));
    EXPECT_EQ(s.calls.at(direct.id()).SerializeAsString(), direct.SerializeAsString());
}

TEST(DemoCalls, ModerationNeedsTheRightAndThePersonInTheRoom) {
    auto s = make_world(quiet_options());
    started(s, start(kLobby)); // 101, 103, 102; the account has no voice rights in 401
    started(s, start(424));    // 101 and the first two others of 402, the account's own community
    const auto board = people_of(s.calls.at("demo-voice-424"));
    // `board[0]` is the account itself, so a second person has to be there to be muted; without
    // this check `board[1]` could read past the end.
    ASSERT_GE(board.size(), 2u);
    auto mute = [&](std::string call, std::string identity, bool deafen = false) {
        v1::ClientFrame f;
        f.mutable_call_mute()->set_call_id(std::move(call));
        f.mutable_call_mute()->set_identity(std::move(identity));
        f.mutable_call_mute()->set_deafen(deafen);
        return operations::handle(s, f);
    };
    EXPECT_TRUE(mute("demo-voice-424", board[1]).response->has_call_mute());
    EXPECT_TRUE(mute("demo-voice-424", board[1] + ":desk", true).response->has_call_mute())
        << "an identity names its user before the colon";
    // 103 is in the room, so this refusal comes from the missing right alone. In 424 the account
    // has the right, and there 999 is refused for not being in the room.
    expect_error(mute("demo-voice-417", "103"), 403, "Нет права управлять участниками этого канала.");
    expect_error(mute("demo-voice-424", "999"), 409, "Участника нет в этом канале.");
    expect_error(mute("nope", "102"), 404, "Звонок недоступен.");

    // A person who already left cannot be taken out or moved: the room stays as it is.
    const auto before = s.calls.at("demo-voice-424").SerializeAsString();
    expect_error(operations::handle(s, kick("demo-voice-424", 999)), 409, "Участника нет в этом канале.");
    // The person has to be found in the old room before the new one is made, or a refused move
    // would leave a room 425 behind.
    expect_error(operations::handle(s, move_to("demo-voice-424", 999, 425)), 409,
                 "Участника нет в этом канале.");
    EXPECT_EQ(s.calls.at("demo-voice-424").SerializeAsString(), before);
    EXPECT_FALSE(s.calls.contains("demo-voice-425")) << "no room made for a refused move";
}

// What a moderator turns off stays off, for the person rather than one device and across leaving the
// room, until it is given back; a refused request changes nothing.
TEST(DemoCalls, AModeratorsMuteIsKeptUntilGivenBack) {
    auto s = make_world(quiet_options());
    started(s, start(424));
    const auto board = people_of(s.calls.at("demo-voice-424"));
    ASSERT_GE(board.size(), 2u);
    const Id person = std::stoll(board[1]);
    // `allow` false takes away and true gives back, while `deafen` picks the sound instead of the
    // microphone, so the two can be held and given back apart.
    auto mute = [&](std::string identity, bool allow, bool deafen) {
        v1::ClientFrame f;
        f.mutable_call_mute()->set_call_id("demo-voice-424");
        f.mutable_call_mute()->set_identity(std::move(identity));
        f.mutable_call_mute()->set_allow(allow);
        f.mutable_call_mute()->set_deafen(deafen);
        return operations::handle(s, f);
    };
    // Taking the entry with `[]` makes an empty one if there is none, so the reference can be
    // bound before the first mute, and the checks below read the live sets through it.
    const auto &held = s.silenced["demo-voice-424"];
    ASSERT_TRUE(mute(board[1], false, false).response->has_call_mute());
    ASSERT_TRUE(mute(board[1] + ":desk", false, true).response->has_call_mute());
    EXPECT_EQ(held.microphone, std::set<Id>{person});
    EXPECT_EQ(held.sound, std::set<Id>{person});
    expect_error(mute("999", false, false), 409, "Участника нет в этом канале.");
    EXPECT_EQ(held.microphone, std::set<Id>{person});

    operations::handle(s, kick("demo-voice-424", person));
    EXPECT_EQ(held.microphone, std::set<Id>{person}) << "kept while the person is away";
    // Giving back needs the person in the room, so they are moved in again first. No room is going
    // in section 425, which a move allows: the person enters 424 without leaving another room.
    operations::handle(s, move_to("demo-voice-425", person, 424));
    ASSERT_TRUE(mute(board[1], true, false).response->has_call_mute());
    EXPECT_TRUE(held.microphone.empty());
    EXPECT_EQ(held.sound, std::set<Id>{person}) << "the sound stays off until it is given back";
}

TEST(DemoCalls, AppOfACallComesFromAMessageWithAnApp) {
    auto s = make_world(quiet_options());
    const auto call = started(s, start(206, "video"));
    // A message id opens that message's app in the call, and a request without one stops the app
    // that is open.
    auto app = [&](std::string id, std::optional<Id> message) {
        v1::ClientFrame f;
        f.mutable_call_app()->set_call_id(std::move(id));
        if (message)
            f.mutable_call_app()->set_message_id(*message);
        return operations::handle(s, f);
    };
    auto opened = app(call.id(), 843);
    ASSERT_TRUE(opened.response && opened.response->has_call_app());
    const auto &a = opened.response->call_app().call().app();
    EXPECT_EQ(a.message_id(), "843");
    EXPECT_EQ(a.app_id(), settings::kAppId);
    EXPECT_EQ(a.name(), settings::kAppTitle);
    EXPECT_EQ(a.started_by(), "101");
    EXPECT_EQ(a.started_at(), kClock);
    EXPECT_TRUE(s.calls.at(call.id()).has_app());

    expect_error(app(call.id(), 901), 404, "Приложение не открывается."); // a text message
    expect_error(app(call.id(), 77777), 404, "Приложение не открывается.");
    expect_error(app("nope", 843), 404, "Звонок недоступен.");
    // The call is looked up first whether an app is opened or stopped: an unknown id gives the
    // call's error even beside message 843, which has an app.
    expect_error(app("nope", std::nullopt), 404, "Звонок недоступен.");
    EXPECT_TRUE(s.calls.at(call.id()).has_app());

    auto stopped = app(call.id(), std::nullopt);
    ASSERT_TRUE(stopped.response && stopped.response->has_call_app());
    EXPECT_FALSE(stopped.response->call_app().call().has_app());
    EXPECT_FALSE(s.calls.at(call.id()).has_app());
    // This mute names nobody, and on a group call it is answered as done, without the refusals for
    // a missing right or person that voice rooms give.
    EXPECT_TRUE(operations::handle(s, by_id(&v1::ClientFrame::mutable_call_mute, call.id()))
                    .response->has_call_mute());
}

TEST(DemoCalls, AKickOverTheLinkIsAnsweredThenPushedAsACallFrame) {
    wemb_runtime::Runtime rt("demo-test", 2);
    DemoServer server(quiet_options());
    // Names under `.invalid` never resolve, so a connect that really used this address would fail.
    auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    ASSERT_TRUE(link.has_value());
    auto begin = start(kLobby);
    // Over the link a request carries an id, which its response repeats so that the two can be
    // matched; the tests that call the handler directly leave it out.
    begin.set_id(1);
    link->sender.send(frame_bytes(begin));
    auto answer = run(rt, next_frame(*link));
    ASSERT_TRUE(answer && answer->has_response() && answer->response().has_call_start());
    EXPECT_EQ(answer->response().call_start().call().id(), "demo-voice-417");

    auto out = kick("demo-voice-417", 102);
    out.set_id(2);
    link->sender.send(frame_bytes(out));
    // Frames are read in the order they arrive, so the answer has to be the next one and the push
    // the one after it; a push sent ahead of its answer would fail here.
    auto kicked = run(rt, next_frame(*link));
    ASSERT_TRUE(kicked && kicked->has_response());
    EXPECT_EQ(kicked->response().id(), 2u);
    EXPECT_TRUE(kicked->response().has_call_kick());
    auto pushed = run(rt, next_frame(*link));
    ASSERT_TRUE(pushed && pushed->has_call());
    EXPECT_EQ(pushed->call().event(), "updated");
    EXPECT_EQ(people_of(pushed->call().call()), (std::vector<std::string>{"101", "103"}));
}

} // namespace
} // namespace wemb_demo::testing::ops_calls
