// The loopback room with real clients: admission by token, the relayed room state, sealed pictures
// decoded on the other side, keys that do not fit, and sound from the private PulseAudio.
#include "room/codecs.hpp"
#include "room/fake.hpp"
#include "room/loopback.hpp"
#include "room/server.hpp"
#include "room/tests/raw_member.hpp"
#include "room/tests/room_proxy.hpp"
#include "room/tests/scripted_room.hpp"
#include "room/wire.hpp"

#include "runtime/testing/pulse.hpp"
#include "runtime/tests/support.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <tuple>

namespace {

using namespace wemb_room;
using namespace std::chrono_literals;
using wemb_runtime::testing::block_on;
using wemb_runtime::testing::wait_until;

std::vector<std::uint8_t> key_of(std::uint8_t fill) {
    return std::vector<std::uint8_t>(32, fill);
}

// Every event a room reported; shared with the task that gathers them, which may outlive its member.
struct Log {
    std::mutex mutex;
    std::vector<RoomEvent> events;
};

// One member of a room: its client, keys, room and every event its room reported.
struct Member {
    std::shared_ptr<KeyProvider> keys = std::make_shared<KeyProvider>();
    std::unique_ptr<RoomClient> client = loopback_client();
    std::shared_ptr<Room> room;
    std::shared_ptr<Log> log = std::make_shared<Log>();

    template <class E> std::vector<E> all() {
        std::lock_guard lock(log->mutex);
        std::vector<E> out;
        for (auto &e : log->events)
            if (auto *x = std::get_if<E>(&e))
                out.push_back(*x);
        return out;
    }
    template <class E> bool wait_for(std::size_t count = 1) {
        return wait_until([&] { return all<E>().size() >= count; });
    }
};

// Opus packets of 10 ms of a tone each, as a microphone's track sends them.
std::vector<std::vector<std::uint8_t>> voice_packets(int count) {
    auto encoder = VoiceEncoder::create();
    std::vector<std::int16_t> tone(480);
    std::vector<std::vector<std::uint8_t>> out;
    for (int n = 0; encoder && n < count; ++n) {
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = std::int16_t(8000 * std::sin(2 * M_PI * 440 * double(n * 480 + i) / 48000));
        out.push_back(encoder->encode(tone));
    }
    return out;
}

// The frames of one track that a member said it dropped for one reason, counted.
std::uint64_t dropped(const std::vector<event::FramesDropped> &said, const std::string &sid,
                      DropReason reason) {
    std::uint64_t n = 0;
    for (const auto &e : said)
        n += e.sid == sid && e.reason == reason ? e.count : 0;
    return n;
}

struct LoopbackTest : ::testing::Test {
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
    std::thread runner{[this] { io.run(); }};
    RoomServer server;

    ~LoopbackTest() override {
        work.reset();
        io.stop();
        runner.join();
    }

    std::expected<Joined, RoomError> connect(Member &m, const std::string &url, const std::string &token) {
        RoomOptions options;
        options.key_provider = m.keys;
        auto go = [&]() -> asio::awaitable<std::optional<std::expected<Joined, RoomError>>> {
            co_return co_await m.client->connect(url, token, options);
        };
        return std::move(*block_on(io.get_executor(), go()));
    }

    // Joins and gathers the room's events from then on.
    void join(Member &m, const std::string &token, const std::string &room = "lab") {
        join_at(m, server.url(room), token);
    }
    void join_at(Member &m, const std::string &url, const std::string &token) {
        auto joined = connect(m, url, token);
        ASSERT_TRUE(joined) << joined.error().text;
        m.room = joined->room;
        asio::co_spawn(
            io,
            [](std::shared_ptr<Log> log, RoomEvents events) -> asio::awaitable<void> {
                while (auto e = co_await events.recv()) {
                    std::lock_guard lock(log->mutex);
                    log->events.push_back(std::move(*e));
                }
            }(m.log, std::move(joined->events)),
            asio::detached);
    }

