/*
 * Drives call sessions as state machines without a network: an input goes in through handle(), and
 * the effects the session queues come out through take_effects() or are carried out by a simulated
 * bus that links two parties. The larger tests build a Call, which holds one bus and both
 * sessions, bring it to a wanted state and then tamper with publishes, fire a timer or send one
 * more input. The smaller ones feed a lone session by hand and compare its queued effects as text,
 * in order. Taking the effects empties the queue, so each comparison covers just what happened
 * since the last one. Key exchange runs through published attributes: a commitment first, then the
 * key, then a sealed box for the other side.
 */
#include "calls/session.hpp"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "calls/tests/bus.hpp"

namespace wemb::calls::testing {
namespace {

using ::testing::ElementsAre;
namespace attributes = wemb_calls::attributes;

// Builds server news about the call "c-1", the same id that the incoming sessions here are given.
// The end reason is set only when one is passed, so news without a reason leaves that field of the
// message untouched.
input::News news(std::string event, std::string state, std::optional<std::string> reason = std::nullopt) {
    input::News out{std::move(event), {}};
    out.call.set_id("c-1");
    out.call.set_kind("direct");
    out.call.set_state(std::move(state));
    if (reason) {
        out.call.set_end_reason(*reason);
    }
    return out;
}

// Searches everything recorded for the party since the start, not only the latest step, so one key
// installed at any moment is found. get_if gives null for the other kinds of effect, hence the
// null check before the identity is read.
bool has_frame_key_for(const Party &party, std::string_view identity) {
    return std::any_of(party.effects.begin(), party.effects.end(), [&](const Effect &e) {
        const auto *key = std::get_if<effect::FrameKey>(&e);
        return key != nullptr && key->identity == identity;
    });
}

// User 1 calls user 2 over the simulated room: the caller starts, the callee rings and accepts.
struct Call {
    // Members are initialised in the order they are declared: the bus and both sessions have to
    // exist before a and b, which are references obtained by registering those sessions with the
    // bus. Moving a or b further up would use a session before it is built.
    Bus bus;
    Session caller{CallPhase::Calling, std::nullopt, "2", false};
    // incoming() returns the session together with its first effects. Only the session is kept
    // here, so answer() has to hand the Ring schedule to the bus itself.
    Session callee = Session::incoming("c-1", "1", false).first;
    Party &a = bus.add_session("1:a", caller);
    Party &b = bus.add_session("2:b", callee);

