// Calls from end to end: the call engine's ProcessMedia starts real helpers that join one loopback room
// with frame keys agreed by the call keys, sound comes from and goes to the private PulseAudio, and the
// camera is a picture of colour bars.
#include "calls/keys.hpp"
#include "calls/process.hpp"
#include "calls/video.hpp"
#include "media-helper/loop.hpp"
#include "media-helper/screen.hpp"
#include "media-helper/tests/helper_process.hpp"
#include "media-helper/tests/x_server.hpp"
#include "room/server.hpp"
#include "room/tests/scripted_room.hpp"

#include "runtime/testing/pulse.hpp"
#include "runtime/tests/support.hpp"

#include "base/hex.hpp"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using namespace wemb::calls;
using wemb_runtime::testing::Pulse;
using wemb_runtime::testing::wait_until;

// The level of 200 ms of what a PulseAudio device plays or records, in dB of full scale.
double level_of(const std::string &device) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
    int error = 0;
    pa_simple *in = pa_simple_new(nullptr, "wemb-test", PA_STREAM_RECORD, device.c_str(), "level", &spec,
                                  nullptr, nullptr, &error);
    if (!in)
        return -200;
    std::vector<std::int16_t> samples(9600);
    const bool ok = pa_simple_read(in, samples.data(), samples.size() * 2, &error) >= 0;
    pa_simple_free(in);
    if (!ok)
        return -200;
    double sum = 0;
    for (auto s : samples)
        sum += double(s) * s;
    const double rms = std::sqrt(sum / double(samples.size())) / 32768.0;
    return rms > 0 ? 20 * std::log10(rms) : -200;
}

// One side of the call: its helper and what it reported.
struct Side {
    std::string identity;
    std::shared_ptr<process::ProcessMedia> media = process::ProcessMedia::start();
    std::optional<media::Events> events = media ? std::optional(media->events()) : std::nullopt;
    std::vector<media::MediaEvent> seen = {};

    // Every event so far of kind E.
    template <class E> std::vector<E> all() {
        while (events) {
            auto e = events->try_recv();
            if (!e)
                break;
            seen.push_back(std::move(*e));
        }
        std::vector<E> out;
        for (auto &e : seen)
            if (auto *x = std::get_if<E>(&e))
                out.push_back(*x);
        return out;
    }
    template <class E, class F> std::optional<E> wait_for(F match) {
        std::optional<E> found;
        wait_until([&] {
            for (auto &e : all<E>())
                if (match(e)) {
                    found = e;
                    return true;
                }
            return false;
        });
        return found;
    }
};

// Keys as two members of a call hold them: each its own, each the other's opened from its sealed box.
struct Keys {
    wemb_calls::CallKeys own;
    std::map<std::string, wemb_calls::Secret> peers;
};

void give(Side &side, const std::string &identity, std::uint32_t index, const wemb_calls::Secret &key) {
    side.media->frame_key(identity, index, key.bytes());
}

class CallTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = Pulse::missing(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(Pulse::shared().ready());
        ::setenv("WEMB_MEDIA", WEMB_MEDIA_PROGRAM, 1);
        ::setenv("WEMB_MEDIA_FAKE", "loopback", 1);
        for (const auto *who : {"ann", "bob", "cat"})
            server.grant(std::string("t-") + who, "call", who);
    }

    // The call keys of ann and bob, each with the other's frame key opened from its box.
    std::pair<Keys, Keys> agree() {
        auto ann = wemb_calls::CallKeys::create("call-1", "ann");
        auto bob = wemb_calls::CallKeys::create("call-1", "bob");
        EXPECT_TRUE(ann && bob);
        auto for_bob = ann->seal("bob", bob->public_key());
        auto for_ann = bob->seal("ann", ann->public_key());
        auto at_bob = bob->open(*for_bob, "ann", ann->public_key(), ann->index());
        auto at_ann = ann->open(*for_ann, "bob", bob->public_key(), bob->index());
        EXPECT_TRUE(at_bob && at_ann);
        Keys a{std::move(*ann), {{"bob", *at_ann}}};
        Keys b{std::move(*bob), {{"ann", *at_bob}}};
        return {std::move(a), std::move(b)};
    }

    void keys_to(Side &side, const Keys &keys) {
        give(side, keys.own.identity(), keys.own.index(), keys.own.key());
        for (const auto &[who, key] : keys.peers)
            give(side, who, 0, key); // opened before any rotation
    }

    void join(Side &side, bool microphone, bool camera) {
        // The sound is measured as it crosses: the microphone's processing would reshape the steady tone.
        media::AudioChoice raw;
        raw.noise_suppression = raw.echo_cancellation = raw.auto_gain = false;
        raw.shortcuts = false;
        side.media->audio(raw);
        side.media->connect(server.url("call"), "t-" + side.identity, side.identity, microphone, camera);
        ASSERT_TRUE(side.wait_for<media::event::Connected>([](auto &) { return true; }));
    }

    // The newest picture of a video block, once one is there.
    static std::optional<video::Frame> picture(const media::event::Video &v, std::uint64_t after = 0) {
        auto reader = video::Reader::open(v.mapping, v.size);
        if (!reader)
            return std::nullopt;
        std::optional<video::Frame> frame;
        wait_until([&] { return (frame = video::read_frame(*reader, after)).has_value(); });
        return frame;
    }

    wemb_room::RoomServer server;
};