    template <class T> T run(asio::awaitable<T> aw) {
        auto wrapped = [](asio::awaitable<T> a) -> asio::awaitable<std::optional<T>> {
            co_return co_await std::move(a);
        };
        return std::move(*block_on(io.get_executor(), wrapped(std::move(aw))));
    }
    void close(Member &m) { block_on(io.get_executor(), m.room->close()); }
    // Bob in the lab room holding Eve's key, and Eve as a raw member with a microphone and a camera whose
    // tracks Bob receives.
    struct Tracks {
        std::string voice, camera;
        std::shared_ptr<FrameStream> pictures;
    };
    std::optional<Tracks> bob_receives_eve(Member &bob, wemb_room::testing::RawMember &eve) {
        auto voice = eve.publish(TrackSource::Microphone, TrackKind::Audio);
        auto camera = eve.publish(TrackSource::Camera, TrackKind::Video);
        if (!voice || !camera || !bob.wait_for<event::AudioSubscribed>() ||
            !bob.wait_for<event::VideoSubscribed>())
            return std::nullopt;
        return Tracks{*voice, *camera, bob.all<event::VideoSubscribed>()[0].frames};
    }
    void unpublish(wemb_room::testing::RawMember &member, const std::string &sid, std::size_t unsubscribed,
                   Member &bob) {
        member.text(wire::Json{{"t", "unpublish"}, {"sid", sid}, {"req", 1000 + unsubscribed}}.dump());
        ASSERT_TRUE(bob.wait_for<event::TrackUnsubscribed>(unsubscribed));
    }
    // Ann and Bob let into the lab room, both holding Ann's key; Ann joins, Bob is left to the test.
    void ann_joins_with_bob_keyed(Member &ann, Member &bob) {
        server.grant("t-ann", "lab", "ann");
        server.grant("t-bob", "lab", "bob");
        ann.keys->set_key("ann", key_of(1), 0);
        bob.keys->set_key("ann", key_of(1), 0);
        join(ann, "t-ann");
    }
};

TEST_F(LoopbackTest, AdmitsOnlyTheTokenOfTheRoom) {
    server.grant("t-ann", "lab", "ann");
    struct Case {
        std::string url, token, error;
    } cases[] = {
        {server.url("lab"), "t-bob", "token refused"},
        {server.url("other"), "t-ann", "token is for another room"},
        {"wss://example.org/lab", "t-ann", "not a loopback room address"},
        {"ws://127.0.0.1:1/lab", "t-ann", ""}, // nobody listens: the socket's own error
    };
    for (const auto &c : cases) {
        Member m;
        auto joined = connect(m, c.url, c.token);
        ASSERT_FALSE(joined) << c.url;
        if (!c.error.empty())
            EXPECT_EQ(joined.error().text, c.error) << c.url;
        else
            EXPECT_FALSE(joined.error().text.empty());
    }
    Member ann;
    join(ann, "t-ann");
    EXPECT_EQ(ann.room->local_identity(), "ann");
}

TEST_F(LoopbackTest, RelaysTheRoomAndForwardsSealedPicturesItCannotRead) {
    Member ann, bob;
    ann_joins_with_bob_keyed(ann, bob);
    join(bob, "t-bob");
    ASSERT_TRUE(ann.wait_for<event::ParticipantConnected>());
    EXPECT_EQ(ann.all<event::ParticipantConnected>()[0].participant.identity, "bob");
    ASSERT_EQ(bob.room->remote_participants().size(), 1u);

    ASSERT_TRUE(run(ann.room->set_attributes({{"box", "sealed"}})));
    ASSERT_TRUE(bob.wait_for<event::AttributesChanged>());
    EXPECT_EQ(bob.all<event::AttributesChanged>()[0].participant.attributes.at("box"), "sealed");

    auto source = std::make_shared<VideoSource>(320, 180, false);
    auto sid = run(ann.room->publish(
        {"camera", TrackSource::Camera, TrackKind::Video, source, VideoEncoding{300000, 30}, nullptr}));
    ASSERT_TRUE(sid) << sid.error().text;
    ASSERT_TRUE(bob.wait_for<event::VideoSubscribed>());
    auto video = bob.all<event::VideoSubscribed>()[0];
    EXPECT_EQ(video.publication.sid, *sid);
    EXPECT_EQ(video.participant.identity, "ann");
    ASSERT_EQ(bob.all<event::TrackPublished>().size(), 1u);

    // Pictures go in until one comes out: the first may wait for the receiver's key picture.
    auto bars = std::make_shared<const I420Frame>(colour_bars(320, 180));
    std::optional<std::shared_ptr<const I420Frame>> got;
    std::atomic<bool> received{false};
    std::thread reader([&] {
        got = block_on(io.get_executor(), video.frames->recv(), std::chrono::seconds(30));
        received.store(true, std::memory_order_release);
    });
    wait_until(
        [&] {
            source->capture(bars);
            return received.load(std::memory_order_acquire);
        },
        30s, 33ms);
    reader.join();
    ASSERT_TRUE(got && *got);
    const auto &f = **got;
    ASSERT_EQ(f.width, 320u);
    // Each bar's middle keeps its luma within a little of what was sent.
    const int expected[] = {235, 81, 145, 41};
    for (int bar = 0; bar < 4; ++bar)
        EXPECT_NEAR(f.y[90 * f.stride_y + bar * 80 + 40], expected[bar], 12) << bar;
    EXPECT_GT(server.forwarded(), 0u);

    ann.room->set_muted(*sid, true);
    ASSERT_TRUE(bob.wait_for<event::TrackMuted>());
    ann.room->set_muted(*sid, false);
    ASSERT_TRUE(bob.wait_for<event::TrackUnmuted>());
    EXPECT_TRUE(bob.all<event::TrackUnmuted>()[0].frames);

    ASSERT_TRUE(run(ann.room->unpublish(*sid)));
    ASSERT_TRUE(bob.wait_for<event::TrackUnpublished>());
    EXPECT_EQ(bob.all<event::TrackUnsubscribed>().size(), 1u);

    close(ann);
    ASSERT_TRUE(bob.wait_for<event::ParticipantDisconnected>());
    EXPECT_EQ(bob.all<event::ParticipantDisconnected>()[0].identity, "ann");
    close(bob);
}

// A receiver that missed the key picture of a still one decodes soon all the same: the picture is
// encoded again only now and then, and the encoder's own key interval would be a minute of those. It
// misses it by joining after it or by getting the sender's key after it (as a dropped one is missed);
// a still screen, whose capture hands its picture again only once a second, is here handed it once,
// and may be asked for its key picture while that one picture is still fresh. A still one whose key
// came late sends nothing more that would fail to open: the receiver has to ask again by itself.
TEST_F(LoopbackTest, AReceiverThatMissedTheKeyPictureGetsOneSoon) {
    struct Case {
        std::string room;
        bool late_key, repeated;
        std::chrono::milliseconds before_join = 300ms;
    };
    for (const auto &[room, late_key, repeated, before_join] :
         {Case{"late-join", false, true}, Case{"late-key", true, true}, Case{"still", false, false},
          Case{"still-at-once", false, false, 0ms}, Case{"still-late-key", true, false}}) {
        server.grant("a-" + room, room, "ann");
        server.grant("b-" + room, room, "bob");
        Member ann, bob;
        ann.keys->set_key("ann", key_of(1), 0);
        if (!late_key)
            bob.keys->set_key("ann", key_of(1), 0);
        join(ann, "a-" + room, room);
        if (late_key)
            join(bob, "b-" + room, room);
        auto source = std::make_shared<VideoSource>(320, 180, false);
        ASSERT_TRUE(run(ann.room->publish(
            {"camera", TrackSource::Camera, TrackKind::Video, source, VideoEncoding{300000, 30}, nullptr})));
        const auto still = std::make_shared<const I420Frame>(colour_bars(320, 180));
        std::atomic<bool> stop{false};
        std::thread camera([&] {
            do {
                source->capture(still);
                std::this_thread::sleep_for(33ms);
            } while (repeated && !stop.load());
        });
        if (late_key) {
            // The first picture, a key picture, came and did not open.
            EXPECT_TRUE(wait_until([&] {
                auto states = bob.all<event::E2eeStateChanged>();
                return !states.empty() && states.back().state == E2eeState::MissingKey;
            }));
            bob.keys->set_key("ann", key_of(1), 0);
        } else {
            std::this_thread::sleep_for(before_join); // the first key picture went to nobody
            join(bob, "b-" + room, room);
        }
        ASSERT_TRUE(bob.wait_for<event::VideoSubscribed>());
        auto video = bob.all<event::VideoSubscribed>()[0];
        std::shared_ptr<const I420Frame> got;
        const bool decoded = wait_until([&] {
            if (auto frame = video.frames->try_recv())
                got = *frame;
            return got != nullptr;
        });
        stop.store(true);
        camera.join();
        ASSERT_TRUE(decoded) << room << ": no picture the receiver could decode";
        EXPECT_EQ(got->width, 320u);
        close(bob);
        close(ann);
    }
}

TEST_F(LoopbackTest, AKeyThatDoesNotFitOpensNothing) {
    for (const bool wrong : {true, false}) {
        const std::string room = wrong ? "wrong" : "missing";
        server.grant("a-" + room, room, "ann");
        server.grant("b-" + room, room, "bob");
        Member ann, bob;
        ann.keys->set_key("ann", key_of(1), 3);
        if (wrong)
            bob.keys->set_key("ann", key_of(2), 3);
        join(ann, "a-" + room, room);
        join(bob, "b-" + room, room);
        auto source = std::make_shared<VideoSource>(64, 64, false);
        ASSERT_TRUE(
            run(ann.room->publish({"camera", TrackSource::Camera, TrackKind::Video, source, {}, nullptr})));
        ASSERT_TRUE(bob.wait_for<event::VideoSubscribed>());
        const auto want = wrong ? E2eeState::DecryptionFailed : E2eeState::MissingKey;
        auto frame = std::make_shared<const I420Frame>(colour_bars(64, 64));
        EXPECT_TRUE(wait_until(
            [&] {
                source->capture(frame);
                auto states = bob.all<event::E2eeStateChanged>();
                return !states.empty() && states.back().state == want;
            },
            30s, 33ms))
            << room;
        auto frames = bob.all<event::VideoSubscribed>()[0].frames;
        EXPECT_FALSE(frames->try_recv()) << room;
        close(ann);
        close(bob);
    }
}

// A request waiting when the connection ends fails then, not at its time limit, and so does any later one.
TEST_F(LoopbackTest, ARequestFailsAtOnceWhenTheServerGoes) {
    wemb_room::testing::ScriptedRoom vanishing(wemb_room::testing::ScriptedRoom::Then::VanishAtFirstRequest);
    Member ann;
    join_at(ann, vanishing.url(), "t-ann");
    const auto start = std::chrono::steady_clock::now();
    auto asked = run(ann.room->set_attributes({{"box", "sealed"}}));
    ASSERT_FALSE(asked);
    EXPECT_TRUE(asked.error().gone) << asked.error().text;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    ASSERT_TRUE(ann.wait_for<event::Disconnected>());
    auto again = run(ann.room->set_attributes({{"box", "sealed"}}));
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().gone);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    close(ann);
}

