// Helpers in a loopback room with a member of the test's own that sends what a hostile member can, and
// with rooms that misbehave: a room that breaks the protocol or falls silent is lost.
#include "media-helper/tests/helper_process.hpp"
#include "room/server.hpp"
#include "room/tests/raw_member.hpp"
#include "room/tests/scripted_room.hpp"

#include "runtime/testing/pulse.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;
using wemb_media::testing::HelperProcess;
using wemb_room::TrackKind;
using wemb_room::TrackSource;
using wemb_room::testing::RawMember;
using wemb_room::testing::ScriptedRoom;
using wemb_runtime::testing::Pulse;
using wemb_runtime::testing::wait_until;
using Clock = std::chrono::steady_clock;

std::string key_line(const std::string &identity, char digit) {
    return R"({"do":"key","identity":")" + identity + R"(","key":")" + std::string(64, digit) +
           R"(","index":0})";
}

// A tone spoken into a microphone of its own, "wemb-mic", steadily as a voice is (the test server's sine
// source delivers its sound in blocks of up to two seconds), on a thread of its own.
class Voice {
public:
    Voice() {
        static const bool made = Pulse::shared().pactl({"load-module", "module-null-sink",
                                                        "sink_name=wemb-mouth", "rate=48000"}) &&
                                 Pulse::shared().pactl({"load-module", "module-remap-source",
                                                        "master=wemb-mouth.monitor", "source_name=wemb-mic"});
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
        int error = 0;
        if (made)
            out_ = pa_simple_new(nullptr, "wemb-test", PA_STREAM_PLAYBACK, "wemb-mouth", "voice", &spec,
                                 nullptr, nullptr, &error);
        if (out_)
            thread_ = std::thread([this] {
                std::vector<std::int16_t> tone(480);
                for (std::size_t i = 0; i < tone.size(); ++i)
                    tone[i] = std::int16_t(12000 * std::sin(2 * M_PI * 440 * double(i) / 48000));
                int error = 0;
                while (!stop_ && pa_simple_write(out_, tone.data(), tone.size() * 2, &error) >= 0) {
                }
            });
    }
    ~Voice() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (out_)
            pa_simple_free(out_);
    }
    bool ready() const { return out_ != nullptr; }

private:
    pa_simple *out_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::size_t traces_starting(HelperProcess &helper, const std::string &start) {
    std::size_t n = 0;
    for (const auto &e : helper.events())
        n += e["event"] == "trace" && e["text"].get<std::string>().starts_with(start);
    return n;
}

class HostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = Pulse::missing(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(Pulse::shared().ready());
        voice.emplace();
        ASSERT_TRUE(voice->ready());
        for (const auto *who : {"ann", "bob", "cat", "eve"})
            server.grant(std::string("t-") + who, "call", who);
    }

    // A helper in the call holding the keys of ann (1), cat (3) and eve (5) and its own; its microphone
    // the voice's.
    void join(HelperProcess &helper, const std::string &identity, bool microphone) {
        for (auto [who, digit] : {std::pair{"ann", '1'}, {"bob", '2'}, {"cat", '3'}, {"eve", '5'}})
            helper.line(key_line(who, digit));
        // The sound is measured as it crosses: the microphone's processing would reshape the steady tone.
        helper.line(R"({"do":"audio","recording":"wemb-mic","noise_suppression":false,)"
                    R"("echo_cancellation":false,"auto_gain":false})");
        helper.line(R"({"do":"connect","url":")" + server.url("call") + R"(","token":"t-)" + identity +
                    R"(","microphone":)" + (microphone ? "true" : "false") + R"(,"camera":false})");
        ASSERT_TRUE(helper.wait_for_line(R"({"event":"connected"})"));
    }

    std::optional<Voice> voice;
    wemb_room::RoomServer server;
};

// Eve breaks the protocol with a type the room does not take: she alone leaves, bob stays. A room that
// sends the helper such a message is left as one that went away: "lost" says so.
TEST_F(HostileTest, AMessageOfAnotherShapeEndsOnlyItsConnection) {
    HelperProcess bob(HelperProcess::Loopback{});
    join(bob, "bob", false);
    RawMember eve(server.url("call"), "t-eve");
    ASSERT_TRUE(eve.joined());
    ASSERT_TRUE(bob.wait_for([](auto &e) { return e["event"] == "peer_joined" && e["identity"] == "eve"; }));
    eve.text(R"({"t":5})");
    ASSERT_TRUE(bob.wait_for([](auto &e) { return e["event"] == "peer_left" && e["identity"] == "eve"; }));
    EXPECT_TRUE(wait_until([&] { return eve.closed(); }));
    HelperProcess ann(HelperProcess::Loopback{});
    join(ann, "ann", false);
    ASSERT_TRUE(bob.wait_for([](auto &e) { return e["event"] == "peer_joined" && e["identity"] == "ann"; }));
    for (const auto &e : bob.events())
        EXPECT_NE(e["event"], "lost");

    for (const char *said : {R"({"t":5})", R"({"t":"participant_left","identity":["bob"]})", "[]"}) {
        ScriptedRoom room(ScriptedRoom::Then::Say, said);
        HelperProcess helper(HelperProcess::Loopback{});
        helper.line(R"({"do":"connect","url":")" + room.url() +
                    R"(","token":"t","microphone":false,"camera":false})");
        ASSERT_TRUE(helper.wait_for_line(R"({"event":"connected"})")) << said;
        EXPECT_TRUE(helper.wait_for_line(R"({"event":"lost"})")) << said;
    }
}

// A room that answers the join and then nothing, not even a ping, is lost within 5 s; meanwhile the
// helper answers commands, and one waiting for the room waits no longer than that.
TEST_F(HostileTest, ASilentRoomIsLostWithinFiveSeconds) {
    ScriptedRoom room(ScriptedRoom::Then::FallSilent);
    HelperProcess helper(HelperProcess::Loopback{});
    helper.line(R"({"do":"connect","url":")" + room.url() +
                R"(","token":"t","microphone":false,"camera":false})");
    ASSERT_TRUE(helper.wait_for_line(R"({"event":"connected"})"));
    const auto silent = Clock::now();
    helper.line(R"({"do":"sources"})");
    ASSERT_TRUE(helper.wait_for([](auto &e) { return e["event"] == "sources"; }));
    EXPECT_LT(Clock::now() - silent, 1s);
    helper.line(R"({"do":"publish","attributes":{"box":"sealed"}})");
    ASSERT_TRUE(helper.wait_for_line(R"({"event":"lost"})"));
    EXPECT_LT(Clock::now() - silent, 5s);
    EXPECT_EQ(traces_starting(helper, "ключи, попытка "), 1u);
    EXPECT_EQ(traces_starting(helper, "disconnected: ConnectionTimeout"), 1u);
}

} // namespace