// The bars' middles, left to right: white, red, green, blue.
void expect_bars(const QImage &image) {
    const QRgb want[] = {qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int bar = 0; bar < 4; ++bar) {
        const QRgb got = image.pixel(image.width() * (2 * bar + 1) / 8, image.height() / 2);
        EXPECT_NEAR(qRed(got), qRed(want[bar]), 40) << bar;
        EXPECT_NEAR(qGreen(got), qGreen(want[bar]), 40) << bar;
        EXPECT_NEAR(qBlue(got), qBlue(want[bar]), 40) << bar;
    }
}

TEST_F(CallTest, ToneAndPicturesCrossTheRoomSealedEndToEnd) {
    auto [ann_keys, bob_keys] = agree();
    Side ann{"ann"}, bob{"bob"};
    ASSERT_TRUE(ann.media && bob.media);
    keys_to(ann, ann_keys);
    keys_to(bob, bob_keys);
    const double tone = level_of("wemb-sine");
    ASSERT_GT(tone, -30);

    join(bob, false, false);
    join(ann, true, true);
    auto video = bob.wait_for<media::event::Video>([](auto &v) { return v.identity == "ann" && !v.screen; });
    ASSERT_TRUE(video);
    auto first = picture(*video);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->image.width(), 1280);
    expect_bars(first->image);
    ASSERT_TRUE(
        bob.wait_for<media::event::PeerTracks>([](auto &t) { return t.identity == "ann" && t.microphone; }));

    // Only ann speaks: what the sink plays is her tone, at the level it was recorded.
    EXPECT_TRUE(wait_until([&] { return std::abs(level_of("wemb-null.monitor") - tone) < 6; }, 30s, 10ms));
    ann.media->microphone(false);
    EXPECT_TRUE(wait_until([&] { return level_of("wemb-null.monitor") < tone - 40; }, 30s, 10ms));
    ann.media->microphone(true);
    EXPECT_TRUE(wait_until([&] { return std::abs(level_of("wemb-null.monitor") - tone) < 6; }, 30s, 10ms));

    // A rotation: bob learns the new key first, then ann seals with it; the pictures go on.
    ASSERT_TRUE(ann_keys.own.rotate());
    give(bob, "ann", ann_keys.own.index(), ann_keys.own.key());
    give(ann, "ann", ann_keys.own.index(), ann_keys.own.key());
    auto reader = video::Reader::open(video->mapping, video->size);
    ASSERT_TRUE(reader);
    const auto before = reader->sequence();
    EXPECT_TRUE(
        wait_until([&] { return reader->sequence() >= before + 2 * 3; })); // a still picture: once a second
    EXPECT_TRUE(wait_until([&] { return std::abs(level_of("wemb-null.monitor") - tone) < 6; }, 30s, 10ms));

    // Cat holds a key of ann that is not hers: it hears of her camera but receives no picture of it.
    Side cat{"cat"};
    ASSERT_TRUE(cat.media);
    give(cat, "ann", ann_keys.own.index(), bob_keys.own.key());
    join(cat, false, false);
    ASSERT_TRUE(
        cat.wait_for<media::event::PeerTracks>([](auto &t) { return t.identity == "ann" && t.camera; }));
    const auto now = reader->sequence();
    ASSERT_TRUE(wait_until([&] { return reader->sequence() >= now + 2 * 3; }));
    EXPECT_TRUE(cat.all<media::event::Video>().empty());

    for (auto *side : {&cat, &ann, &bob})
        side->media->disconnect();
}