// What the room would not take is refused here, and the connection goes on: a message over its
// length, attributes beyond what a member may have.
TEST_F(LoopbackTest, AMessageOverTheRoomsLimitIsRefusedBeforeItIsSent) {
    server.grant("t-ann", "lab", "ann");
    Member ann;
    join(ann, "t-ann");
    std::map<std::string, std::string> many;
    for (std::size_t i = 0; i <= wire::kMostAttributes; ++i)
        many["k" + std::to_string(i)] = "v";
    for (const auto &map : {many, {{"box", std::string(wire::kMostAttributeBytes, 'a')}}}) {
        auto refused = run(ann.room->set_attributes(map));
        ASSERT_FALSE(refused);
        EXPECT_FALSE(refused.error().gone);
        EXPECT_EQ(refused.error().text, "more attributes than the room takes");
    }
    EXPECT_TRUE(run(ann.room->set_attributes({{"box", std::string(16 << 10, 'a')}})));
    EXPECT_TRUE(ann.all<event::Disconnected>().empty());
    close(ann);
}

// A sender without a key of its own sends nothing and says so, and says so again once its media flows.
TEST_F(LoopbackTest, AMemberWithoutItsOwnKeyIsToldSo) {
    server.grant("t-ann", "lab", "ann");
    Member ann;
    join(ann, "t-ann");
    auto source = std::make_shared<VideoSource>(64, 64, false);
    ASSERT_TRUE(
        run(ann.room->publish({"camera", TrackSource::Camera, TrackKind::Video, source, {}, nullptr})));
    auto frame = std::make_shared<const I420Frame>(colour_bars(64, 64));
    auto own_state_is = [&](E2eeState want) {
        return wait_until(
            [&] {
                source->capture(frame);
                auto states = ann.all<event::E2eeStateChanged>();
                return !states.empty() && states.back().identity == "ann" && states.back().state == want;
            },
            30s, 33ms);
    };
    EXPECT_TRUE(own_state_is(E2eeState::MissingKey));
    ann.keys->set_key("ann", key_of(1), 0);
    EXPECT_TRUE(own_state_is(E2eeState::Ok));
    close(ann);
}

