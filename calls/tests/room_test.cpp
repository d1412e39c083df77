#include "calls/room.hpp"

#include <algorithm>
#include <deque>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "calls/tests/bus.hpp"

namespace wemb::calls::testing {
namespace {

using room::Room;
using room::RoomPhase;
using ::testing::ElementsAre;
namespace attributes = wemb_calls::attributes;

constexpr std::string_view join = "join-7";

// Voice rooms of several users over one simulated media room.
struct Voice {
    Bus bus{std::string(join)};
    std::deque<Room> rooms;

    Party &enter(std::string identity) {
        auto [room, effects] = Room::entering(5, true);
        rooms.push_back(std::move(room));
        Party &party = bus.add_room(std::move(identity), rooms.back());
        bus.carry(party, std::move(effects));
        return party;
    }
    Room &room_of(std::size_t i) { return rooms[i]; }
};

// A party's public key as it published it.
wemb_calls::Bytes voice_key(const Party &party) {
    const auto bytes = wemb_base::base64::decode(party.attributes.at("e2ee.k")).value();
    return wemb_calls::Bytes(bytes.begin(), bytes.end());
}

// What a party's effects were since `from`.
std::vector<std::string> since(const Party &party, std::size_t from) {
    const auto all = describe(party.effects);
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

// Every room secure, with equal emoji, each holding every other's sending key in its slot.
void expect_secured(const std::vector<std::pair<Party *, Room *>> &present) {
    for (const auto &[party, room] : present) {
        SCOPED_TRACE(party->identity);
        EXPECT_EQ(room->phase(), RoomPhase::Connected);
        EXPECT_TRUE(room->secure());
        EXPECT_EQ(room->members().size(), present.size() - 1);
        ASSERT_EQ(room->emoji().size(), 4u);
        EXPECT_EQ(room->emoji(), present.front().second->emoji());
        ASSERT_TRUE(party->sending);
        for (const auto &[other, other_room] : present) {
            if (other == party) {
                continue;
            }
            const auto slot = std::pair{party->identity, party->sending->first};
            ASSERT_TRUE(other->installed.contains(slot)) << other->identity;
            EXPECT_TRUE(other->installed.at(slot) == party->sending->second) << other->identity;
        }
    }
}

bool holds_key_of(const Party &party, std::string_view identity) {
    return std::any_of(party.installed.begin(), party.installed.end(),
                       [&](const auto &entry) { return entry.first.first == identity; });
}

TEST(Room, EnteringAndLeaving) {
    auto [room, effects] = Room::entering(5, false);
    EXPECT_THAT(describe(effects), ElementsAre("Start"));
    EXPECT_THAT(describe(room.step(input::Started{"j"})), ElementsAre("Join", "Schedule(Connect,25)"));
    EXPECT_THAT(describe(room.step(input::Joined{"1:a"})), ElementsAre("FrameKey(1:a,0)", "Connect(0,0)"));
    EXPECT_TRUE(room.secure());
    EXPECT_TRUE(room.emoji().empty());

    struct Case {
        const char *name;
        Input input;
        std::optional<std::string> reason;
    };
    input::News ended{"ended", {}};
    const Case cases[] = {
        {"the connect timer", input::Timer{Timer::Connect}, std::string(session::not_connected)},
        {"the connection lost", input::Lost{}, std::string(session::connection_lost)},
        {"a request failed", input::Failed{"Нет доступа"}, "Нет доступа"},
        {"the call ended", ended, std::nullopt},
        {"the user leaves", input::Hangup{}, std::nullopt},
    };
    for (const auto &c : cases) {
        auto [r, first] = Room::entering(5, true);
        r.step(input::Started{"j"});
        r.step(input::Joined{"1:a"});
        EXPECT_THAT(describe(r.step(c.input)), ElementsAre("Leave", "Cancel(Connect)", "Cancel(Rotate)",
                                                           "Cancel(ApplyKey)", "Disconnect"))
            << c.name;
        EXPECT_EQ(r.phase(), RoomPhase::Left) << c.name;
        EXPECT_EQ(r.reason(), c.reason) << c.name;
        // Nothing reaches a room that is left.
        EXPECT_TRUE(r.step(input::PeerJoined{{}, "2:b"}).empty()) << c.name;
        EXPECT_TRUE(r.step(input::Hangup{}).empty()) << c.name;
        EXPECT_TRUE(r.members().empty()) << c.name;
    }
}

TEST(Room, ThreeRoomsStaySecureThroughJoinsLeavesAndRotations) {
    Voice voice;
    Party &a = voice.enter("1:a");
    Party &b = voice.enter("2:b");
    Party &c = voice.enter("3:c");
    voice.bus.settle();
    expect_secured({{&a, &voice.room_of(0)}, {&b, &voice.room_of(1)}, {&c, &voice.room_of(2)}});

    voice.bus.send(c, input::Hangup{});
    voice.bus.settle();
    EXPECT_EQ(voice.room_of(2).phase(), RoomPhase::Left);
    expect_secured({{&a, &voice.room_of(0)}, {&b, &voice.room_of(1)}});
    // The box for the member that left goes out empty.
    EXPECT_EQ(a.attributes.at("e2ee.b.3:c"), "");

    Party &d = voice.enter("4:d");
    voice.bus.settle();
    expect_secured({{&a, &voice.room_of(0)}, {&b, &voice.room_of(1)}, {&d, &voice.room_of(3)}});

    // Enough comings and goings for every slot to be used and the index to wrap.
    std::set<std::uint32_t> slots;
    for (int i = 0; i < 9; ++i) {
        Party &e = voice.enter("5:e");
        voice.bus.settle();
        expect_secured({{&a, &voice.room_of(0)},
                        {&b, &voice.room_of(1)},
                        {&d, &voice.room_of(3)},
                        {&e, &voice.rooms.back()}});
        voice.bus.send(e, input::Hangup{});
        voice.bus.settle();
        expect_secured({{&a, &voice.room_of(0)}, {&b, &voice.room_of(1)}, {&d, &voice.room_of(3)}});
        slots.insert(a.sending->first);
    }
    // Two rotations a round: eight of the sixteen slots, the ninth round back at the first.
    EXPECT_EQ(slots.size(), 8u);
    EXPECT_TRUE(std::all_of(slots.begin(), slots.end(), [](std::uint32_t s) { return s < 16; }));
}

TEST(Room, ARotationIsInstalledAtItsOwnSlotBeforeItIsUsed) {
    Voice voice;
    Party &a = voice.enter("1:a");
    const auto before_joins = a.effects.size();
    Party &b = voice.enter("2:b");
    Party &c = voice.enter("3:c");
    // Two joins within the rotation's delay rotate once.
    const auto joins = since(a, before_joins);
    EXPECT_EQ(std::count(joins.begin(), joins.end(), "Schedule(Rotate,0.3)"), 1);
    voice.bus.settle();

    voice.bus.send(c, input::Hangup{});
    const auto old_slot = a.sending->first;
    const auto old_key = a.sending->second;
    const auto start = a.effects.size();
    ASSERT_TRUE(voice.bus.fire(a, Timer::Rotate));
    // One box for the one member, one more publish, then the switch.
    EXPECT_THAT(since(a, start),
                ElementsAre("Publish(e2ee.b.2:b,e2ee.b.3:c=,e2ee.c,e2ee.k)",
                            "Publish(e2ee.b.2:b,e2ee.b.3:c=,e2ee.c,e2ee.k)", "Schedule(ApplyKey,0.3)"));
    const auto new_slot = (old_slot + 1) % 16;
    // Until the switch the old key is sent with, and the member holds both.
    EXPECT_EQ(a.sending->first, old_slot);
    ASSERT_TRUE(b.installed.contains({"1:a", new_slot}));
    EXPECT_TRUE(b.installed.at({"1:a", old_slot}) == old_key);

    const auto switched = a.effects.size();
    ASSERT_TRUE(voice.bus.fire(a, Timer::ApplyKey));
    EXPECT_THAT(since(a, switched), ElementsAre("FrameKey(1:a," + std::to_string(new_slot) + ")"));
    EXPECT_EQ(a.sending->first, new_slot);
    EXPECT_TRUE(b.installed.at({"1:a", new_slot}) == a.sending->second);
    EXPECT_FALSE(a.sending->second == old_key);
}

TEST(Room, AMemberWithABadKeyIsMarkedAndGetsNoKey) {
    const auto stranger = wemb_calls::CallKeys::create(std::string(join), "3:c").value();
    const std::array<std::uint8_t, 32> zero{};
    struct Case {
        const char *name;
        std::function<void(Attributes &)> change;
        // Whether the second member, whose boxes are untouched, keys the hostile one.
        bool b_keys_it;
    };
    const Case cases[] = {
        {"a key other than the committed one",
         [&](Attributes &a) {
             if (a.contains("e2ee.k")) {
                 a["e2ee.k"] = wemb_base::base64::encode(stranger.public_key());
             }
         },
         false},
        {"a key without a commitment", [](Attributes &a) { a.erase("e2ee.c"); }, false},
        {"a committed key of low order",
         [&](Attributes &a) {
             a["e2ee.c"] = wemb_calls::commitment(zero);
             if (a.contains("e2ee.k")) {
                 a["e2ee.k"] = wemb_base::base64::encode(zero);
             }
         },
         false},
        {"a broken box for one member",
         [](Attributes &a) {
             if (auto found = a.find("e2ee.b.1:a"); found != a.end() && !found->second.empty()) {
                 auto [index, sealed] = attributes::decode_box(found->second).value();
                 sealed[40] ^= 4;
                 found->second = attributes::encode_box(index, sealed);
             }
         },
         true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Voice voice;
        Party &a = voice.enter("1:a");
        Party &b = voice.enter("2:b");
        voice.bus.settle();
        voice.bus.tamper = [&](const Party &from, Attributes &attributes) {
            if (from.identity == "3:c") {
                k.change(attributes);
            }
        };
        Party *c = &voice.enter("3:c");
        voice.bus.settle();

        for (auto *room : {&voice.room_of(0), &voice.room_of(1)}) {
            // The room goes on for everyone else.
            EXPECT_EQ(room->phase(), RoomPhase::Connected);
            ASSERT_EQ(room->members().size(), 2u);
            EXPECT_TRUE(room->members()[0].keyed);
        }
        const auto &hostile = voice.room_of(0).members()[1];
        EXPECT_EQ(hostile.identity, "3:c");
        EXPECT_TRUE(hostile.insecure);
        EXPECT_FALSE(hostile.keyed);
        EXPECT_FALSE(voice.room_of(0).secure());
        EXPECT_FALSE(holds_key_of(a, "3:c"));
        EXPECT_EQ(holds_key_of(b, "3:c"), k.b_keys_it);
        EXPECT_EQ(voice.room_of(1).members()[1].keyed, k.b_keys_it);
        if (!k.b_keys_it) {
            // Nothing is sealed to a key that failed.
            EXPECT_EQ(a.attributes.count("e2ee.b.3:c") ? a.attributes.at("e2ee.b.3:c") : "", "");
            EXPECT_EQ(b.attributes.count("e2ee.b.3:c") ? b.attributes.at("e2ee.b.3:c") : "", "");
            EXPECT_EQ(voice.room_of(0).emoji(), voice.room_of(1).emoji());
        }
        // Once it leaves the room is secure again.
        voice.bus.send(*c, input::Hangup{});
        voice.bus.settle();
        expect_secured({{&a, &voice.room_of(0)}, {&b, &voice.room_of(1)}});
    }
}

TEST(Room, ANewCommitmentStartsTheExchangeOver) {
    Voice voice;
    Party &a = voice.enter("1:a");
    Party &b = voice.enter("2:b");
    voice.bus.settle();
    const auto other = wemb_calls::CallKeys::create(std::string(join), "2:b").value();
    const auto start = a.effects.size();
    voice.bus.send(a, input::PeerAttributes{{{"e2ee.c", other.commitment()}}, "2:b"});
    const auto steps = since(a, start);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "Schedule(Rotate,0.3)"), 1);
    ASSERT_TRUE(voice.bus.fire(a, Timer::Rotate));
    // Its box is gone from the next publish, sent empty.
    EXPECT_EQ(a.attributes.at("e2ee.b.2:b"), "");
    EXPECT_FALSE(voice.room_of(0).members()[0].insecure);

    // Its old key is checked against the new commitment and fails; the room goes on.
    voice.bus.send(a, input::PeerAttributes{
                          {{"e2ee.c", other.commitment()}, {"e2ee.k", b.attributes.at("e2ee.k")}}, "2:b"});
    EXPECT_TRUE(voice.room_of(0).members()[0].insecure);
    EXPECT_EQ(voice.room_of(0).phase(), RoomPhase::Connected);
    EXPECT_EQ(a.attributes.at("e2ee.b.2:b"), "");

    // Committing anew and revealing the matching key is taken.
    const auto again = wemb_calls::CallKeys::create(std::string(join), "2:b").value();
    voice.bus.send(a, input::PeerAttributes{{{"e2ee.c", again.commitment()}}, "2:b"});
    voice.bus.send(a, input::PeerAttributes{{{"e2ee.c", again.commitment()},
                                             {"e2ee.k", wemb_base::base64::encode(again.public_key())}},
                                            "2:b"});
    EXPECT_FALSE(voice.room_of(0).members()[0].insecure);
    voice.bus.settle();
    const auto box = attributes::decode_box(a.attributes.at("e2ee.b.2:b"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(again.open(box->second, "1:a", voice_key(a), box->first));
}

TEST(Room, MemberFlagsAndDeafen) {
    Voice voice;
    Party &a = voice.enter("1:a");
    voice.enter("2:b");
    voice.bus.settle();
    struct Case {
        std::optional<std::string> value;
        bool set;
    };
    const Case cases[] = {{"1", true}, {"0", false}, {"01", false}, {"yes", false}, {"", false}, {{}, false}};
    for (const auto &c : cases) {
        Attributes attributes;
        if (c.value) {
            attributes["muted"] = *c.value;
            attributes["deafened"] = *c.value;
        }
        voice.bus.send(a, input::PeerAttributes{attributes, "2:b"});
        EXPECT_EQ(voice.room_of(0).members()[0].muted, c.set) << c.value.value_or("absent");
        EXPECT_EQ(voice.room_of(0).members()[0].deafened, c.set) << c.value.value_or("absent");
    }
    voice.bus.send(a, input::PeerTracks{true, true, "2:b"});
    EXPECT_TRUE(voice.room_of(0).members()[0].camera);

    auto start = a.effects.size();
    voice.bus.send(a, input::Deafen{true});
    voice.bus.send(a, input::Deafen{true});
    auto steps = since(a, start);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(a.attributes.at("deafened"), "1");
    voice.bus.send(a, input::Deafen{false});
    EXPECT_EQ(a.attributes.at("deafened"), "");
    EXPECT_TRUE(voice.room_of(0).deafened() == false);

    start = a.effects.size();
    voice.bus.send(a, input::Speaking{{"2:b"}});
    voice.bus.send(a, input::ToggleMicrophone{});
    voice.bus.send(a, input::Accept{});
    EXPECT_THAT(since(a, start), ElementsAre("Microphone(0)"));
    EXPECT_THAT(voice.room_of(0).speaking(), ElementsAre("2:b"));
}

TEST(Room, EmojiOverTheJoinStringAndTheVerifiedKeys) {
    Voice voice;
    Party &a = voice.enter("1:a");
    EXPECT_TRUE(voice.room_of(0).secure());
    EXPECT_TRUE(voice.room_of(0).emoji().empty());
    Party &b = voice.enter("2:b");
    voice.bus.settle();
    const auto four = wemb_calls::emoji(wemb_calls::bytes_of(join), {voice_key(a), voice_key(b)});
    EXPECT_EQ(voice.room_of(0).emoji(), std::vector<std::string_view>(four.begin(), four.end()));
}

TEST(Room, HostileInputs) {
    struct Case {
        const char *name;
        Input input;
    };
    const Case cases[] = {
        {"a stranger's attributes", input::PeerAttributes{{{"e2ee.c", "x"}, {"e2ee.k", "AAAA"}}, "9:z"}},
        {"a stranger's tracks", input::PeerTracks{true, true, "9:z"}},
        {"a stranger leaving", input::PeerLeft{"9:z"}},
        {"the own identity joining", input::PeerJoined{{{"e2ee.k", "!!"}}, "1:a"}},
        {"a box at a slot out of range",
         input::PeerAttributes{
             {{"e2ee.b.1:a", "16:" + wemb_base::base64::encode(std::vector<std::uint8_t>(60))}}, "2:b"}},
        {"a box with an index above 32 bits",
         input::PeerAttributes{{{"e2ee.b.1:a", "4294967296:AAAA"}}, "2:b"}},
        {"a short box", input::PeerAttributes{{{"e2ee.b.1:a", "0:AAAA"}}, "2:b"}},
        {"a key that is not base64", input::PeerAttributes{{{"e2ee.k", "%%%%"}}, "2:b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Voice voice;
        Party &a = voice.enter("1:a");
        voice.enter("2:b");
        voice.bus.settle();
        const auto installed = a.installed.size();
        voice.bus.send(a, c.input);
        voice.bus.settle();
        EXPECT_EQ(voice.room_of(0).phase(), RoomPhase::Connected);
        EXPECT_EQ(voice.room_of(0).members().size(), 1u);
        EXPECT_TRUE(voice.room_of(0).members()[0].keyed);
        EXPECT_LE(a.installed.size(), installed + 1); // at most its own next key
    }
}

} // namespace
} // namespace wemb::calls::testing