TEST_F(CallTest, LeavingAndJoiningAgain) {
    auto [ann_keys, bob_keys] = agree();
    Side bob{"bob"};
    ASSERT_TRUE(bob.media);
    keys_to(bob, bob_keys);
    join(bob, false, false);
    for (int round = 0; round < 2; ++round) {
        Side ann{"ann"};
        ASSERT_TRUE(ann.media);
        keys_to(ann, ann_keys);
        join(ann, false, true);
        const auto joined = std::size_t(round + 1);
        ASSERT_TRUE(wait_until([&] { return bob.all<media::event::PeerJoined>().size() >= joined; }));
        ASSERT_TRUE(wait_until([&] { return bob.all<media::event::Video>().size() >= joined; }));
        const auto video = bob.all<media::event::Video>()[joined - 1];
        EXPECT_EQ(video.identity, "ann");
        auto frame = picture(video);
        ASSERT_TRUE(frame);
        expect_bars(frame->image);
        ann.media->disconnect();
        ASSERT_TRUE(wait_until([&] { return bob.all<media::event::PeerLeft>().size() >= joined; }));
        ASSERT_TRUE(wait_until([&] { return bob.all<media::event::VideoGone>().size() >= joined; }));
    }
    bob.media->disconnect();
}

// Whether a picture shows a colour anywhere on a grid fine enough for a window 100 pixels wide.
bool shows(const QImage &image, QRgb colour) {
    for (int y = 0; y < image.height(); y += 16)
        for (int x = 0; x < image.width(); x += 16) {
            const QRgb got = image.pixel(x, y);
            if (std::abs(qRed(got) - qRed(colour)) < 50 && std::abs(qGreen(got) - qGreen(colour)) < 50 &&
                std::abs(qBlue(got) - qBlue(colour)) < 50)
                return true;
        }
    return false;
}

// Ann shares the X server's screen leaving her program's window out, as the client asks; a window her
// program opens later is in none of the pictures bob receives, while another program's stays in.
TEST_F(CallTest, ASharedScreenLeavesOutTheProgramsWindowsOpenedLater) {
    if (!wemb_media::testing::private_x_server())
        GTEST_SKIP() << "no Xvfb here";
    using wemb_media::testing::ColourWindow;
    const ColourWindow left(0, 0, 960, 1080, 0xff0000), right(960, 0, 960, 1080, 0x0000ff);
    const ColourWindow own(480, 270, 960, 540, 0x00ff00, 7001);
    const auto screens = wemb_media::list_x11_sources(::getpid()).screens;
    ASSERT_FALSE(screens.empty());
    auto [ann_keys, bob_keys] = agree();
    ::setenv("WEMB_MEDIA_FAKE", "loopback,x11", 1);
    Side ann{"ann"};
    ::setenv("WEMB_MEDIA_FAKE", "loopback", 1);
    Side bob{"bob"};
    ASSERT_TRUE(ann.media && bob.media);
    keys_to(ann, ann_keys);
    keys_to(bob, bob_keys);
    join(bob, false, false);
    join(ann, false, false);
    ann.media->share_leaving_out(false, screens[0].id, 720, 30, {own.id()});
    auto video = bob.wait_for<media::event::Video>([](auto &v) { return v.identity == "ann" && v.screen; });
    ASSERT_TRUE(video);
    auto reader = video::Reader::open(video->mapping, video->size);
    ASSERT_TRUE(reader);
    std::optional<video::Frame> frame;
    const auto next = [&] {
        auto f = video::read_frame(*reader, frame ? frame->sequence : 0);
        if (f)
            frame = std::move(f);
        return f.has_value();
    };
    ASSERT_TRUE(wait_until([&] { return next() && !shows(frame->image, qRgb(0, 255, 0)); }));

    const ColourWindow dialog(100, 100, 300, 300, 0xff00ff, 7001), other(1400, 800, 300, 200, 0xffffff, 7002);
    int pictures = 0, magenta = 0;
    const auto watch = [&](auto until) {
        return wait_until([&] {
            if (next()) {
                ++pictures;
                magenta += shows(frame->image, qRgb(255, 0, 255));
            }
            return until();
        });
    };
    EXPECT_TRUE(watch([&] {
        const QRgb got = frame->image.pixel(1033, 600); // the other program's window
        return qRed(got) > 200 && qGreen(got) > 200 && qBlue(got) > 200;
    })) << "the other program's window never came";
    const QRgb beneath = frame->image.pixel(166, 166);
    EXPECT_GT(qRed(beneath), 200);
    EXPECT_LT(qBlue(beneath), 60);
    // Another program's window that changes keeps pictures coming on a loaded machine too.
    ColourWindow ticking(1700, 100, 100, 100, 0xffffff, 7002);
    const int seen = pictures;
    unsigned tick = 0;
    EXPECT_TRUE(watch([&] {
        if (++tick % 20 == 0)
            ticking.paint(tick % 40 ? 0x000000 : 0xffffff);
        return pictures >= seen + 5;
    })) << "of "
        << pictures << " pictures";
    EXPECT_EQ(magenta, 0) << "of " << pictures << " pictures";
    for (auto *side : {&ann, &bob})
        side->media->disconnect();
}