TEST_F(LoopbackTest, DeletingTheRoomDisconnectsItsMembers) {
    server.grant("t-ann", "lab", "ann");
    Member ann;
    join(ann, "t-ann");
    server.delete_room("lab");
    ASSERT_TRUE(ann.wait_for<event::Disconnected>());
    EXPECT_EQ(ann.all<event::Disconnected>()[0].reason, DisconnectReason::RoomDeleted);
}

} // namespace

namespace {

// A member that sends what the protocol does not give, before its join or after, is dropped and its
// socket closed; the others hear it leave and the room goes on.
TEST_F(LoopbackTest, AMemberThatBreaksTheProtocolIsDroppedAlone) {
    server.grant("t-ann", "lab", "ann");
    server.grant("t-eve", "lab", "eve");
    Member ann;
    join(ann, "t-ann");
    const std::string before_join[] = {R"({"t":5})", R"({"t":"join","room":7,"token":"t-eve"})", "[]"};
    for (const auto &said : before_join) {
        wemb_room::testing::RawMember eve(server.url("lab"), "t-eve", said);
        EXPECT_TRUE(wait_until([&] { return eve.closed(); })) << said;
        EXPECT_FALSE(eve.joined()) << said;
    }
    const std::string after_join[] = {
        R"({"t":5})",
        R"({"t":"publish","source":"camera","kind":1,"req":1})",
        R"({"t":"attributes","map":{},"req":1.5})",
        R"({"t":"mute","sid":"TR_1","muted":1})",
        R"({"t":"subscribe","sid":["TR_1"],"on":true})",
        "not a message",
        wire::Json{{"t", "attributes"}, {"map", {{"k", std::string(wire::kLongestState, 'a')}}}, {"req", 1}}
            .dump(),
    };
    std::size_t left = 0;
    for (const auto &said : after_join) {
        wemb_room::testing::RawMember eve(server.url("lab"), "t-eve");
        ASSERT_TRUE(eve.joined()) << said.substr(0, 60);
        eve.text(said);
        EXPECT_TRUE(wait_until([&] { return eve.closed(); })) << said.substr(0, 60);
        EXPECT_TRUE(ann.wait_for<event::ParticipantDisconnected>(++left)) << said.substr(0, 60);
    }
    EXPECT_TRUE(run(ann.room->set_attributes({{"box", "sealed"}})));
    EXPECT_TRUE(ann.all<event::Disconnected>().empty());
    close(ann);
}

// A room that sends what the protocol does not give is left as one that went away.
TEST_F(LoopbackTest, ARoomThatBreaksTheProtocolIsLeft) {
    const std::string said[] = {
        R"({"t":5})",
        R"({"t":"participant_joined","participant":{"identity":"bob","attributes":[],"publications":[]}})",
        // The member itself as another member.
        R"({"t":"participant_joined","participant":{"identity":"ann","attributes":{},"publications":[]}})",
        R"({"t":"done","req":"1"})",
        R"({"t":"keyframe","sid":7})",
        "[1]",
    };
    for (const auto &s : said) {
        wemb_room::testing::ScriptedRoom room(wemb_room::testing::ScriptedRoom::Then::Say, s);
        Member ann;
        join_at(ann, room.url(), "t-ann");
        EXPECT_TRUE(ann.wait_for<event::Disconnected>()) << s;
        EXPECT_TRUE(ann.all<event::ParticipantConnected>().empty()) << s;
        close(ann);
    }
}

// A join whose answer names the member itself, or no one, among those present fails.
TEST_F(LoopbackTest, AJoinThatNamesTheMemberItselfAsAnotherFails) {
    using wemb_room::testing::ScriptedRoom;
    for (const std::string who : {"ann", ""}) {
        ScriptedRoom room(ScriptedRoom::Then::FallSilent, {},
                          R"([{"identity":")" + who + R"(","attributes":{},"publications":[]}])");
        Member ann;
        auto joined = connect(ann, room.url(), "t-ann");
        ASSERT_FALSE(joined) << who;
        EXPECT_EQ(joined.error().text, "the room named the member itself or no one as another") << who;
    }
}

// Of a member's many tracks two of each kind are received and the others left out, each said once; one
// left out takes the place of a received one that ends. Of many members' sound, 32 tracks are received.
TEST_F(LoopbackTest, AMembersTracksBeyondItsShareAreLeftOutUntilAPlaceComesFree) {
    server.grant("t-bob", "lab", "bob");
    server.grant("t-eve", "lab", "eve");
    Member bob;
    join(bob, "t-bob");
    wemb_room::testing::RawMember eve(server.url("lab"), "t-eve");
    ASSERT_TRUE(eve.joined());
    std::vector<std::string> sounds;
    for (int i = 0; i < 5; ++i)
        sounds.push_back(*eve.publish(TrackSource::Microphone, TrackKind::Audio));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(eve.publish(TrackSource::Camera, TrackKind::Video));
    ASSERT_TRUE(bob.wait_for<event::TrackLeftOut>(4));
    EXPECT_EQ(bob.all<event::AudioSubscribed>().size(), 2u);
    EXPECT_EQ(bob.all<event::VideoSubscribed>().size(), 2u);
    const auto left_out = bob.all<event::TrackLeftOut>();
    EXPECT_EQ(left_out[0].publication.sid, sounds[2]);
    EXPECT_EQ(left_out[3].publication.kind, TrackKind::Video);

    eve.text(wire::Json{{"t", "unpublish"}, {"sid", sounds[0]}, {"req", 100}}.dump());
    ASSERT_TRUE(bob.wait_for<event::AudioSubscribed>(3));
    EXPECT_EQ(bob.all<event::AudioSubscribed>()[2].publication.sid, sounds[2]);
    std::this_thread::sleep_for(100ms); // nothing more comes in
    EXPECT_EQ(bob.all<event::AudioSubscribed>().size(), 3u);
    EXPECT_EQ(bob.all<event::TrackLeftOut>().size(), 4u);

    // Sixteen more members with two sound tracks each: 32 places in all, and the last member's first
    // track takes the place of the second received last; its own second waits.
    std::vector<std::unique_ptr<wemb_room::testing::RawMember>> others;
    std::vector<std::vector<std::string>> sids;
    auto come = [&](const std::string &who, int tracks) {
        server.grant("t-" + who, "lab", who);
        others.push_back(std::make_unique<wemb_room::testing::RawMember>(server.url("lab"), "t-" + who));
        sids.emplace_back();
        for (int track = 0; track < tracks; ++track)
            sids.back().push_back(*others.back()->publish(TrackSource::Microphone, TrackKind::Audio));
    };
    for (int i = 0; i < 16; ++i)
        come("m" + std::to_string(i), 2);
    ASSERT_TRUE(bob.wait_for<event::TrackLeftOut>(6));
    const auto sound_of = [&](const std::string &identity) {
        for (const auto &p : bob.room->remote_participants())
            if (p.identity == identity)
                return std::ranges::count_if(
                    p.publications, [](auto &pub) { return pub.subscribed && pub.kind == TrackKind::Audio; });
        return std::ptrdiff_t(-1);
    };
    EXPECT_EQ(bob.all<event::TrackLeftOut>()[4].publication.sid, sids[14][1]);
    EXPECT_EQ(bob.all<event::TrackLeftOut>()[5].publication.sid, sids[15][1]);
    EXPECT_EQ(sound_of("m14"), 1);
    EXPECT_EQ(sound_of("m15"), 1);
    // Seventeen with a voice each, the seventeenth after all: everyone is heard, eve and m0 to m14 with
    // one track less, and nobody was said to be unheard.
    come("m16", 1);
    ASSERT_TRUE(bob.wait_for<event::TrackLeftOut>(7));
    // Its place is given once the second is out, a moment after that is said.
    EXPECT_TRUE(wait_until([&] { return sound_of("m16") == 1; }));
    EXPECT_EQ(sound_of("m13"), 1);
    EXPECT_TRUE(bob.all<event::Unheard>().empty());

    // Once every second track is out, a member more is not heard and is said to be so, until a place
    // comes free; the first sound of the unheard takes it before any second.
    for (int i = 17; i < 32; ++i)
        come("m" + std::to_string(i), 1);
    ASSERT_TRUE(bob.wait_for<event::Unheard>());
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(bob.all<event::Unheard>().size(), 1u);
    EXPECT_EQ(bob.all<event::Unheard>()[0].identity, "m31");
    EXPECT_TRUE(bob.all<event::Unheard>()[0].on);
    for (const auto *who : {"eve", "m0", "m15", "m30"})
        EXPECT_EQ(sound_of(who), 1) << who;
    EXPECT_EQ(sound_of("m31"), 0);
    others[30].reset(); // m30 leaves
    ASSERT_TRUE(bob.wait_for<event::Unheard>(2));
    EXPECT_EQ(bob.all<event::Unheard>()[1].identity, "m31");
    EXPECT_FALSE(bob.all<event::Unheard>()[1].on);
    EXPECT_EQ(sound_of("m31"), 1);
    EXPECT_EQ(sound_of("eve"), 1) << "a second waits while anyone has none";
    close(bob);
}

// A room that answers a publishing with a track id in use, another member's or one of the member's own,
// gets nothing sent under it: the publishing fails and says why.
TEST_F(LoopbackTest, ATrackIdInUseIsNotPublishedUnder) {
    using wemb_room::testing::ScriptedRoom;
    const std::string bob = R"([{"identity":"bob","attributes":{},)"
                            R"("publications":[{"sid":"TR_bob","source":1,"kind":1,"muted":false}]}])";
    for (const std::string sid : {"TR_bob", "TR_own", ""}) {
        ScriptedRoom room(ScriptedRoom::Then::Answer, R"({"t":"published","sid":")" + sid + R"("})", bob);
        Member ann;
        ann.keys->set_key("ann", key_of(1), 0);
        join_at(ann, room.url(), "t-ann");
        auto source = std::make_shared<VideoSource>(64, 64, false);
        const LocalTrack camera{"camera", TrackSource::Camera, TrackKind::Video, source, {}, nullptr};
        if (sid == "TR_own") {
            ASSERT_TRUE(run(ann.room->publish(camera))) << "the first time it is not in use";
        }
        auto published = run(ann.room->publish(camera));
        ASSERT_FALSE(published) << sid;
        EXPECT_EQ(published.error().text, "the room gave the track an id that is in use") << sid;
        close(ann);
    }
}

// A room that sends a member's frames again: each is dropped, sound and pictures alike, and counted: the
// first said at once, the rest when the track ends.
TEST_F(LoopbackTest, AReplayedFrameIsDroppedAndCounted) {
    server.grant("t-bob", "lab", "bob");
    server.grant("t-eve", "lab", "eve");
    Member bob;
    bob.keys->set_key("eve", key_of(5), 0);
    join(bob, "t-bob");
    wemb_room::testing::RawMember eve(server.url("lab"), "t-eve");
    ASSERT_TRUE(eve.joined());
    auto tracks = bob_receives_eve(bob, eve);
    ASSERT_TRUE(tracks);

    std::vector<std::vector<std::uint8_t>> sent;
    for (const auto &packet : voice_packets(10))
        sent.push_back(eve.media(tracks->voice, packet, key_of(5)));
    PictureEncoder encoder(64, 64, {});
    const auto picture = eve.media(tracks->camera, encoder.encode(colour_bars(64, 64), true), key_of(5));
    ASSERT_TRUE(wait_until([&] { return tracks->pictures->try_recv().has_value(); }));

    for (std::size_t i : {3u, 0u, 9u})
        eve.binary(sent[i]);
    eve.binary(picture);
    ASSERT_TRUE(wait_until([&] {
        const auto said = bob.all<event::FramesDropped>();
        return dropped(said, tracks->voice, DropReason::Replayed) == 1 &&
               dropped(said, tracks->camera, DropReason::Replayed) == 1;
    }));
    unpublish(eve, tracks->voice, 1, bob);
    // The rest are said as the reception is let go, on the room's thread, after the state's event.
    EXPECT_TRUE(wait_until(
        [&] { return dropped(bob.all<event::FramesDropped>(), tracks->voice, DropReason::Replayed) == 3u; }));
    const auto said = bob.all<event::FramesDropped>();
    EXPECT_EQ(dropped(said, tracks->voice, DropReason::Replayed), 3u);
    EXPECT_EQ(said[0].identity, "eve");
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(tracks->pictures->try_recv()) << "the replayed picture was shown";
    close(bob);
}

// A member that sends more than one track may cost has the rest dropped before it is decoded: a burst of
// sound beyond what a stall leaves, sound frames longer than the codec makes, and pictures of more bytes
// than a second's share.
TEST_F(LoopbackTest, FramesOverATracksBudgetAreDroppedUndecoded) {
    if (auto missing = wemb_runtime::testing::Pulse::missing(); !missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_TRUE(wemb_runtime::testing::Pulse::shared().ready()); // sound that is played is decoded
    server.grant("t-bob", "lab", "bob");
    server.grant("t-eve", "lab", "eve");
    Member bob;
    bob.keys->set_key("eve", key_of(5), 0);
    join(bob, "t-bob");
    wemb_room::testing::RawMember eve(server.url("lab"), "t-eve");
    ASSERT_TRUE(eve.joined());
    auto tracks = bob_receives_eve(bob, eve);
    ASSERT_TRUE(tracks);

    // The budget fills while the frames come, and a loaded machine may take a while to bring them: what
    // may pass is the burst and what filled up from the first frame sent until the last was taken. The
    // burst always passes whole.
    using Seconds = std::chrono::duration<double>;
    const auto packets = voice_packets(200);
    const auto sound_from = std::chrono::steady_clock::now();
    for (const auto &packet : packets)
        eve.media(tracks->voice, packet, key_of(5));
    for (int i = 0; i < 3; ++i)
        eve.media(tracks->voice, std::vector<std::uint8_t>(9 << 10, 0x5a), key_of(5));
    // The first of those is said at once, after every frame of the burst was taken or dropped.
    ASSERT_TRUE(wait_until(
        [&] { return dropped(bob.all<event::FramesDropped>(), tracks->voice, DropReason::Oversized) > 0; }));
    const double sound_took = Seconds(std::chrono::steady_clock::now() - sound_from).count();
    // Not pictures a decoder takes (no key picture before), each 600 KiB, 20 ms apart.
    std::vector<std::uint8_t> noise(600 << 10, 0x5a);
    noise[1] = 1;
    const auto pictures_from = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        eve.media(tracks->camera, noise, key_of(5));
        std::this_thread::sleep_for(20ms);
    }
    unpublish(eve, tracks->voice, 1, bob);
    unpublish(eve, tracks->camera, 2, bob);
    const double pictures_took = Seconds(std::chrono::steady_clock::now() - pictures_from).count();
    // 60 sound frames and 120 a second; 1 MiB of pictures and 1 MiB a second, and one more of each that
    // takes the budget into debt.
    const auto least_sound = std::max(0.0, 200 - (61 + 120 * sound_took));
    const auto least_pictures = std::max(0.0, 10 - (1 + (1024 + 1024 * pictures_took) / 600));
    // What was not said at once is said as each reception is let go, after its event.
    const auto counts = [&] {
        const auto said = bob.all<event::FramesDropped>();
        return std::tuple{dropped(said, tracks->voice, DropReason::OverBudget),
                          dropped(said, tracks->voice, DropReason::Oversized),
                          dropped(said, tracks->camera, DropReason::OverBudget)};
    };
    wait_until([&] {
        const auto [sound, oversized, pictures] = counts();
        return oversized == 3 && double(sound) >= least_sound && double(pictures) >= least_pictures;
    });
    const auto [sound, oversized, pictures] = counts();
    EXPECT_GE(double(sound), least_sound) << "in " << sound_took << " s";
    EXPECT_LE(sound, 140u);
    EXPECT_EQ(oversized, 3u);
    EXPECT_GE(double(pictures), least_pictures) << "in " << pictures_took << " s";
    EXPECT_LE(pictures, 8u);
    close(bob);
}

// One member's bad frames are said at a pace, not at their rate: sound that opens and fails by turns,
// and key pictures larger than a member sends, each refused and counted.
TEST_F(LoopbackTest, AMembersBadFramesAreSaidAtAPace) {
    server.grant("t-bob", "lab", "bob");
    server.grant("t-eve", "lab", "eve");
    Member bob;
    bob.keys->set_key("eve", key_of(5), 0);
    join(bob, "t-bob");
    wemb_room::testing::RawMember eve(server.url("lab"), "t-eve");
    ASSERT_TRUE(eve.joined());
    auto tracks = bob_receives_eve(bob, eve);
    ASSERT_TRUE(tracks);

    PictureEncoder encoder(1282, 722, {1'000'000, 30});
    const auto large = encoder.encode(colour_bars(1282, 722), true);
    const auto packets = voice_packets(150);
    const auto from = std::chrono::steady_clock::now();
    for (int i = 0; i < 150; ++i) {
        eve.media(tracks->voice, packets[std::size_t(i)], key_of(i % 2 ? 6 : 5));
        if (i % 5 == 0)
            eve.media(tracks->camera, large, key_of(5));
        std::this_thread::sleep_for(10ms);
    }
    const auto spent = std::chrono::steady_clock::now() - from;
    unpublish(eve, tracks->camera, 1, bob);
    wait_until([&] {
        return dropped(bob.all<event::FramesDropped>(), tracks->camera, DropReason::Oversized) >= 30u;
    });
    const auto said = bob.all<event::FramesDropped>();
    EXPECT_EQ(dropped(said, tracks->camera, DropReason::Oversized), 30u);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(spent).count();
    EXPECT_LE(said.size(), std::size_t(seconds + 2));
    EXPECT_LE(bob.all<event::E2eeStateChanged>().size(), std::size_t(seconds + 2));
    EXPECT_GE(bob.all<event::E2eeStateChanged>().size(), 2u); // the bad frames were said
    close(bob);
}

} // namespace

