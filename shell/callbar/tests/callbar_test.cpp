// The call bar and the picture-in-picture windows: which feed a window shows, where it sits, when each
// part shows, and in the window: the bar's buttons act without unfolding the call, a click on the bar
// or the window unfolds it, a drop on a corner moves the window there and keeps the corner.
#include "model/store_text.hpp"
#include "shell/callbar/callbar.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"
#include "ui/root.hpp"
#include "ui/video_picture.hpp"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace wemb::shell {
namespace {

using wemb::calls::video::Feed;
using namespace std::chrono_literals;

// A plain 16:9 picture. For the choice of a feed it matters that the image is there, not what it
// shows; the colour is for the screenshots.
QImage frame(QColor colour) {
    QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// With picture false the image stays null, which is how these tests make a feed that has been
// announced but has no picture yet. The key becomes the track, the name by which a room's focus
// finds a feed.
Feed feed(const char *who, const char *key, bool screen, bool picture = true) {
    Feed f;
    f.identity = who;
    f.track = key;
    f.screen = screen;
    if (picture)
        f.image = frame(Qt::darkCyan);
    return f;
}

// The fold over the comma pushes from left to right, so a feed's index in the result is its place
// in the argument list. The expected indices below rest on that.
template <class... F> std::vector<Feed> feeds(F &&...f) {
    std::vector<Feed> out;
    (out.push_back(std::forward<F>(f)), ...);
    return out;
}

using wemb::calls::session::CallPhase;
using wemb::calls::session::Session;

// A call of this phase with the peer 9, its own media identity "me" once it has joined.
call::CallState call_in(CallPhase phase, bool joined = false) {
    // The session is built straight in the wanted phase, without the inputs that would lead there.
    // Effects left over from the join are drained before returning, since Calls::step would
    // otherwise run them with the first input of a test.
    call::CallState c{Session(phase, "c1", "9", false)};
    if (joined)
        c.session.handle(wemb::calls::session::input::Joined{"me"});
    (void)c.session.take_effects();
    return c;
}

// Each case puts the feed that should win behind a lesser one where it can, so that simply taking
// the first feed would fail.
TEST(CallBar, TheWindowsFeedInOrderOfPreference) {
    const std::optional<std::string> me = "me";
    struct Case {
        std::vector<Feed> feeds;
        std::optional<std::string> own;
        std::optional<std::size_t> shown;
    };
    // The expected value is an index into the case's own feeds, or nothing when no feed can be
    // shown.
    std::vector<Case> cases;
    // The peer's screen share before the peer's camera, then the own camera, then the own screen.
    cases.push_back({feeds(feed("peer", "a", false), feed("peer", "b", true)), me, 1});
    cases.push_back({feeds(feed("me", "a", false), feed("peer", "b", false)), me, 1});
    // Among the own feeds the order turns round: the camera at index 1 beats the screen share at
    // index 0, while for the peer the screen share wins.
    cases.push_back({feeds(feed("me", "s", true), feed("me", "c", false)), me, 1});
    cases.push_back({feeds(feed("me", "s", true)), me, 0});
    // The peer's screen share would win, but it has no picture, so it is passed over and the
    // camera at index 1 is taken.
    cases.push_back({feeds(feed("peer", "b", true, false), feed("peer", "c", false)), me, 1});
    cases.push_back({feeds(feed("peer", "c", false, false)), me, std::nullopt});
    // Not knowing who is who: the first screen share, then the first camera.
    cases.push_back({feeds(feed("me", "c", false), feed("peer", "s", true)), std::nullopt, 1});
    // Without an own identity "me" is an identity like any other, so the first camera wins, index
    // 0, where the same pair with a known identity gives 1.
    cases.push_back({feeds(feed("me", "c", false), feed("peer", "d", false)), std::nullopt, 0});
    cases.push_back({{}, std::nullopt, std::nullopt});
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(callbar::call_feed(cases[i].feeds, cases[i].own), cases[i].shown) << "case " << i;

    const std::vector<Feed> room =
        feeds(feed("a", "cam-a", false), feed("b", "screen-b", true), feed("c", "cam-c", false));
    EXPECT_EQ(callbar::voice_feed(room, "cam-c"), 2u);
    EXPECT_EQ(callbar::voice_feed(room, std::nullopt), 1u) << "nothing focused: the first screen share";
    // A focus on a track that is no longer among the feeds counts as no focus, so the choice falls
    // back to the screen share at index 1.
    EXPECT_EQ(callbar::voice_feed(room, "gone"), 1u);
    EXPECT_EQ(callbar::voice_feed(feeds(feed("a", "cam-a", false), feed("c", "cam-c", false)), std::nullopt),
              0u)
        << "no screen share: the first video";
    EXPECT_EQ(callbar::voice_feed(feeds(feed("a", "cam-a", false, false)), std::nullopt), std::nullopt);

    // The corners run 0 top left, 1 top right, 2 bottom left, 3 bottom right. The distance from
    // the side is 16 for all four; the one from the edge is 72 at the top and 96 at the bottom.
    EXPECT_EQ(callbar::corner(0), (callbar::Corner{true, true, 16, 72}));
    EXPECT_EQ(callbar::corner(1), (callbar::Corner{false, true, 16, 72}));
    EXPECT_EQ(callbar::corner(2), (callbar::Corner{true, false, 16, 96}));
    EXPECT_EQ(callbar::corner(3), (callbar::Corner{false, false, 16, 96}));
    EXPECT_EQ(callbar::corner(200), callbar::corner(3)) << "any other corner is the bottom right";
}

// One input is changed step by step and the layer computed anew after each change, so a check also
// depends on what the steps before it left in c, v and in.
TEST(CallBar, WhatShowsFollowsTheCallTheRoomAndTheDialogs) {
    call::CallState c = call_in(CallPhase::Active);
    c.folded = true;
    c.peer_name = "Аня";
    // The talk began at 100 s and now is 165 s, so 65 seconds have passed and the bar reads 1:05.
    c.talk_since = std::chrono::steady_clock::time_point(100s);
    c.feeds = feeds(feed("peer", "cam", false));
    callbar::LayerInput in;
    in.call = &c;
    in.now = std::chrono::steady_clock::time_point(165s);
    auto l = callbar::layer(in);
    EXPECT_TRUE(l.bar);
    EXPECT_EQ(l.bar_text, "Аня · 1:05");
    EXPECT_EQ(l.bar_label, "Вернуться к звонку: Аня · 1:05");
    EXPECT_EQ(l.mic_label, "Выключить микрофон");
    EXPECT_EQ(l.mic_icon, "mic");
    EXPECT_TRUE(l.call_pip);
    EXPECT_EQ(l.call_label, "Развернуть звонок с собеседником Аня. Перетащите в другой угол");
    EXPECT_FALSE(l.corners);
    // Only the session is replaced; talk_since stays set. The bar still shows the calling text, so
    // the phase decides the text and not whether a talk time is there.
    c.session = Session(CallPhase::Calling, std::nullopt, "9", false);
    c.session.handle(wemb::calls::session::input::ToggleMicrophone{});
    l = callbar::layer(in);
    EXPECT_EQ(l.bar_text, "Аня · Звонок…");
    EXPECT_EQ(l.mic_icon, "mic-off");
    EXPECT_EQ(l.mic_label, "Включить микрофон");

    in.dialogs = 1;
    l = callbar::layer(in);
    EXPECT_TRUE(l.bar) << "the bar stays under a dialog";
    EXPECT_FALSE(l.call_pip) << "no window while a dialog is open";
    in.dialogs = 0;
    // The targets need a window to move as well as a drag: a few lines below dragging is still
    // true, but with the call unfolded there is no window and so no corners.
    in.dragging = true;
    EXPECT_TRUE(callbar::layer(in).corners);
    c.folded = false;
    l = callbar::layer(in);
    EXPECT_FALSE(l.bar || l.call_pip || l.corners) << "an unfolded call is its own screen";

    // A room: its window hides while its stage is in view.
    using wemb::calls::room::RoomPhase;
    voice::VoiceState v = testing::voice_room(RoomPhase::Connected, 51, "Голосовой", Place::community(5));
    v.feeds = feeds(feed("b", "screen-b", true));
    in = {};
    // The input was reset just above, so the folded call and the drag are gone and the room is
    // looked at alone.
    in.voice = &v;
    struct Case {
        bool stage;
        Place open;
        bool pip;
    };
    // The room is channel 51 of community 5. With the stage shown, its window hides in a community
    // view, here 5 and also 9, and in chat 51 itself; at home and in chat 52 it shows. Without the
    // stage it shows even in community 5.
    for (const Case &k : {Case{false, Place::community(5), true}, Case{true, Place::community(5), false},
                          Case{true, Place::community(9), false}, Case{true, Place::home(), true},
                          Case{true, Place::chat(51), false}, Case{true, Place::chat(52), true}}) {
        in.stage_shown = k.stage;
        in.open = k.open;
        EXPECT_EQ(callbar::layer(in).voice_pip, k.pip) << k.stage << " " << k.open.id;
    }
    in.stage_shown = false;
    EXPECT_EQ(callbar::layer(in).voice_label,
              "Вернуться в голосовой канал Голосовой. Перетащите в другой угол");
    {
        // This room has a feed with a picture too, so the phase alone keeps the window away:
        // joining is not enough, the room has to be connected.
        voice::VoiceState joining =
            testing::voice_room(RoomPhase::Joining, 51, "Голосовой", Place::community(5));
        joining.feeds = feeds(feed("b", "screen-b", true));
        // The input holds a plain pointer, and joining lives only in this block, so the pointer is
        // set back to v before the block ends.
        in.voice = &joining;
        EXPECT_FALSE(callbar::layer(in).voice_pip);
        in.voice = &v;
    }
    // An expanded room gives up its corner window even with nothing focused; the full stream needs
    // both the expansion and a focused track.
    v.expanded = true;
    EXPECT_FALSE(callbar::layer(in).voice_pip);
    EXPECT_FALSE(callbar::layer(in).full) << "nothing focused";
    v.focused = "screen-b";
    l = callbar::layer(in);
    EXPECT_TRUE(l.full);
    EXPECT_FALSE(l.voice_pip);
    // The call is folded and has a picture, which gave it a window at the start of the test. The
    // room's presence is what takes it away.
    c.folded = true;
    in.call = &c;
    v.expanded = false;
    EXPECT_FALSE(callbar::layer(in).call_pip) << "in a room the call has no window of its own";
}

// A window with a folded call already in it. The settings are declared before the window because
// the context hands out a pointer to them: members are destroyed in reverse order, so the window
// goes first.
struct FoldedCall : ::testing::Test {
    settings::Global settings{settings::Settings{}};
    std::unique_ptr<testing::OfflineWindow> shown;
    testing::Window *window = nullptr;
    Shell *shell = nullptr;

    // Read in SetUp, which runs once the object is fully built, so the override of a derived
    // fixture takes effect.
    virtual bool light() const { return false; }
    void SetUp() override {
        ShellContext context;
        context.settings = &settings;
        shown = std::make_unique<testing::OfflineWindow>(light(), context);
        window = &shown->window;
        shell = &shown->shell;
        // The session has joined as "me", so the window can tell the own feed from the peer's. The
        // own one stands first in the list, yet the peer's picture is the one to show.
        call::CallState c = call_in(CallPhase::Connecting, true);
        c.folded = true;
        c.peer_name = "Аня Смирнова";
        c.feeds = feeds(feed("me", "own", false), feed("peer", "cam", false));
        c.feeds[1].image = frame(QColor(0x3d, 0x6f, 0xa8));
        // The call is put straight into the shared state, before the first show and without a
        // media back-end. Inputs still go through the session, and command_media drops the media
        // commands they cause.
        call::Live::of(*shell).call = std::move(c);
        shown->show();
    }
    // The item's rectangle in the coordinates of the centre. A missing item gives an empty
    // rectangle, so the comparison fails instead of a null pointer being followed.
    QRectF in_centre(const char *id) {
        QQuickItem *item = window->harness.find(id);
        QQuickItem *centre = window->harness.find("centre");
        return item && centre ? item->mapRectToItem(centre, QRectF(0, 0, item->width(), item->height()))
                              : QRectF();
    }
};

TEST_F(FoldedCall, TheBarsButtonsActWithoutUnfoldingAndACornerDropMovesTheWindow) {
    auto &h = window->harness;
    QQuickItem *centre = h.find("centre");
    ASSERT_NE(centre, nullptr);
    ASSERT_NE(h.find("call-bar"), nullptr);
    EXPECT_TRUE(h.find("call-bar")->isVisible());
    EXPECT_EQ(h.find("call-bar")->height(), 32);
    ASSERT_TRUE(h.find("call-pip")->isVisible());
    const QRectF pip = in_centre("call-pip");
    EXPECT_EQ(pip.size(), QSizeF(320, 180));
    // The right edge lies 16 px and the bottom edge 96 px inside the centre, the distances of
    // corner 3.
    EXPECT_EQ(pip.right(), centre->width() - 16) << "bottom right by default";
    EXPECT_EQ(pip.bottom(), centre->height() - 96);
    h.screenshot("callbar-folded-dark");

    ASSERT_TRUE(h.click("call-bar-mic"));
    testing::settle();
    EXPECT_TRUE(call::Live::of(*shell).call->folded) << "the microphone does not unfold the call";
    EXPECT_FALSE(call::Live::of(*shell).call->session.microphone())
        << "the microphone went off through the call";
    EXPECT_EQ(h.find("call-bar-mic")->property("label").toString(), "Включить микрофон");

    // Dragged onto the top-left target: both windows go there, and the corner is kept in the settings.
    QQuickWindow *w = window->window();
    // The middle of the 320 by 180 window, so the pointer holds it well inside its edges.
    const QPointF from = h.find("call-pip")->mapToScene({160, 90});
    const QPointF to = centre->mapToScene({120, 140});
    QTest::mousePress(w, Qt::LeftButton, {}, from.toPoint());
    // The pointer travels in twelve small moves with 10 ms before each, so the window sees a drag
    // under way and not one jump.
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(w, (from + (to - from) * (i / 12.0)).toPoint(), 10);
    // The button is still down here: the targets can only be checked between the last move and the
    // release.
    testing::settle();
    ASSERT_NE(h.find("pip-corners"), nullptr);
    EXPECT_TRUE(h.find("pip-corners")->isVisible()) << "the targets show while a window is dragged";
    h.screenshot("callbar-dragging");
    QTest::mouseRelease(w, Qt::LeftButton, {}, to.toPoint());
    testing::settle();
    EXPECT_EQ(settings.get().pip_corner, 0);
    EXPECT_FALSE(h.find("pip-corners")->isVisible());
    // The coordinates are those of the whole centre, whose top 32 px the bar takes, so 72 px below
    // the bar is 104.
    EXPECT_EQ(in_centre("call-pip").topLeft(), QPointF(16, 32 + 72)) << "below the bar, 16 px and 72 px in";

    // A dialog hides the window until it closes.
    ASSERT_TRUE(h.press("ctrl-/"));
    testing::settle();
    EXPECT_FALSE(h.find("call-pip")->isVisible());
    ui::RootItem::of(window->window())->dialogs()->close_top();
    ASSERT_TRUE(h.wait_until([&] { return h.find("call-pip")->isVisible(); }));

    // An ended call stays in the state for a moment before Calls clears it, which is why the lines
    // below can still read the call and click its window.
    ASSERT_TRUE(h.click("call-bar-end"));
    EXPECT_EQ(call::Live::of(*shell).call->phase(), CallPhase::Ended) << "hung up";
    EXPECT_TRUE(call::Live::of(*shell).call->folded) << "without unfolding";
    EXPECT_EQ(callbar::CallBar::of(*shell).shown().bar_text,
              "Аня Смирнова · " + store::text::tr("Звонок завершён"));
    ASSERT_TRUE(h.click("call-pip"));
    testing::settle();
    EXPECT_FALSE(call::Live::of(*shell).call->folded) << "the window unfolds the call";
    EXPECT_FALSE(h.find("call-bar")->isVisible());
}

struct FoldedCallLight : FoldedCall {
    bool light() const override { return true; }
};

TEST_F(FoldedCallLight, TheBarInTheLightThemeAndInEnglish) {
    // The language is one variable for the whole process, so the last line of the test sets
    // Russian again for the tests that follow.
    i18n::NOW = i18n::Lang::English;
    // As a change of the settings does: the views' own texts follow too, not only the entities' plans.
    shell->settings_changed();
    testing::settle();
    EXPECT_EQ(window->harness.find("call-bar-mic")->property("label").toString(), "Turn Off Microphone");
    window->harness.screenshot("callbar-folded-light-en");
    ASSERT_TRUE(window->harness.click("call-bar"));
    EXPECT_FALSE(call::Live::of(*shell).call->folded);
    i18n::NOW = i18n::Lang::Russian;
}

// The room's way back and its full stream in a real window, with no call beside it.
TEST(VoiceRoom, TheWindowTakesTheUserBackToTheRoomAndTheFullStreamLeavesOnADoubleClick) {
    testing::OfflineWindow shown;
    Shell &shell = shown.shell;
    voice::VoiceState v =
        testing::voice_room(wemb::calls::room::RoomPhase::Connected, 40, "Курилка", Place::chat(40));
    v.feeds = feeds(feed("b", "screen-b", true));
    call::Live::of(shell).voice = std::move(v);
    shown.show();
    auto &h = shown.h;
    ASSERT_TRUE(h.find("voice-pip")->isVisible());
    EXPECT_FALSE(h.find("call-pip")->isVisible());
    h.screenshot("voice-pip");
    ASSERT_TRUE(h.click("voice-pip"));
    testing::settle();
    EXPECT_EQ(shell.open(), Place::chat(40));
    // Both conditions for hiding the window now hold: the stage is shown and the open chat is the
    // room's own.
    EXPECT_TRUE(shell.stage_shown);
    EXPECT_FALSE(h.find("voice-pip")->isVisible()) << "the stage is in view";

    // The state is changed directly here, past any handler, so the shell has to be told to repaint
    // before the views follow.
    call::Live::of(shell).voice->expanded = true;
    call::Live::of(shell).voice->focused = "screen-b";
    shell.repaint();
    testing::settle();
    QQuickItem *full = h.find("voice-full");
    ASSERT_TRUE(full && full->isVisible());
    h.screenshot("voice-full");
    h.click(full);
    testing::settle();
    EXPECT_TRUE(call::Live::of(shell).voice->expanded) << "a single click does nothing";
    ASSERT_TRUE(h.click("voice-full-leave"));
    testing::settle();
    EXPECT_FALSE(call::Live::of(shell).voice->expanded);
    EXPECT_FALSE(full->isVisible());
}

// The video item inside a view.
ui::VideoPictureItem *video_in(QQuickItem *item) {
    // A view that was not found may be passed in as it is; the answer is then null too.
    if (item == nullptr)
        return nullptr;
    if (auto *video = qobject_cast<ui::VideoPictureItem *>(item))
        return video;
    // Depth first, so with several videos in a view the first one met in child order is returned.
    for (auto *child : item->childItems())
        if (auto *video = video_in(child))
            return video;
    return nullptr;
}

// Each view of a stream says the size it shows it at: the stage's tile alone reads it small, the full
// window over the stage reads it large until it closes, and once the stage is gone the window in the
// corner reads it at its own size.
TEST(VoiceRoom, AStreamIsReadAtTheSizeOfItsLargestView) {
    auto block = wemb::calls::video::demo_screen(1920, 1080);
    ASSERT_TRUE(block);
    // Clears the block's running flag on every way out of the test, including the early return of
    // a failed ASSERT.
    struct Stop {
        std::shared_ptr<std::atomic<bool>> running;
        ~Stop() { running->store(false); }
    } stop{block->running};
    testing::OfflineWindow shown;
    Shell &shell = shown.shell;
    voice::VoiceState v =
        testing::voice_room(wemb::calls::room::RoomPhase::Connected, 40, "Курилка", Place::chat(40));
    // The feed begins without a picture, so any image seen later was read through the reader.
    v.feeds = feeds(feed("b", "screen-b", true, false));
    v.feeds[0].reader = wemb::calls::video::Reader::open(block->name, block->size);
    ASSERT_TRUE(v.feeds[0].reader);
    call::Live::of(shell).voice = std::move(v);
    shown.show();
    auto &h = shown.h;
    // A reference into the state's feeds. It holds because the test neither adds or removes a feed
    // nor replaces the room afterwards.
    const Feed &stream = call::Live::of(shell).voice->feeds[0];
    // The room's poll, as often as the event loop runs.
    auto read_at = [&](const char *view) {
        return testing::until([&] {
            if (voice::poll_feeds(call::Live::of(shell).voice->feeds))
                shell.repaint();
            // The view is looked up again on each turn, since it may appear only after a repaint.
            auto *video = video_in(h.find(view));
            if (!video || !video->isVisible() || stream.image.isNull())
                return false;
            const QSize want = video->wanted();
            // One pixel either way is allowed, for rounding when the picture is fitted to the
            // view.
            return std::abs(stream.image.width() - want.width()) <= 1 &&
                   std::abs(stream.image.height() - want.height()) <= 1;
        });
    };
    ASSERT_TRUE(read_at("voice-pip")) << "the window in the corner alone";
    EXPECT_LT(stream.image.width(), 1920);

    ASSERT_TRUE(h.click("voice-pip"));
    ASSERT_TRUE(read_at("large-screen-b")) << "the stage's tile alone";
    const QSize tile = video_in(h.find("large-screen-b"))->wanted();
    EXPECT_LT(tile.width(), 1920);

    call::Live::of(shell).voice->expanded = true;
    call::Live::of(shell).voice->focused = "screen-b";
    shell.repaint();
    ASSERT_TRUE(read_at("voice-full")) << "the full window over the tile";
    // The picture may be a pixel wider than the tile and still count as read at the tile's size,
    // so only more than that proves a larger read.
    EXPECT_GT(stream.image.width(), tile.width() + 1);
    h.screenshot("voice-full-sized");

    ASSERT_TRUE(h.click("voice-full-leave"));
    ASSERT_TRUE(read_at("large-screen-b")) << "the full window closed";
    EXPECT_LE(stream.image.width(), tile.width());

    // Another chat: the stage and its tile go, the window in the corner is the only view again.
    shell.open_chat(41);
    // Chat 41 is not the room's chat 40, so the stage leaves the view and the corner window, 320
    // px wide, sets the size.
    ASSERT_TRUE(read_at("voice-pip"));
    EXPECT_EQ(h.find("large-screen-b"), nullptr) << "the stage's tile is gone";
    EXPECT_LE(stream.image.width(), 320);
}

} // namespace
} // namespace wemb::shell
