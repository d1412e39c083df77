// The video views: what a clip's state shows, the viewer's plan and keys, and over the demo server a
// video that plays in the viewer, one that does not decode, and a note that loops and then plays round
// in its circle.
#include "local-media/clip.hpp"
#include "local-media/tests/sound.hpp"
#include "shell/tests/support.hpp"
#include "shell/video/clips.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using video::clip_view;

wemb::video::State state_at(double position, double duration, bool paused = false) {
    wemb::video::State s;
    s.position = position;
    s.duration = duration;
    s.paused = paused;
    s.frame = std::make_shared<const wemb::video::Frame>();
    return s;
}

TEST(ClipView, TimesRingAndLabelsFollowTheState) {
    // A 2-minute video at 30 s: 0:30 and 2:00 with the slider at a quarter.
    auto v = clip_view(state_at(30, 120), false, 0, false);
    EXPECT_EQ(v.position, "0:30");
    EXPECT_EQ(v.duration, "2:00");
    EXPECT_DOUBLE_EQ(v.fraction, 0.25);
    EXPECT_EQ(v.play_icon, "pause");
    EXPECT_EQ(clip_view(state_at(0, 125), false, 0, false).duration, "2:05");
    // A video without a duration stands at 0.
    v = clip_view(state_at(3, 0), false, 0, false);
    EXPECT_EQ(v.fraction, 0.0);
    EXPECT_EQ(v.duration, "0:00");
    // Nothing plays yet: paused, the play button and 0:00.
    v = clip_view(std::nullopt, false, 0, false);
    EXPECT_TRUE(v.paused && v.overlay && !v.state);
    EXPECT_EQ(v.play_label, "Воспроизвести");
    EXPECT_EQ(v.position, "0:00");

    // A note of 59.5 s shows 1:00 until watched; at 12.3 s it shows 0:47 and a ring of about 20.7 %.
    v = clip_view(state_at(4, 59.5), false, 59.5, false);
    EXPECT_EQ(v.time, "1:00");
    EXPECT_FALSE(v.ring);
    EXPECT_FALSE(v.overlay) << "the loop's picture is there";
    EXPECT_EQ(v.label, "Видеосообщение, 1:00. Воспроизвести");
    v = clip_view(state_at(12.3, 59.5), true, 59.5, false);
    EXPECT_EQ(v.time, "0:47");
    EXPECT_TRUE(v.ring);
    EXPECT_NEAR(v.progress, 0.207, 0.001);
    EXPECT_EQ(v.label, "Видеосообщение, 1:00. Пауза");
    v = clip_view(state_at(12.3, 59.5, true), true, 59.5, false);
    EXPECT_TRUE(v.overlay) << "a paused watched note shows its play badge";
    EXPECT_EQ(v.label, "Видеосообщение, 1:00. Воспроизвести");
    EXPECT_TRUE(clip_view(state_at(1, 5), false, 5, true).overlay) << "opening shows the spinner badge";
    // Without its own length the note takes the clip's.
    EXPECT_EQ(clip_view(state_at(0, 7), false, 0, false).time, "0:07");
}

TEST(ClipView, TheRingStartsAtTheTopAndRunsClockwise) {
    EXPECT_TRUE(video::ring_points(0, 220, 220).empty());
    EXPECT_TRUE(video::ring_points(-1, 220, 220).empty());
    const auto full = video::ring_points(7, 220, 220);
    ASSERT_EQ(full.size(), 97u) << "a full ring is 96 segments";
    EXPECT_NEAR(full.front().x(), 110, 1e-9);
    EXPECT_NEAR(full.front().y(), 4, 1e-9) << "4 px inside the edge, at the top";
    const auto quarter = video::ring_points(0.25, 220, 220);
    ASSERT_EQ(quarter.size(), 25u);
    EXPECT_NEAR(quarter.back().x(), 216, 1e-9) << "a quarter ends at the right";
    EXPECT_NEAR(quarter.back().y(), 110, 1e-9);
    EXPECT_EQ(video::ring_points(0.001, 220, 220).size(), 3u) << "at least two segments";
}

TEST(VideoViewer, ArrowStepsStayWithinTheClip) {
    struct Case {
        double position, duration;
        int direction;
        double want;
    };
    for (const auto &c : {Case{3, 60, -1, 0}, Case{58, 60, 1, 60}, Case{30, 60, 1, 35}, Case{30, 60, -1, 25},
                          Case{10, 0, 1, 0}, Case{10, -1, -1, 0}}) {
        EXPECT_DOUBLE_EQ(video::stepped(c.position, c.duration, c.direction), c.want)
            << c.position << " of " << c.duration << " by " << c.direction;
    }
}