namespace {

// A member's state stays within what the room holds: attributes beyond their count or bytes and tracks
// beyond their number are refused, and the others hear only what changed; a full room lets nobody new in,
// but one who comes again takes the place of its old connection.
TEST_F(LoopbackTest, AMembersStateStaysWithinTheRoomsBounds) {
    server.grant("t-bob", "lab", "bob");
    server.grant("t-cat", "lab", "cat");
    server.grant("t-eve", "lab", "eve");
    Member bob;
    join(bob, "t-bob");
    wemb_room::testing::RawMember cat(server.url("lab"), "t-cat"), eve(server.url("lab"), "t-eve");
    ASSERT_TRUE(eve.joined());
    ASSERT_TRUE(bob.wait_for<event::ParticipantConnected>(2));

    wire::Json full = wire::Json::object(), one_more = wire::Json::object();
    for (std::size_t i = 0; i < wire::kMostAttributes; ++i)
        full["k" + std::to_string(i)] = "v";
    one_more["extra"] = "v";
    const wire::Json refused[] = {
        wire::Json{{"k", std::string(wire::kMostAttributeBytes, 'a')}},
        wire::Json{{"k", std::string(wire::kMostAttributeBytes / 6, '\x01')}}, // six bytes each in JSON
    };
    for (const auto &map : refused) {
        const int req = eve.request({{"t", "attributes"}, {"map", map}});
        EXPECT_TRUE(eve.heard("refused", req)) << map.dump().substr(0, 40);
    }
    EXPECT_TRUE(eve.heard("done", eve.request({{"t", "attributes"}, {"map", full}})));
    EXPECT_TRUE(eve.heard("refused", eve.request({{"t", "attributes"}, {"map", one_more}})));
    EXPECT_TRUE(eve.heard("done", eve.request({{"t", "attributes"}, {"map", {{"k0", "w"}, {"k1", ""}}}})));
    ASSERT_TRUE(bob.wait_for<event::AttributesChanged>(2));
    const auto changes = bob.all<event::AttributesChanged>();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].participant.attributes.size(), wire::kMostAttributes);
    EXPECT_EQ(changes[1].participant.attributes.size(), wire::kMostAttributes - 1);
    EXPECT_EQ(changes[1].participant.attributes.at("k0"), "w");
    // The others are told what changed, not eve's whole state again, and nothing when nothing did.
    EXPECT_TRUE(eve.heard("done", eve.request({{"t", "attributes"}, {"map", {{"k0", "w"}, {"k9", "v"}}}})));
    std::vector<wire::Json> told;
    const auto told_cat = [&] {
        told.clear();
        for (auto &j : cat.said())
            if (j["t"] == "attributes")
                told.push_back(j["changed"]);
        return told.size() >= 2;
    };
    // cat hears in its own time; bob having heard says nothing of it.
    EXPECT_TRUE(wait_until(told_cat));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], (wire::Json{{"k0", "w"}, {"k1", ""}}));

    for (std::size_t i = 0; i < wire::kMostPublications; ++i)
        ASSERT_TRUE(eve.publish(TrackSource::Camera, TrackKind::Video)) << i;
    EXPECT_FALSE(eve.publish(TrackSource::Camera, TrackKind::Video));
    EXPECT_TRUE(bob.wait_for<event::TrackPublished>(wire::kMostPublications));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(bob.all<event::TrackPublished>().size(), wire::kMostPublications);
    EXPECT_EQ(bob.all<event::AttributesChanged>().size(), 2u); // the change that changed nothing

    std::vector<std::unique_ptr<wemb_room::testing::RawMember>> others;
    for (std::size_t i = 3; i < wire::kMostMembers; ++i) {
        const auto who = "m" + std::to_string(i);
        server.grant("t-" + who, "lab", who);
        others.push_back(std::make_unique<wemb_room::testing::RawMember>(server.url("lab"), "t-" + who));
        ASSERT_TRUE(others.back()->joined()) << who;
    }
    server.grant("t-late", "lab", "late");
    wemb_room::testing::RawMember late(server.url("lab"), "t-late");
    EXPECT_FALSE(late.joined());
    EXPECT_TRUE(wait_until([&] { return late.closed(); }));
    wemb_room::testing::RawMember again(server.url("lab"), "t-eve");
    EXPECT_TRUE(again.joined());
    close(bob);
}

} // namespace