    void dial() { bus.carry(a, {effect::Start{}, effect::Schedule{Timer::Ring, 60}}); }
    // The callee's Ring timer is armed before Accept, because accepting is what cancels it. The
    // caller hears of the acceptance from the news sent last.
    void answer() {
        bus.carry(b, {effect::Schedule{Timer::Ring, 60}});
        bus.send(b, input::Accept{});
        bus.send(a, news("accepted", "active"));
    }
    void connect() {
        dial();
        answer();
    }
};

// A failed ASSERT returns from this helper only; the test that called it goes on with its next
// statement.
void expect_secured(Call &call) {
    EXPECT_EQ(call.caller.phase(), CallPhase::Active);
    EXPECT_EQ(call.callee.phase(), CallPhase::Active);
    EXPECT_TRUE(call.caller.secure());
    EXPECT_TRUE(call.callee.secure());
    // The size is asserted before the two sides are compared, since two empty lists would also be
    // equal.
    ASSERT_EQ(call.caller.emoji().size(), 4u);
    EXPECT_EQ(call.caller.emoji(), call.callee.emoji());
    // Each side holds the other's sending key in the slot it is sent in.
    for (auto [from, to] : {std::pair{&call.a, &call.b}, std::pair{&call.b, &call.a}}) {
        ASSERT_TRUE(from->sending);
        // Installed keys are looked up by sender identity and key index together, so the right key
        // under a wrong index fails as well. For the caller at index 0 the slot is ("1:a", 0).
        const auto slot = std::pair{from->identity, from->sending->first};
        ASSERT_TRUE(to->installed.contains(slot));
        EXPECT_TRUE(to->installed.at(slot) == from->sending->second);
    }
    // Only the Ring and Connect timers ran and they are over.
    for (const auto timer : {Timer::Ring, Timer::Connect, Timer::PeerWait, Timer::Secure, Timer::Rejoin}) {
        EXPECT_FALSE(call.a.timers.armed(timer));
        EXPECT_FALSE(call.b.timers.armed(timer));
    }
}

TEST(Session, TwoSidesSecureTheCallWithEqualEmoji) {
    Call call;
    call.connect();
    expect_secured(call);
    // The own commitment went out before the own key.
    const auto &first = std::get<effect::Publish>(
        *std::find_if(call.a.effects.begin(), call.a.effects.end(),
                      [](const Effect &e) { return std::holds_alternative<effect::Publish>(e); }));
    // The description names each attribute of the publish, so a key sent along with the commitment
    // would show up here and fail the comparison.
    EXPECT_EQ(describe(first), "Publish(e2ee.c)");
    EXPECT_EQ(call.a.hangups + call.b.hangups + call.b.declines, 0);
}

TEST(Session, BothCallingIntoOneCallSecureIt) {
    // Glare: each side called the other, and the server made one call of the two.
    Bus bus;
    Session a_session{CallPhase::Calling, std::nullopt, "2", false};
    Session b_session{CallPhase::Calling, std::nullopt, "1", false};
    Party &a = bus.add_session("1:a", a_session);
    Party &b = bus.add_session("2:b", b_session);
    bus.carry(a, {effect::Start{}, effect::Schedule{Timer::Ring, 60}});
    // No Accept and no "accepted" news follows: the second Start alone has to take both sides from
    // Calling to Active and stop both Ring timers.
    bus.carry(b, {effect::Start{}, effect::Schedule{Timer::Ring, 60}});
    EXPECT_EQ(a_session.phase(), CallPhase::Active);
    EXPECT_EQ(b_session.phase(), CallPhase::Active);
    EXPECT_EQ(a_session.emoji(), b_session.emoji());
    EXPECT_FALSE(a.timers.armed(Timer::Ring));
    EXPECT_FALSE(b.timers.armed(Timer::Ring));
}

TEST(Session, GlareTheServerRefusesEndsTheSecondCall) {
    struct Case {
        const char *name;
        Input answer;
        CallEnd end;
        // Text is expected only where the answer brought some: the text of a Failed input comes
        // back unchanged, while a busy end is told by the CallEnd value alone.
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"start refused", input::Failed{"Собеседник уже звонит вам"}, CallEnd::Failed,
         "Собеседник уже звонит вам"},
        {"ended as busy", news("ended", "ended", "busy"), CallEnd::Busy, std::nullopt},
    };
    for (const auto &c : cases) {
        Session second{CallPhase::Calling, std::nullopt, "1", false};
        // The session does not know its call id at this point, yet news that names "c-1" still
        // ends it.
        second.handle(c.answer);
        EXPECT_EQ(second.end(), c.end) << c.name;
        EXPECT_EQ(second.reason(), c.reason) << c.name;
        // Without a call id there is nothing to hang up.
        EXPECT_THAT(describe(second.take_effects()),
                    ElementsAre("Cancel(Ring)", "Cancel(Connect)", "Cancel(PeerWait)", "Cancel(Secure)",
                                "Cancel(Rejoin)", "Disconnect"))
            << c.name;
    }
}

// Rewrites one attribute of the callee's publishes on their way.
void rewrite(Call &call, std::string name, std::function<std::string(std::string)> change) {
    // The hook runs long after this function has returned, so name and change are copied into it.
    // The call is held by reference, which works because the hook is stored in that call's own
    // bus. Setting the hook replaces an earlier one, so a call has one rewrite at a time.
    call.bus.tamper = [&call, name, change](const Party &from, Attributes &attributes) {
        if (&from != &call.b) {
            return;
        }
        const auto found = attributes.find(name);
        // An empty value stands for an attribute that was withdrawn and is passed on as it is. The
        // change functions rely on this: substr(1) throws on an empty string, and so does value()
        // on a box that cannot be decoded.
        if (found != attributes.end() && !found->second.empty()) {
            found->second = change(found->second);
        }
    };
}

// Flips the lowest bit of one sealed byte, so 0x41 would become 0x40, and encodes the box again
// with the same index. Form and length stay valid, which leaves only the opening of the box to
// notice the change.
std::string flip_sealed_byte(std::string box) {
    auto [index, sealed] = attributes::decode_box(box).value();
    sealed[30] ^= 1;
    return attributes::encode_box(index, sealed);
}

TEST(Session, EveryFailedCheckEndsTheCallUnsecured) {
    // Created for the same call and identity as the callee, so the key is well formed and differs
    // from the expected one in nothing but its value. The cases capture it by reference, so it has
    // to outlive the loop below.
    const auto stranger = wemb_calls::CallKeys::create("c-1", "2:b").value();
    const std::array<std::uint8_t, 32> zero{};
    // The attribute in which the callee publishes its box for the caller; the rewrites act on the
    // callee's publishes only.
    const std::string box = attributes::box_name("1:a");
    struct Case {
        const char *name;
        std::function<void(Call &)> tamper;
    };
    const Case cases[] = {
        {"a key other than the committed one",
         [&](Call &c) {
             rewrite(c, "e2ee.k",
                     [&](std::string) { return wemb_base::base64::encode(stranger.public_key()); });
         }},
        {"a key that is not base64",
         [](Call &c) { rewrite(c, "e2ee.k", [](std::string k) { return k + "!"; }); }},
        {"a key without a commitment",
         [](Call &c) {
             // Drops the commitment from each publish of the callee, so its key arrives with
             // nothing to be checked against.
             c.bus.tamper = [&c](const Party &from, Attributes &a) {
                 if (&from == &c.b) {
                     a.erase("e2ee.c");
                 }
             };
         }},
        {"a commitment that changes",
         [](Call &c) {
             // n lives inside the hook and counts the callee's publishes only, because && skips
             // the increment for the other party. The first passes with the true commitment (n is
             // 1); from the second on (n is 2) another one is put in, so the caller sees it
             // change.
             c.bus.tamper = [&c, n = 0](const Party &from, Attributes &a) mutable {
                 if (&from == &c.b && ++n > 1) {
                     a["e2ee.c"] = wemb_calls::commitment(std::array<std::uint8_t, 1>{7});
                 }
             };
         }},
        {"a committed key of low order",
         [&](Call &c) {
             c.bus.tamper = [&c, &zero](const Party &from, Attributes &a) {
                 if (&from == &c.b) {
                     // Commitment and key are replaced together so that they still match each
                     // other. The comparison of the two therefore passes, and the refusal has to
                     // come from the key itself.
                     a["e2ee.c"] = wemb_calls::commitment(zero);
                     // The key is replaced only in publishes that already carry one; adding it to
                     // the first would send the key together with its commitment and test a
                     // different order.
                     if (a.contains("e2ee.k")) {
                         a["e2ee.k"] = wemb_base::base64::encode(zero);
                     }
                 }
             };
         }},
        {"a changed box", [&](Call &c) { rewrite(c, box, flip_sealed_byte); }},
        {"a box at another slot",
         [&](Call &c) { rewrite(c, box, [](std::string v) { return "1" + v.substr(1); }); }},
        {"a box of another text", [&](Call &c) { rewrite(c, box, [](std::string v) { return v + "x"; }); }},
    };
    for (const auto &c : cases) {
        Call call;
        // The hook has to be set before connect(), as the first publish already goes through it. A
        // new Call for each case also gives each hook and session a fresh start.
        c.tamper(call);
        call.connect();
        EXPECT_EQ(call.caller.end(), CallEnd::Failed) << c.name;
        EXPECT_EQ(call.caller.reason(), std::string(not_secured)) << c.name;
        EXPECT_FALSE(call.caller.secure()) << c.name;
        // Never a frame key from the callee, and the server hears the end.
        EXPECT_FALSE(has_frame_key_for(call.a, "2:b")) << c.name;
        // Exactly one: a check that fails must tell the server, and the end must not be reported
        // twice.
        EXPECT_EQ(call.a.hangups, 1) << c.name;
        EXPECT_FALSE(call.a.connected) << c.name;
    }
}

TEST(Session, OnlyThePeerUserMayJoin) {
    struct Case {
        std::string identity;
        bool accepted;
    };
    // The identity must be the user id itself or the id followed by a colon. "22:x" shows why
    // comparing the first characters is not enough: it starts with "2" but belongs to user 22.
    // "1:y" is the session's own user under another identity.
    const Case cases[] = {{"2", true}, {"2:x", true}, {"1:y", false}, {"22:x", false}, {"", false}};
    for (const auto &c : cases) {
        Session session{CallPhase::Calling, "c-1", "2", false};
        session.handle(input::Joined{"1:a"});
        session.handle(input::Connected{});
        session.handle(input::PeerJoined{{}, "1:a"}); // the own identity is not a peer
        EXPECT_FALSE(session.peer()) << c.identity;
        session.handle(input::PeerJoined{{}, c.identity});
        EXPECT_EQ(session.live(), c.accepted) << c.identity;
        EXPECT_EQ(session.phase(), c.accepted ? CallPhase::Connecting : CallPhase::Ended) << c.identity;
        if (c.accepted) {
            // A second identity, even of the same user, is not.
            session.handle(input::PeerJoined{{}, c.identity + "-2"});
            EXPECT_EQ(session.reason(), std::string(not_secured));
        }
    }
}

TEST(Session, TimersEndTheCallAsTheyMean) {
    struct Case {
        const char *name;
        std::function<void(Call &)> setup;
        Timer timer;
        CallEnd end;
        int hangups;
    };
    // Empties every publish of the callee. The caller then has a peer in the room but gets no
    // commitment, key or box from it, which leaves the Secure timer running.
    const auto silent_callee = [](Call &c) {
        c.bus.tamper = [&c](const Party &from, Attributes &a) {
            if (&from == &c.b) {
                a.clear();
            }
        };
        c.connect();
    };
    const Case cases[] = {
        {"nobody answers", [](Call &c) { c.dial(); }, Timer::Ring, CallEnd::NoAnswer, 1},
        {"accepted but nobody comes",
         [](Call &c) {
             c.dial();
             c.bus.send(c.a, news("accepted", "active"));
         },
         Timer::PeerWait, CallEnd::Failed, 1},
        {"the peer never secures", silent_callee, Timer::Secure, CallEnd::Failed, 1},
        {"the peer does not come back",
         [](Call &c) {
             c.connect();
             // The caller stays live after the peer hangs up and waits for its return. When the
             // wait runs out the call counts as Finished, not Failed, since it had been connected.
             c.bus.send(c.b, input::Hangup{});
         },
         Timer::Rejoin, CallEnd::Finished, 1},
    };
    for (const auto &c : cases) {
        Call call;
        c.setup(call);
        ASSERT_TRUE(call.caller.live()) << c.name;
        // Asserted, so that a timer the setup did not arm stops the test here instead of letting
        // the end below be judged without an expiry.
        ASSERT_TRUE(call.bus.fire(call.a, c.timer)) << c.name;
        EXPECT_EQ(call.caller.end(), c.end) << c.name;
        // An end by timer carries no text, unlike a failed key check, which gives not_secured.
        EXPECT_EQ(call.caller.reason(), std::nullopt) << c.name;
        EXPECT_EQ(call.a.hangups, c.hangups) << c.name;
    }

    // Connect and Ring on their own.
    Session session{CallPhase::Calling, std::nullopt, "2", false};
    session.handle(input::Started{"c-9"});
    // Taking the effects here also empties the queue, so that the front of the next list belongs
    // to the timer's expiry.
    EXPECT_THAT(describe(session.take_effects()), ElementsAre("Join", "Schedule(Connect,25)"));
    session.handle(input::Timer{Timer::Connect});
    EXPECT_EQ(session.end(), CallEnd::Failed);
    // Started gave this session a call id, so there is a call to hang up, and that comes before
    // the other effects of the end.
    EXPECT_EQ(describe(session.take_effects()).front(), "Hangup");
    auto [ringing, effects] = Session::incoming("c-2", "1", false);
    EXPECT_THAT(describe(effects), ElementsAre("Schedule(Ring,60)"));
    ringing.handle(input::Timer{Timer::Ring});
    EXPECT_EQ(ringing.end(), CallEnd::NoAnswer);
}

TEST(Session, AStaleTimerIsDropped) {
    Timers timers;
    const auto first = timers.schedule(Timer::Ring);
    const auto second = timers.schedule(Timer::Ring);
    // Scheduling a timer again makes its earlier token stale. Refusing the stale token must leave
    // the newer schedule in place, which the later expiry with second confirms; a token that has
    // expired once is used up.
    EXPECT_FALSE(timers.expire(Timer::Ring, first));
    const auto other = timers.schedule(Timer::Secure);
    timers.cancel(Timer::Secure);
    EXPECT_FALSE(timers.expire(Timer::Secure, other));
    EXPECT_TRUE(timers.expire(Timer::Ring, second));
    EXPECT_FALSE(timers.expire(Timer::Ring, second));

    // The Connect timer of a call whose connection came up: its late expiry never reaches the call.
    Session session{CallPhase::Calling, std::nullopt, "2", false};
    Timers owner;
    std::optional<std::uint64_t> connect;
    // Plays the part of a session's owner: feeds one input, then carries out the queued effects
    // that matter here. Only the Connect schedule is armed and its token kept, while cancels are
    // passed on for every timer.
    const auto run = [&](Input input) {
        session.handle(std::move(input));
        for (const auto &e : session.take_effects()) {
            if (const auto *s = std::get_if<effect::Schedule>(&e); s && s->timer == Timer::Connect) {
                connect = owner.schedule(s->timer);
            } else if (const auto *c = std::get_if<effect::Cancel>(&e)) {
                owner.cancel(c->timer);
            }
        }
    };
    run(input::Started{"c-1"});
    run(input::Joined{"1:a"});
    run(input::Connected{});
    // Without a token the next line would read an empty optional, and the test would show nothing
    // about a late expiry.
    ASSERT_TRUE(connect);
    EXPECT_FALSE(owner.expire(Timer::Connect, *connect));
    EXPECT_TRUE(session.live());
}

TEST(Session, AnsweringAndNews) {
    auto [session, effects] = Session::incoming("c-1", "1", true);
    session.handle(input::Accept{});
    EXPECT_THAT(describe(session.take_effects()),
                ElementsAre("Cancel(Ring)", "Join", "Schedule(Connect,25)"));
    EXPECT_EQ(session.phase(), CallPhase::Connecting);
    // The own sending key is installed before the connection, and the commitment waits for it.
    session.handle(input::Joined{"2:b"});
    EXPECT_THAT(describe(session.take_effects()), ElementsAre("FrameKey(2:b,0)", "Connect(1,1)"));
    session.handle(input::Connected{});
    EXPECT_THAT(describe(session.take_effects()), ElementsAre("Cancel(Connect)", "Publish(e2ee.c)"));

    Session outgoing{CallPhase::Calling, std::nullopt, "2", false};
    outgoing.handle(input::Joined{"1:a"});
    EXPECT_TRUE(outgoing.take_effects().empty()); // no call id yet

    struct Case {
        CallPhase phase;
        input::News news;
        std::optional<CallEnd> end;
        bool declines;
    };
    // Either the event or the state is enough to end the call: "updated" with state "ended" ends
    // it, and so does "ended" with state "active". An unknown reason counts as Finished.
    // "accepted" while this session still rings means that the call was taken somewhere else.
    const Case cases[] = {
        {CallPhase::Connecting, news("ended", "ended", "busy"), CallEnd::Busy, false},
        {CallPhase::Connecting, news("updated", "ended", "missed"), CallEnd::NoAnswer, false},
        {CallPhase::Connecting, news("ended", "active", "declined"), CallEnd::Declined, false},
        {CallPhase::Connecting, news("ended", "ended", "failed"), CallEnd::Failed, false},
        {CallPhase::Connecting, news("ended", "ended", "hangup"), CallEnd::Finished, false},
        {CallPhase::Connecting, news("ended", "ended", "something new"), CallEnd::Finished, false},
        {CallPhase::Ringing, news("accepted", "active"), CallEnd::Elsewhere, false},
        {CallPhase::Connecting, news("updated", "active"), std::nullopt, false},
        {CallPhase::Calling, news("updated", "ringing"), std::nullopt, false},
    };
    for (const auto &c : cases) {
        Session s{c.phase, "c-1", "2", false};
        s.handle(c.news);
        EXPECT_EQ(s.end(), c.end) << c.news.call.DebugString();
        const auto queued = describe(s.take_effects());
        // The server already knows about an end that it announced, so neither a decline nor a
        // hangup may be sent back.
        EXPECT_EQ(std::count(queued.begin(), queued.end(), "Decline"), 0);
        EXPECT_EQ(std::count(queued.begin(), queued.end(), "Hangup"), 0);
    }

    Session declining{CallPhase::Ringing, "c-1", "2", false};
    // The same Hangup input means declining while the call still rings, so the server gets a
    // Decline and the end is Declined, not Finished.
    declining.handle(input::Hangup{});
    EXPECT_EQ(declining.end(), CallEnd::Declined);
    EXPECT_EQ(describe(declining.take_effects()).front(), "Decline");
    declining.handle(input::Hangup{}); // an ended call queues nothing
    EXPECT_TRUE(declining.take_effects().empty());
}

TEST(Session, PeerThatLeavesAndReturns) {
    Call call;
    call.connect();
    ASSERT_EQ(call.caller.phase(), CallPhase::Active);
    // The recorded effects only grow, so their number at this point marks where the effects of the
    // peer's leaving begin. It works as an offset into the described list because that has one
    // text for each effect.
    const auto seen = call.a.effects.size();
    // The bus carries out a bare Disconnect and the callee's session gets no Hangup, so it keeps
    // its keys and can come back with them.
    call.bus.carry(call.b, {effect::Disconnect{}});
    EXPECT_EQ(call.caller.phase(), CallPhase::Reconnecting);
    EXPECT_FALSE(call.caller.secure());
    const auto left = describe(call.a.effects);
    EXPECT_THAT(std::vector(left.begin() + static_cast<std::ptrdiff_t>(seen), left.end()),
                ElementsAre("Cancel(Secure)", "Schedule(Rejoin,40)"));

    // Back with the same keys: the box is opened again and the call is secure once more.
    call.bus.carry(call.b, {effect::Connect{true, false}});
    EXPECT_EQ(call.caller.phase(), CallPhase::Active);
    EXPECT_FALSE(call.a.timers.armed(Timer::Rejoin));
    // Its box was sealed for it anew.
    EXPECT_GT(call.a.attributes.at("e2ee.b.2:b").size(), 60u);

    // Back with other keys: the call ends with the rejoin text.
    call.bus.carry(call.b, {effect::Disconnect{}});
    // A new session for the same call has keys of its own. It joins as user 2, so it passes the
    // identity rule and is stopped by its keys; new_keys instead of not_secured tells this end
    // from a failed first exchange.
    Session other = Session::incoming("c-1", "1", false).first;
    Bus &bus = call.bus;
    Party &b2 = bus.add_session("2:b2", other);
    bus.send(b2, input::Accept{});
    EXPECT_EQ(call.caller.end(), CallEnd::Failed);
    EXPECT_EQ(call.caller.reason(), std::string(new_keys));
}

TEST(Session, ABoxSeenIsNotOpenedAgain) {
    Call call;
    call.connect();
    const auto count = [&] {
        return std::count_if(call.a.effects.begin(), call.a.effects.end(), [](const Effect &e) {
            const auto *key = std::get_if<effect::FrameKey>(&e);
            return key && key->identity == "2:b";
        });
    };
    EXPECT_EQ(count(), 1);
    // Delivers the same attributes a second time. Opening the box again would install the key once
    // more and raise the count to 2.
    call.bus.send(call.a, input::PeerAttributes{call.b.attributes, "2:b"});
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(call.caller.phase(), CallPhase::Active);
}

TEST(Session, HostileInputsInAnActiveCall) {
    const auto box_for_a = [](std::string value) {
        return [value](Call &c) {
            // Starts from what the callee really published and changes only the box, so the
            // commitment and the key still match and cannot be the cause of the end.
            auto attributes = c.b.attributes;
            attributes["e2ee.b.1:a"] = value;
            return Input{input::PeerAttributes{attributes, "2:b"}};
        };
    };
    struct Case {
        const char *name;
        std::function<Input(Call &)> input;
        // True means that the input is ignored and the call stays Active; this holds for
        // identities other than the peer, for missing attributes and for a different key after one
        // is known. A malformed box, a changed commitment or a second identity ends the call.
        bool stays;
    };
    // 1,048,576 characters, a multiple of four and all from the base64 alphabet, so the encoding
    // itself gives no ground for refusal.
    const std::string huge(1 << 20, 'A');
    // Each box breaks one rule at a time: "99:" carries 60 bytes and is wrong only in its slot,
    // while "0:" with 59 bytes is wrong only in its length. 4294967296 is 2^32, which would turn
    // into slot 0 if the index were cut to 32 bits.
    const Case cases[] = {
        {"a stranger's box",
         [](Call &c) {
             return Input{input::PeerAttributes{c.b.attributes, "3:x"}};
         },
         true},
        {"a stranger's tracks",
         [](Call &) {
             return Input{input::PeerTracks{true, true, "3:x"}};
         },
         true},
        {"a stranger leaving", [](Call &) { return Input{input::PeerLeft{"3:x"}}; }, true},
        {"no attributes",
         [](Call &) {
             return Input{input::PeerAttributes{{}, "2:b"}};
         },
         true},
        {"another key once one is known",
         [](Call &c) {
             auto attributes = c.b.attributes;
             attributes["e2ee.k"] = "AAAA";
             return Input{input::PeerAttributes{attributes, "2:b"}};
         },
         true},
        {"a slot out of range", box_for_a("99:" + wemb_base::base64::encode(std::vector<std::uint8_t>(60))),
         false},
        {"an index above 32 bits", box_for_a("4294967296:AAAA"), false},
        {"a negative index", box_for_a("-1:AAAA"), false},
        {"a short box", box_for_a("0:" + wemb_base::base64::encode(std::vector<std::uint8_t>(59))), false},
        {"a megabyte box", box_for_a("0:" + huge), false},
        {"another commitment",
         [](Call &c) {
             auto attributes = c.b.attributes;
             attributes["e2ee.c"] = wemb_calls::commitment(std::vector<std::uint8_t>{1});
             return Input{input::PeerAttributes{attributes, "2:b"}};
         },
         false},
        {"a second identity of the peer",
         [](Call &) {
             return Input{input::PeerJoined{{}, "2:c"}};
         },
         false},
    };
    for (const auto &c : cases) {
        Call call;
        call.connect();
        ASSERT_EQ(call.caller.phase(), CallPhase::Active);
        // The input is built only now, after connect(), because several cases copy the attributes
        // that the callee has published by this point.
        call.bus.send(call.a, c.input(call));
        if (c.stays) {
            EXPECT_EQ(call.caller.phase(), CallPhase::Active) << c.name;
        } else {
            EXPECT_EQ(call.caller.end(), CallEnd::Failed) << c.name;
            EXPECT_EQ(call.caller.reason(), std::string(not_secured)) << c.name;
        }
    }
}

TEST(Session, AnAttributeRemovedIsPublishedEmptyFromThenOn) {
    Published own;
    own.attributes()["e2ee.c"] = "c";
    own.attributes()["e2ee.b.2:b"] = "0:x";
    EXPECT_EQ(describe(Effect{own.publish()}), "Publish(e2ee.b.2:b,e2ee.c)");
    // Erasing a name that was published before does not drop it from later publishes: it is sent
    // with an empty value, shown as "=", and stays in the list when other attributes are added.
    own.attributes().erase("e2ee.b.2:b");
    EXPECT_EQ(describe(Effect{own.publish()}), "Publish(e2ee.b.2:b=,e2ee.c)");
    own.attributes()["e2ee.k"] = "k";
    EXPECT_EQ(describe(Effect{own.publish()}), "Publish(e2ee.b.2:b=,e2ee.c,e2ee.k)");
}

TEST(Session, Switches) {
    Session session{CallPhase::Connecting, "c-1", "2", false};
    session.handle(input::ToggleMicrophone{});
    session.handle(input::ToggleCamera{});
    session.handle(input::Timer{Timer::Rotate});
    session.handle(input::Timer{Timer::ApplyKey});
    session.handle(input::Deafen{true});
    // The list is complete, so the two timers and Deafen queue nothing in this phase. The values
    // show the state after each switch: the microphone was on and goes off, the camera was off and
    // comes on.
    EXPECT_THAT(describe(session.take_effects()), ElementsAre("Microphone(0)", "Camera(1)"));
    EXPECT_TRUE(session.video());
    EXPECT_TRUE(session.live());
}

} // namespace
} // namespace wemb::calls::testing
