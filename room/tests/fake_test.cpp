#include "room/fake.hpp"

#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace wemb_room;
using wemb_runtime::testing::block_on;

struct FakeRoomTest : ::testing::Test {
    asio::io_context io;
    // Before the runner, so that its run() does not return at once for want of work.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
    std::thread runner;
    FakeRoomTest() : runner([this] { io.run(); }) {}
    ~FakeRoomTest() override { stop(); }
    // Before a test lets go of a room that a task of the runner may still be inside.
    void stop() {
        work.reset();
        io.stop();
        if (runner.joinable())
            runner.join();
    }
    // Through an optional: a result handed out of co_spawn must be default-constructible.
    template <class T> T run(asio::awaitable<T> aw) {
        if constexpr (std::is_void_v<T>) {
            block_on(io.get_executor(), std::move(aw));
        } else {
            auto wrapped = [](asio::awaitable<T> a) -> asio::awaitable<std::optional<T>> {
                co_return co_await std::move(a);
            };
            return std::move(*block_on(io.get_executor(), wrapped(std::move(aw))));
        }
    }
    template <class T> std::future<std::optional<T>> start(asio::awaitable<T> aw) {
        auto wrapped = [](asio::awaitable<T> a) -> asio::awaitable<std::optional<T>> {
            co_return co_await std::move(a);
        };
        return asio::co_spawn(io, wrapped(std::move(aw)), asio::use_future);
    }
};

RoomOptions options_with(std::shared_ptr<KeyProvider> keys, std::size_t ice) {
    RoomOptions o;
    o.key_provider = std::move(keys);
    o.ice_servers.resize(ice);
    return o;
}

TEST_F(FakeRoomTest, JoinListsScriptedPeersAndRecordsEveryCall) {
    FakeScript script;
    script.peers = {Participant{"ann", {{"a", "1"}}, {Publication{"TR_a", TrackSource::Microphone}}}};
    script.attribute_failures = 1;
    FakeRoomClient client(script);
    auto keys = std::make_shared<KeyProvider>();
    auto joined = run(client.connect("wss://room", "tok", options_with(keys, 2)));
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->room->remote_participants().size(), 1u);
    EXPECT_EQ(joined->room->remote_participants()[0].attributes.at("a"), "1");
    EXPECT_EQ(client.key_provider(), keys);

    auto first = run(joined->room->set_attributes({{"k", "v"}, {"x", ""}}));
    EXPECT_FALSE(first);
    EXPECT_TRUE(run(joined->room->set_attributes({{"k", "v"}})));
    LocalTrack microphone;
    microphone.name = "microphone";
    microphone.source = TrackSource::Microphone;
    auto sid = run(joined->room->publish(microphone));
    ASSERT_TRUE(sid);
    joined->room->set_muted(*sid, true);
    EXPECT_TRUE(run(joined->room->unpublish(*sid)));
    run(joined->room->close());
    EXPECT_EQ(client.calls(), (std::vector<std::string>{
                                  "connect wss://room tok ice=2 e2ee=1 dynacast=1 adaptive=0",
                                  "attributes k=v,x=",
                                  "attributes k=v",
                                  "publish microphone",
                                  "mute " + *sid + " 1",
                                  "unpublish " + *sid,
                                  "close",
                              }));
    // The stream of a closed room ends.
    auto next = run(joined->events.recv());
    EXPECT_FALSE(next);
    EXPECT_FALSE(client.peer_joins(Participant{"late", {}, {}}));
}

TEST_F(FakeRoomTest, InjectedFailuresAndHangs) {
    FakeScript script;
    script.connect_error = "401 unauthorized";
    script.audio_error = "no device";
    FakeRoomClient client(script);
    auto failed = run(client.connect("u", "t", {}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "401 unauthorized");
    EXPECT_FALSE(client.open_platform_audio());

    client.update([](FakeScript &s) {
        s.connect_error.reset();
        s.connect_hangs = true;
    });
    auto pending = start(client.connect("u", "t", {}));
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    client.release_connect();
    auto joined = *pending.get();
    ASSERT_TRUE(joined);

    client.update([](FakeScript &s) { s.close_hangs = true; });
    auto closing = asio::co_spawn(io, joined->room->close(), asio::use_future);
    // The hanging close is left behind with the runtime.
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    stop();
}

TEST_F(FakeRoomTest, PeerEventsAndVideoFramesReachTheStream) {
    FakeRoomClient client;
    auto joined = run(client.connect("u", "t", {}));
    ASSERT_TRUE(joined);
    ASSERT_TRUE(client.peer_joins(Participant{"bob", {}, {}}));
    auto frames = client.subscribe_video("bob", "TR_cam", TrackSource::Camera);
    ASSERT_TRUE(frames);
    frames->send(std::make_shared<const I420Frame>(synthetic_frame(4, 2, 1)));
    frames.reset();

    auto e1 = run(joined->events.recv());
    ASSERT_TRUE(e1 && std::holds_alternative<event::ParticipantConnected>(*e1));
    auto e2 = run(joined->events.recv());
    ASSERT_TRUE(e2 && std::holds_alternative<event::VideoSubscribed>(*e2));
    auto &video = std::get<event::VideoSubscribed>(*e2);
    EXPECT_EQ(video.publication.sid, "TR_cam");
    EXPECT_EQ(video.participant.publications.size(), 1u);
    auto frame = run(video.frames->recv());
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)->width, 4u);
    EXPECT_EQ((*frame)->y[1], std::uint8_t(3 + 1));
    EXPECT_FALSE(run(video.frames->recv())); // the sender was dropped: the track ended
}

TEST(KeyProvider, KeysAreKeptPerIdentityAndIndex) {
    KeyProvider keys;
    keys.set_key("ann", {1, 2}, 0);
    keys.set_key("ann", {3}, 2);
    keys.set_key("ann", {4}, 0);
    EXPECT_EQ(keys.key("ann", 0), (std::vector<std::uint8_t>{4}));
    EXPECT_EQ(keys.key("ann", 2), (std::vector<std::uint8_t>{3}));
    EXPECT_FALSE(keys.key("ann", 1));
    EXPECT_FALSE(keys.key("bob", 0));
}

TEST(Names, SourcesAndReasons) {
    EXPECT_STREQ(source_name(TrackSource::ScreenshareAudio), "ScreenshareAudio");
    EXPECT_STREQ(reason_name(DisconnectReason::RoomDeleted), "RoomDeleted");
    EXPECT_STREQ(reason_name(DisconnectReason::AgentError), "AgentError");
}

} // namespace