namespace {

wire::Json joined(const std::string &identity, std::vector<std::string> sids = {},
                  wire::Json attributes = wire::Json::object()) {
    wire::Json pubs = wire::Json::array();
    for (const auto &sid : sids)
        pubs.push_back(wire::to_json(Publication{sid, TrackSource::Microphone, TrackKind::Audio, false}));
    return {{"t", "participant_joined"},
            {"participant", {{"identity", identity}, {"attributes", attributes}, {"publications", pubs}}}};
}

// A room that says more than it holds, or what it said already, or of someone it never named: bob
// follows what is within the bounds and says once what is not, and his connection goes on.
TEST_F(LoopbackTest, ARoomsStateIsFollowedWithinItsBounds) {
    server.grant("t-bob", "lab", "bob");
    wemb_room::testing::RoomProxy room(server.url("lab"));
    Member bob;
    join_at(bob, room.url(), "t-bob");
    wire::Json many = wire::Json::object();
    for (std::size_t i = 0; i <= wire::kMostAttributes; ++i)
        many["k" + std::to_string(i)] = "v";
    std::vector<std::string> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back("N_" + std::to_string(i));
    room.say({
        joined("many", {}, many).dump(),
        joined("nine", nine).dump(),
        joined(std::string(wire::kLongestIdentity + 1, 'x')).dump(),
        joined("ann", {"A_1"}).dump(),
        joined("ann", {"A_2"}).dump(),        // again
        joined("cat", {"A_1", "C_1"}).dump(), // ann's track is not cat's
        wire::Json{{"t", "attributes"}, {"identity", "ann"}, {"changed", many}}.dump(),
        wire::Json{{"t", "attributes"}, {"identity", "nobody"}, {"changed", {{"k", "v"}}}}.dump(),
        wire::Json{{"t", "track_published"},
                   {"identity", "cat"},
                   {"publication", wire::to_json(Publication{"C_1", TrackSource::Camera, TrackKind::Video})}}
            .dump(),                                                                        // a sid it has
        wire::Json{{"t", "track_unpublished"}, {"identity", "cat"}, {"sid", "A_1"}}.dump(), // not cat's
        wire::Json{{"t", "muted"}, {"identity", "ann"}, {"sid", "C_1"}, {"muted", true}}.dump(),
        wire::Json{{"t", "participant_left"}, {"identity", "nobody"}}.dump(),
    });
    ASSERT_TRUE(bob.wait_for<event::StateLeftOut>(5));
    std::this_thread::sleep_for(200ms);
    const auto told = bob.all<event::StateLeftOut>();
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told[0].identity, "many");
    EXPECT_EQ(told[0].what, Beyond::Attributes);
    EXPECT_EQ(told[1].what, Beyond::Publications);
    EXPECT_EQ(told[2].what, Beyond::Identity);
    EXPECT_EQ(told[3].identity, "cat");
    EXPECT_EQ(told[4].identity, "ann");
    EXPECT_EQ(told[4].what, Beyond::Attributes);
    ASSERT_EQ(bob.all<event::ParticipantConnected>().size(), 2u);
    const auto present = bob.room->remote_participants();
    ASSERT_EQ(present.size(), 2u);
    EXPECT_EQ(present[0].publications.size(), 1u);
    EXPECT_EQ(present[1].publications.size(), 1u);
    EXPECT_EQ(present[1].publications[0].sid, "C_1");
    EXPECT_TRUE(bob.all<event::AttributesChanged>().empty());
    EXPECT_TRUE(bob.all<event::TrackPublished>().empty());
    EXPECT_TRUE(bob.all<event::TrackUnpublished>().empty());
    EXPECT_TRUE(bob.all<event::TrackMuted>().empty());
    EXPECT_TRUE(bob.all<event::ParticipantDisconnected>().empty());

