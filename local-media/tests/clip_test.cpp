// The clip player: its rounds over a scripted decoder and a hand-moved clock, then whole clips made by
// ffmpeg played on their own thread, with sound through the private sound server.
#include "local-media/clip.hpp"
#include "local-media/testing/clips.hpp"
#include "local-media/tests/sound.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

namespace {

using namespace wemb::video;
namespace fixtures = wemb::video::testing;
using wemb_runtime::testing::wait_until;

// `count` frames `step` apart, reporting `duration`; every fifth frame is a key frame, and seeking
// goes to the key frame at or before the time, as a real decoder does.
class Scripted final : public Frames {
public:
    Scripted(int count, double step, double duration) : count_(count), step_(step), duration_(duration) {}
    double duration() const override { return duration_; }
    std::uint32_t frame_width() const override { return 4; }
    std::uint32_t frame_height() const override { return 2; }
    std::expected<std::variant<Frame, decode::End>, std::string> video() override {
        // A decoder that has run out keeps answering End until a seek moves next_ back.
        if (next_ >= count_)
            return decode::End{};
        Frame f;
        f.width = 4;
        f.height = 2;
        // 4 × 2 pixels of 4 bytes, all holding the frame number, which Rig::showing reads back
        // from the first byte.
        f.bgra.assign(32, std::uint8_t(next_));
        f.time = next_ * step_;
        ++next_;
        return f;
    }
    std::expected<void, std::string> seek(double seconds) override {
        // 0.63 at a step of 0.1 is frame 6, whose key frame is 5. The small addition keeps a
        // quotient just under a whole number, such as 0.3 / 0.1, from falling to the frame before.
        // A time past the end counts as the last frame, so 1.0 in ten frames also lands on 5.
        next_ = std::min(count_ - 1, int(seconds / step_ + 1e-9)) / 5 * 5;
        return {};
    }

private:
    int count_;
    double step_;
    double duration_;
    int next_ = 0;
};

// Drives a Playback by hand on the test's own thread: time passes only when a test changes now.
// The playback's clock reads now through this, so a Rig must stay where it was built, and the
// members' order has now and shared ready before playback.
struct Rig {
    explicit Rig(int count = 10, double step = 0.1, double duration = 1.0, bool loop = false)
        : shared(std::make_shared<Shared>()),
          playback(
              std::make_unique<Scripted>(count, step, duration), Settings{320, 0.0f, false, loop}, shared,
              [this] { return now; }, nullptr) {}

    // Hands out the state as it was under the lock, so a test can check several fields of one
    // moment.
    State state() const {
        std::lock_guard lock(shared->lock);
        return shared->state;
    }
    // The frame on show: its number from the pixels, -1 for none.
    int showing() const {
        auto s = state();
        return s.frame ? int(s.frame->bgra[0]) : -1;
    }
    // Rounds with the clock moved by `dt` before each, `n` times.
    void run(double seconds, double dt = 0.01) {
        // The steps are added up in floating point, so a run may take one round more or less than
        // seconds / dt; the tests therefore stop between frame times and compare positions with a
        // tolerance.
        for (double t = 0; t < seconds; t += dt) {
            now += dt;
            ASSERT_TRUE(playback.round(std::nullopt));
        }
    }
    // One round at the present time: the command takes effect without the clock moving.
    void command(Command c) { ASSERT_TRUE(playback.round(c)); }