TEST(VideoViewer, APreparedNoteNeverOpensTheViewer) {
    clips::Clips clips;
    std::vector<store::Message> messages(2);
    messages[0].id = 1;
    messages[0].file_card = store::FileCard{};
    messages[0].file_card->kind = store::FileKind::VideoMessage;
    messages[1].id = 2;
    messages[1].file_card = store::FileCard{};
    messages[1].file_card->kind = store::FileKind::Video;
    EXPECT_FALSE(video::viewer_plan(clips, messages).shown);
    clips.fetching = "note";
    clips.asked = 1;
    EXPECT_FALSE(video::viewer_plan(clips, messages).shown);
    clips.fetching = "clip";
    clips.asked = 2;
    auto plan = video::viewer_plan(clips, messages);
    EXPECT_TRUE(plan.shown && plan.loading);
    clips.asked = 99;
    EXPECT_TRUE(video::viewer_plan(clips, messages).shown) << "a message no longer listed is a video";
    clips.fetching.reset();
    clips.watched = clips::Watching{"clip", false, nullptr, nullptr};
    plan = video::viewer_plan(clips, messages);
    EXPECT_TRUE(plan.shown && !plan.loading);
    clips.watched->round = true;
    EXPECT_FALSE(video::viewer_plan(clips, messages).shown) << "a note plays in its circle";
}

const store::Message *message_of(store::Store &store, store::FileKind kind) {
    for (const auto &m : store.lists.messages)
        if (m.file_card && m.file_card->kind == kind)
            return &m;
    return nullptr;
}

QString text_of(ui::testing::Harness &h, const QString &id) {
    auto *item = h.find(id);
    return item ? item->property("text").toString() : QString();
}