    // Beyond the room's members: the first hundred are followed, and all of them leave again.
    std::vector<std::string> crowd, leaving;
    for (std::size_t i = 0; i < wire::kMostMembers + 50; ++i) {
        const auto who = "p" + std::to_string(i);
        crowd.push_back(joined(who, {"P_" + std::to_string(i)}).dump());
        leaving.push_back(wire::Json{{"t", "participant_left"}, {"identity", who}}.dump());
    }
    room.say(crowd);
    ASSERT_TRUE(bob.wait_for<event::StateLeftOut>(6));
    EXPECT_EQ(bob.all<event::StateLeftOut>()[5].what, Beyond::Members);
    EXPECT_EQ(bob.room->remote_participants().size(), wire::kMostMembers);
    EXPECT_EQ(bob.all<event::AudioSubscribed>().size(), 32u);
    room.say(leaving);
    ASSERT_TRUE(bob.wait_for<event::ParticipantDisconnected>(wire::kMostMembers - 2));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(bob.all<event::ParticipantDisconnected>().size(), wire::kMostMembers - 2);
    EXPECT_EQ(bob.room->remote_participants().size(), 2u);
    EXPECT_TRUE(bob.all<event::Disconnected>().empty());
    close(bob);
}

} // namespace

namespace {

// A member that says its state faster than the room takes it waits for the room, alone: eve's 500
// changes at once are answered at the room's pace, and ann's meanwhile at once.
TEST_F(LoopbackTest, AMemberThatSaysTooMuchWaitsAlone) {
    server.grant("t-ann", "lab", "ann");
    server.grant("t-eve", "lab", "eve");
    Member ann;
    join(ann, "t-ann");
    wemb_room::testing::RawMember eve(server.url("lab"), "t-eve");
    ASSERT_TRUE(eve.joined());
    for (int i = 0; i < 500; ++i)
        eve.request({{"t", "attributes"}, {"map", {{"k", std::to_string(i)}}}});
    const auto answered = [&] {
        return std::ranges::count_if(eve.said(), [](const wire::Json &j) { return j["t"] == "done"; });
    };
    ASSERT_TRUE(wait_until([&] { return answered() >= 200; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(run(ann.room->set_attributes({{"box", "sealed"}})));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(answered(), 400) << "past what one member may say at once, a hundred a second";
    EXPECT_TRUE(wait_until([&] { return answered() == 500; }));
    close(ann);
}

} // namespace