    double now = 100.0;
    std::shared_ptr<Shared> shared;
    Playback playback;
};

TEST(ClipPlayback, PlaysEachFrameOnTimeAndEndsAtTheDuration) {
    Rig rig;
    rig.command(Pause{false});
    EXPECT_EQ(rig.showing(), 0);
    rig.run(0.45);
    // At 0.45 s frame 4, due at 0.4, is on show and frame 5 is not due before 0.5.
    EXPECT_EQ(rig.showing(), 4);
    EXPECT_NEAR(rig.state().position, 0.45, 0.02);
    EXPECT_FALSE(rig.state().ended);
    // About 1.05 s in all: past the last frame at 0.9 and past the duration of 1.0.
    rig.run(0.6);
    const auto s = rig.state();
    EXPECT_EQ(rig.showing(), 9);
    EXPECT_TRUE(s.ended);
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(s.position, 1.0) << "an ended clip stands at its duration";
    // With rounds 10 ms apart no frame is late enough to be dropped, so all ten count.
    EXPECT_EQ(s.frames, 10u);
    EXPECT_EQ(rig.playback.wait(), std::chrono::milliseconds(200));
}

TEST(ClipPlayback, PausedAtOnceShowsTheFirstFrameAndStands) {
    Rig rig;
    rig.command(Pause{true});
    EXPECT_EQ(rig.showing(), 0) << "nothing was shown yet: the first frame shows although paused";
    rig.run(2.0);
    EXPECT_EQ(rig.showing(), 0);
    EXPECT_NEAR(rig.state().position, 0.0, 0.02);
    EXPECT_TRUE(rig.state().paused);
    rig.command(Toggle{});
    rig.run(0.25);
    // 0.25 s after resuming, frame 2 (0.2 s) is due. Had the two paused seconds counted, the clip
    // would already be at its end.
    EXPECT_EQ(rig.showing(), 2) << "resumed where it stood";
}

TEST(ClipPlayback, SeekingWhilePausedShowsTheTargetAndStaysPaused) {
    Rig rig;
    rig.run(0.15);
    rig.command(Pause{true});
    rig.command(Seek{0.63});
    const auto s = rig.state();
    // The decoder restarts at key frame 5; frames 5 and 6, at 0.5 and 0.6, lie before 0.63, so the
    // first to show is 7. The position stays at the time asked for, not at the frame's own 0.7.
    EXPECT_EQ(rig.showing(), 7) << "frames before the target are skipped";
    EXPECT_TRUE(s.paused);
    EXPECT_NEAR(s.position, 0.63, 1e-9);
    rig.run(1.0);
    EXPECT_EQ(rig.showing(), 7);
}

TEST(ClipPlayback, SeekingToTheEndShowsTheLastFrame) {
    for (bool paused : {true, false}) {
        Rig rig;
        rig.run(0.15);
        rig.command(Pause{paused});
        // No frame lies at or after 1.0, since the last is at 0.9. Skipping everything before the
        // target would leave the old picture standing, so the last decoded frame has to show.
        rig.command(Seek{1.0});
        rig.run(0.05);
        EXPECT_EQ(rig.showing(), 9) << "not the frame shown before the seek; paused " << paused;
        EXPECT_TRUE(rig.state().ended) << "at the duration the clip has reached its end";
    }
}

TEST(ClipPlayback, SeeksAreClampedAndRestartEndedClips) {
    struct Case {
        double to;
        double position;
    };
    for (const auto &c : {Case{5.0, 1.0}, Case{-3.0, 0.0}}) {
        Rig rig;
        // The seek is the very first round here, so clamping must work before anything has played.
        rig.command(Seek{c.to});
        EXPECT_NEAR(rig.state().position, c.position, 0.01) << c.to;
    }
    Rig rig;
    rig.command(Seek{9.0});
    rig.run(0.1);
    EXPECT_TRUE(rig.state().ended) << "sought beyond the duration: at the end";

    rig.command(Toggle{});
    EXPECT_FALSE(rig.state().ended);
    EXPECT_FALSE(rig.state().paused) << "toggle on an ended clip plays from 0";
    rig.run(0.15);
    // 0.15 s after the restart from 0, frame 1 is on show.
    EXPECT_EQ(rig.showing(), 1);

    rig.run(1.0);
    ASSERT_TRUE(rig.state().ended);
    rig.command(Seek{0.5});
    EXPECT_FALSE(rig.state().paused) << "a seek of an ended clip plays from there";
    rig.run(0.12);
    // From 0.5 another 0.12 s leads to 0.62, where frame 6 is due.
    EXPECT_EQ(rig.showing(), 6);
}

TEST(ClipPlayback, PauseFalseOnAnEndedClipKeepsItAtItsEnd) {
    Rig rig;
    rig.run(1.2);
    ASSERT_TRUE(rig.state().ended);
    // Unlike Toggle and Seek, which start an ended clip again, this command only asks for not
    // being paused and must leave the end as it is.
    rig.command(Pause{false});
    rig.run(0.5);
    EXPECT_TRUE(rig.state().ended);
    EXPECT_EQ(rig.state().position, 1.0);
}

TEST(ClipPlayback, ALoopNeverEndsAndKeepsCounting) {
    Rig rig(10, 0.1, 1.0, true);
    rig.run(3.5);
    const auto s = rig.state();
    EXPECT_FALSE(s.ended);
    EXPECT_FALSE(s.paused);
    // 35 frames fall due in 3.5 s; the bound leaves room for a few lost where the loop starts
    // over. The count runs on across the turns, while the position starts again in each.
    EXPECT_GE(s.frames, 30u);
    EXPECT_LT(s.position, 1.0);
}

TEST(ClipPlayback, WithoutADurationTheClipEndsAfterItsLastFrame) {
    // A duration of 0 stands for an unknown one, so the end has to come from the decoder's End.
    // The last frame is at 0.2, and 0.35 gives it more than one step on show.
    Rig rig(3, 0.1, 0.0);
    rig.run(0.35);
    EXPECT_TRUE(rig.state().ended);
    EXPECT_EQ(rig.showing(), 2);
}

TEST(ClipPlayback, LateFramesAreDropped) {
    Rig rig;
    rig.command(Pause{false});
    // The decoder was away for half a second: what is more than 0.06 s behind is not shown.
    rig.now += 0.5;
    rig.run(0.01);
    const auto s = rig.state();
    // At 0.51 s frames 1 to 4 are at least 0.11 s behind and are passed over; frame 5 is only 0.01
    // s behind. With frame 0 from the first round that makes two shown.
    EXPECT_LT(s.frames, 3u);
    rig.run(0.2);
    EXPECT_EQ(rig.showing(), 7);
}

TEST(ClipPlayer, AClipPlaysToItsEndWithAndWithoutSound) {
    WEMB_NEED_SOUND();
    for (bool sound : {false, true}) {
        const std::string file = fixtures::clip(sound);
        ASSERT_FALSE(file.empty());
        auto clip = Player::start(file, Settings{320, 1.0f, true, false});
        // Waiting for failed as well lets a broken clip stop the wait early and be reported by the
        // check below.
        ASSERT_TRUE(wait_until([&] { return clip->state().ended || clip->state().failed; }));
        const auto s = clip->state();
        EXPECT_FALSE(s.failed) << sound;
        EXPECT_TRUE(s.ended);
        EXPECT_EQ(s.width, 320u);
        EXPECT_EQ(s.height, 180u);
        EXPECT_GE(s.frames, 5u) << "frames are shown, a slow machine drops some";
        ASSERT_TRUE(s.frame);
        EXPECT_EQ(s.frame->width, 320u);
        EXPECT_NEAR(s.position, s.duration, 1e-9);
        clip->toggle();
        ASSERT_TRUE(wait_until([&] { return !clip->state().ended; })) << "toggle plays an ended clip again";
    }
    // Each turn of the loop drops its handle, but the thread ends a little later, hence the wait.
    // The count covers the whole program, so a test that left a thread behind would upset the next
    // one's count.
    ASSERT_TRUE(wait_until([] { return Player::running() == 0; })) << "dropped handles end their threads";
}

TEST(ClipPlayer, AFileThatDoesNotDecodeFails) {
    auto clip = Player::start(std::string("no video here"), Settings{});
    // Starting gives a handle even for bytes that are no video; the failure arrives later, through
    // the state.
    ASSERT_TRUE(wait_until([&] { return clip->state().failed; }));
    EXPECT_FALSE(clip->state().frame);
    clip.reset();
    ASSERT_TRUE(wait_until([] { return Player::running() == 0; }));
}

TEST(ClipPlayer, DroppingAPausedClipEndsItsThread) {
    // The clip loops and is 3 s long, so its thread cannot have ended by itself before the handle
    // is dropped.
    auto clip = Player::start(fixtures::clip(false, 3.0), Settings{320, 0.0f, false, true});
    clip->pause(true);
    // A clip paused from the start still shows its first frame, so the count gets above 0 and
    // proves that the thread has got as far as playing.
    ASSERT_TRUE(wait_until([&] { return clip->state().frames > 0; }));
    EXPECT_EQ(Player::running(), 1);
    clip.reset();
    ASSERT_TRUE(wait_until([] { return Player::running() == 0; }));
}

} // namespace