TEST(VideoScenario, AVideoPlaysInTheViewerAndANotePlaysRound) {
    WEMB_NEED_SOUND();
    store::StoreContext stores;
    // Set while the player is given bytes that are no video.
    bool damaged = false;
    stores.clip_player = [&damaged](std::string bytes, wemb::video::Settings settings) {
        if (damaged)
            bytes = "no video here";
        return wemb::video::Player::start(std::move(bytes), settings);
    };
    {
        testing::Demo demo(stores);
        for (bool light : {true, false}) {
            std::optional<testing::English> english;
            if (!light)
                english.emplace();
            // Tall enough for the chat's video and note above its later messages.
            testing::DemoWindow w(demo, light, {}, {1280, 1500});
            ASSERT_TRUE(w.shell);
            auto &h = w.h;
            constexpr std::int64_t kConcert = 205;
            w.shell->open_chat(kConcert);
            ASSERT_TRUE(testing::until([&] { return w.store().lists.history_chat == kConcert; }));
            ASSERT_TRUE(testing::until([&] { return message_of(w.store(), store::FileKind::VideoMessage); }));
            const store::Message note = *message_of(w.store(), store::FileKind::VideoMessage);
            const store::Message clip = *message_of(w.store(), store::FileKind::Video);
            const QString circle = QStringLiteral("circle-%1").arg(note.id);
            const QString card = QStringLiteral("video-%1").arg(clip.id);
            ASSERT_TRUE(h.wait_until([&] { return h.find(circle) && h.find(circle)->isVisible(); }));

            // The note loops silently while it is shown: its picture comes and moves.
            const std::string note_key = note.file_card->id.toStdString();
            ASSERT_TRUE(testing::until([&] {
                auto loop = w.store().loops.find(note_key);
                return loop != w.store().loops.end() && loop->second.clip &&
                       loop->second.clip->state().frames > 3;
            }));
            ASSERT_TRUE(h.wait_until(
                [&] { return h.find("circle-picture-" + QString::number(note.id))->isVisible(); }));
            h.screenshot(light ? "video-note-loop-light" : "video-note-loop-dark");

            // A click plays it with sound in place: the ring and the time left, never the viewer.
            ASSERT_TRUE(h.click(circle));
            ASSERT_TRUE(testing::until([&] {
                const auto &watched = w.store().clips.watched;
                return watched && watched->round && watched->clip && watched->clip->state().position > 0.5;
            }));
            EXPECT_FALSE(testing::shown(h, "video-viewer")) << "a note never opens the viewer";
            ASSERT_TRUE(
                h.wait_until([&] { return h.find("circle-ring-" + QString::number(note.id))->isVisible(); }));
            h.screenshot(light ? "video-note-playing-light" : "video-note-playing-dark");
            EXPECT_FALSE(video::Videos::of(*w.shell).key(Qt::Key_Space))
                << "a note playing in its circle does not take the keys";
            // At its end the note closes and its loop comes back.
            ASSERT_TRUE(testing::until([&] { return !w.store().clips.watched; }, 60s));
            ASSERT_TRUE(testing::until([&] { return w.store().loops.contains(note_key); }));

            // The video card opens the viewer: spinner first, then the picture with its controls.
            ASSERT_TRUE(h.wait_until([&] { return h.find(card) && h.find(card)->isVisible(); }));
            ASSERT_TRUE(h.click(card));
            ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "video-viewer"); }));
            ASSERT_TRUE(testing::until([&] {
                const auto &watched = w.store().clips.watched;
                return watched && !watched->round && watched->clip && watched->clip->state().position > 1.0;
            }));
            ASSERT_TRUE(h.wait_until([&] { return text_of(h, "video-position") != "0:00"; }));
            EXPECT_EQ(text_of(h, "video-duration"), "0:05");
            h.screenshot(light ? "video-viewer-playing-light" : "video-viewer-playing-dark");

            // The picture pauses; the arrows seek; the end keeps the viewer open on its last picture.
            ASSERT_TRUE(h.click("video-toggle"));
            ASSERT_TRUE(testing::until([&] { return w.store().clips.watched->clip->state().paused; }));
            ASSERT_TRUE(h.press("left"));
            ASSERT_TRUE(testing::until([&] { return w.store().clips.watched->clip->state().position < 0.5; }))
                << "5 s back from about 1 s goes to 0";
            EXPECT_TRUE(w.store().clips.watched->clip->state().paused) << "a paused clip stays paused";
            ASSERT_TRUE(h.press("right"));
            ASSERT_TRUE(h.press("right"));
            ASSERT_TRUE(
                testing::until([&] { return w.store().clips.watched->clip->state().position > 4.9; }));
            ASSERT_TRUE(h.press("space"));
            ASSERT_TRUE(testing::until([&] { return w.store().clips.watched->clip->state().ended; }));
            ASSERT_TRUE(h.wait_until([&] { return text_of(h, "video-position") == "0:05"; }));
            EXPECT_TRUE(h.find("video-viewer")->isVisible());
            h.screenshot(light ? "video-viewer-ended-light" : "video-viewer-ended-dark");

            // Escape closes it and ends the clip.
            ASSERT_TRUE(h.press("escape"));
            EXPECT_FALSE(w.store().clips.watched);
            ASSERT_TRUE(h.wait_until([&] { return !h.find("video-viewer")->isVisible(); }));

            // A clip that does not decode: the viewer says so, then its card does until a click tries
            // again and it plays.
            const QString failure = QStringLiteral("video-failed-%1").arg(clip.id);
            const QString icon = QStringLiteral("video-icon-%1").arg(clip.id);
            damaged = true;
            ASSERT_TRUE(h.click(card));
            ASSERT_TRUE(h.wait_until([&] { return h.find("video-failed")->isVisible(); }));
            ASSERT_TRUE(h.press("escape"));
            ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, failure); }));
            EXPECT_EQ(text_of(h, failure), store::text::tr("Не удалось воспроизвести видео"));
            EXPECT_EQ(h.find(icon)->property("name"), "refresh-cw");
            h.screenshot(light ? "video-card-failed-light" : "video-card-failed-dark");
            damaged = false;
            ASSERT_TRUE(h.click(card));
            ASSERT_TRUE(testing::until([&] {
                const auto &watched = w.store().clips.watched;
                return watched && watched->clip && watched->clip->state().position > 0.2;
            }));
            ASSERT_TRUE(h.press("escape"));
            ASSERT_TRUE(h.wait_until([&] { return !testing::shown(h, failure); }));
            EXPECT_EQ(h.find(icon)->property("name"), "play");
        }
    }
    EXPECT_TRUE(testing::until([] { return wemb::video::Player::running() == 0; })) << "no clip plays on";
}

} // namespace
} // namespace wemb::shell