// The server goes while the helper waits for its answer: the call is lost at once, not after the
// request's time limit and its retries.
TEST_F(CallTest, ALostServerIsReportedWithinASecond) {
    wemb_room::testing::ScriptedRoom vanishing(wemb_room::testing::ScriptedRoom::Then::VanishAtFirstRequest);
    Side ann{"ann"};
    ASSERT_TRUE(ann.media);
    ann.media->connect(vanishing.url(), "t-ann", "ann", false, false);
    ASSERT_TRUE(ann.wait_for<media::event::Connected>([](auto &) { return true; }));
    const auto start = std::chrono::steady_clock::now();
    ann.media->publish({{"box", "sealed"}});
    ASSERT_TRUE(ann.wait_for<media::event::Lost>([](auto &) { return true; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    ann.media->disconnect();
}

// This process's sound server held still, as a hung or badly overloaded one is, while the guard lives.
class HeldSoundServer {
public:
    HeldSoundServer() {
        const std::string socket = std::string(std::getenv("PULSE_SERVER")).substr(std::strlen("unix:"));
        for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream comm(entry.path() / "comm"), cmdline(entry.path() / "cmdline");
            std::string name, args((std::istreambuf_iterator<char>(cmdline)), {});
            std::getline(comm, name);
            if (name == "pulseaudio" && args.find(socket) != std::string::npos)
                pid_ = std::stoi(entry.path().filename().string());
        }
        if (pid_ > 0)
            ::kill(pid_, SIGSTOP);
    }
    ~HeldSoundServer() {
        if (pid_ > 0)
            ::kill(pid_, SIGCONT);
    }
    bool held() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// A helper in a busy call (sound both ways, a camera coming in) whose input ends while a command waits
// for a sound server that stopped answering ends by itself, within its bounds.
TEST_F(CallTest, AHelperEndsByItselfWhenItsInputEndsWhileTheSoundServerHangs) {
    using wemb_media::testing::HelperProcess;
    auto [ann_keys, bob_keys] = agree();
    Side bob{"bob"};
    ASSERT_TRUE(bob.media);
    keys_to(bob, bob_keys);
    join(bob, true, true);
    HelperProcess ann(HelperProcess::Loopback{});
    auto key_line = [](const std::string &identity, std::uint32_t index, const wemb_calls::Secret &key) {
        return nlohmann::json{{"do", "key"},
                              {"identity", identity},
                              {"key", wemb_base::hex::encode(key.bytes())},
                              {"index", index}}
            .dump();
    };
    ann.line(key_line("ann", ann_keys.own.index(), ann_keys.own.key()));
    ann.line(key_line("bob", 0, ann_keys.peers.at("bob")));
    ann.line(nlohmann::json{
        {"do", "connect"},
        {"url", server.url("call")},
        {"token", "t-ann"},
        {"microphone", true},
        {"camera",
         false}}.dump());
    // Bob's sound and camera come in: the room is busy whether or not a key picture has come yet.
    ASSERT_TRUE(ann.wait_for(
        [](auto &e) { return e["event"] == "trace" && e["text"] == "звук от bob: Microphone"; }));
    ASSERT_TRUE(ann.wait_for([](auto &e) { return e["event"] == "peer_tracks" && e["camera"] == true; }));
    std::this_thread::sleep_for(500ms);

    HeldSoundServer held;
    ASSERT_TRUE(held.held());
    ann.line(R"({"do":"devices"})");
    std::this_thread::sleep_for(200ms); // the command is waiting for the server
    const auto start = std::chrono::steady_clock::now();
    ann.close_input();
    EXPECT_EQ(ann.wait_exit(20s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, wemb_media::kInputEndLimit + 1s);
}

} // namespace
