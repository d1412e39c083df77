// The room session through the real program over the scripted room: local tracks, the remote media
// policy, the track events, voice activation, the preview and the share.

#include "media-helper/tests/helper_process.hpp"

#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using wemb_media::testing::HelperProcess;
using wemb_runtime::testing::wait_until;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The two flags choose which local tracks the session publishes on joining. Tests that pass false
// for both see only what the scripted peer and later commands bring about.
std::string connect_line(bool microphone, bool camera) {
    return json{{"do", "connect"},
                {"url", "wss://room"},
                {"token", "tok"},
                {"microphone", microphone},
                {"camera", camera}}
        .dump();
}

// Failure text for an assertion. The log comes first and the event lines after it, so the result
// does not show how the two interleaved in time.
std::string testing_log(HelperProcess &h) {
    std::string out;
    for (auto &l : h.log())
        out += l + "\n";
    for (auto &l : h.lines())
        out += l + "\n";
    return out;
}

// Tests about remote tracks wait here before they send control lines, so that the peer's tracks
// arrive in a joined room.
bool connected(HelperProcess &h) {
    return h.wait_for([](auto &e) { return e["event"] == "connected"; });
}

// The events after the first one that matches `from`, as compact lines.
std::vector<std::string> lines_after(HelperProcess &h, std::string_view from) {
    auto lines = h.lines();
    // The mark is matched as a substring and the first match wins, so a caller can pass just the
    // part of an event that sets it apart.
    auto at =
        std::find_if(lines.begin(), lines.end(), [&](auto &l) { return l.find(from) != std::string::npos; });
    // A missing mark gives an empty vector, as does a mark on the last line. Callers that need
    // later events must check for emptiness first.
    return at == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, lines.end());
}

// Matches whole lines, unlike lines_after. A line that is absent gives log.size(), so the result
// is an index only when the line is known to be there.
std::size_t index_of(const std::vector<std::string> &log, std::string_view line) {
    return std::size_t(std::find(log.begin(), log.end(), line) - log.begin());
}

TEST(Session, MicrophonePublishesOnceThenMutes) {
    HelperProcess h;
    h.line(connect_line(true, false));
    ASSERT_TRUE(h.wait_for_log("room publish microphone"));
    h.line(R"({"do":"microphone","on":false})");
    ASSERT_TRUE(h.wait_for_log("room mute TR_local0 1")) << testing_log(h);
    h.line(R"({"do":"microphone","on":true})");
    ASSERT_TRUE(h.wait_for_log("room mute TR_local0 0"));
    // Taken after the unmute was logged, so the counts cover both switches: one publication for
    // the whole run, and no unpublish where muting is expected.
    auto log = h.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "room publish microphone"), 1);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto &l) { return l.starts_with("room unpublish"); }),
              0);
}

TEST(Session, CameraSizesAndItsOwnVideo) {
    struct Case {
        int height;
        const char *started;
    } cases[] = {
        {360, "camera start - 640x360"}, {361, "camera start - 1280x720"}, {0, "camera start - 1280x720"}};
    for (const auto &c : cases) {
        HelperProcess h({"cameras"});
        // Zero means the audio command is not sent, so that case checks the default size. 360 and
        // 361 sit on the two sides of the step: 360 still gives 640x360, one line more gives
        // 1280x720.
        if (c.height)
            h.line(json{{"do", "audio"}, {"camera_height", c.height}}.dump());
        h.line(connect_line(false, true));
        ASSERT_TRUE(h.wait_for_log(c.started)) << c.height;
        ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "video" && e["identity"] == "me"; }));
        h.line(R"({"do":"camera","on":true})"); // already running: nothing restarts
        // Unlike the microphone, which is only muted, a camera switched off is unpublished, and
        // its picture is reported gone under the id of the local track.
        h.line(R"({"do":"camera","on":false})");
        ASSERT_TRUE(h.wait_for_log("room unpublish TR_local0"));
        ASSERT_TRUE(
            h.wait_for([](auto &e) { return e["event"] == "video_gone" && e["track"] == "TR_local0"; }));
        auto log = h.log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "room publish camera"), 1);
    }
    HelperProcess none; // no camera on this machine
    none.line(connect_line(false, true));
    ASSERT_TRUE(none.wait_for([](auto &e) { return e["event"] == "no_camera"; }));
    const auto none_log = none.log();
    EXPECT_EQ(std::count(none_log.begin(), none_log.end(), "room publish camera"), 0);
}

TEST(Session, ScreensOnDemandAndHiddenCameras) {
    HelperProcess h({"peer=ann"});
    // Sent before joining, so the policy already holds when the peer's share is published and both
    // its tracks are refused at first.
    h.line(R"({"do":"screens","on_demand":true})");
    h.line(connect_line(false, false));
    ASSERT_TRUE(connected(h));
    h.control("publish ann TR_scr 3 video");
    h.control("publish ann TR_sa 4");
    ASSERT_TRUE(h.wait_for_log("room subscribe TR_sa 0"));
    EXPECT_TRUE(h.wait_for_log("room subscribe TR_scr 0"));
    // One watch command for the identity must bring in both the share's picture and its sound.
    h.line(R"({"do":"watch","identity":"ann","on":true})");
    ASSERT_TRUE(h.wait_for_log("room subscribe TR_scr 1"));
    EXPECT_TRUE(h.wait_for_log("room subscribe TR_sa 1"));

    h.control("publish ann TR_cam 1 video");
    h.line(R"({"do":"hide_video","identity":"ann","on":true})");
    ASSERT_TRUE(h.wait_for_log("room subscribe TR_cam 0"));
    h.line(R"({"do":"hide_video","identity":"ann","on":false})");
    ASSERT_TRUE(h.wait_for_log("room subscribe TR_cam 1"));
    auto log = h.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "room subscribe TR_scr 0"),
              1); // hiding leaves the share alone
    // Waiting for the exit makes the list of lines final. Without it, the search for a missing
    // event could pass just because the event had not been written yet.
    h.line(R"({"do":"quit"})");
    ASSERT_EQ(h.wait_exit(), 0);
    // A refused publication reports the peer's tracks and nothing else.
    for (const auto &l : h.lines())
        EXPECT_EQ(l.find("\"video\""), std::string::npos) << l;
}

TEST(Session, DeafenSilenceAndVolumesReachTheRemoteSound) {
    HelperProcess h({"peer=ann"});
    // Sent while there is no room and no track, so the volume has to be remembered by identity and
    // applied when ann's sound arrives.
    h.line(R"({"do":"volume","identity":"ann","volume":0.5})");
    h.line(connect_line(false, false));
    ASSERT_TRUE(connected(h));
    h.control("hear ann TR_mic_ann");
    ASSERT_TRUE(h.wait_for_log("room volume TR_mic_ann 0.50")); // set before the track came
    ASSERT_TRUE(
        h.wait_for([](auto &e) { return e["event"] == "trace" && e["text"] == "звук от ann: Microphone"; }));
    h.line(R"({"do":"silence","identity":"ann","on":true})");
    ASSERT_TRUE(h.wait_for_log("room enable TR_mic_ann 0"));
    h.line(R"({"do":"deafen","on":true})");
    h.line(R"({"do":"deafen","on":false})");
    h.line(R"({"do":"silence","identity":"ann","on":false})");
    // Four commands lead to just two "enable 1" lines in the whole log: one from before the
    // silence and one after it is lifted. The stretch between them is checked below.
    ASSERT_TRUE(wait_until([&] {
        auto log = h.log();
        return std::count(log.begin(), log.end(), "room enable TR_mic_ann 1") == 2;
    }));
    // Silenced while deafened stays off when deafen ends: no "on" before silence was lifted.
    auto log = h.log();
    const auto silenced = index_of(log, "room enable TR_mic_ann 0");
    // Index of the last match, found by searching a reversed copy. With 10 lines and the last
    // match at 7, the reversed index is 2 and 10 - 1 - 2 = 7. If the line were absent the
    // subtraction would wrap, which the wait above rules out.
    const auto lifted = log.size() - 1 - index_of({log.rbegin(), log.rend()}, "room enable TR_mic_ann 1");
    EXPECT_LT(silenced, lifted);
    EXPECT_EQ(std::count(log.begin() + std::ptrdiff_t(silenced), log.begin() + std::ptrdiff_t(lifted),
                         "room enable TR_mic_ann 1"),
              0);
}

TEST(Session, TrackEventsQualityAndEncryption) {
    HelperProcess h({"peer=ann"});
    h.line(connect_line(false, false));
    ASSERT_TRUE(connected(h));
    h.control("video ann TR_cam");
    h.control("frame TR_cam 64 48 1");
    ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "video" && e["track"] == "TR_cam"; }));
    // Muting ends the picture as far as the client is told. After the unmute, the next frame has
    // to announce it with a new "video" event.
    h.control("mute ann TR_cam 1");
    ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "video_gone" && e["track"] == "TR_cam"; }));
    h.control("mute ann TR_cam 0");
    h.control("frame TR_cam 64 48 2");
    // Counts over all events so far, because a second "video" is wanted and one matching event
    // could not show that.
    ASSERT_TRUE(h.wait_for([&](auto &) {
        auto ev = h.events();
        return std::count_if(ev.begin(), ev.end(), [](auto &e) { return e["event"] == "video"; }) == 2;
    }));
    h.control("quality ann 0 2");
    h.control("quality me 1 0");
    h.control("e2ee ann 4");
    h.control("permissions 0");
    ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "hearing"; }));
    auto quality = 0;
    for (auto &e : h.events())
        if (e["event"] == "quality") {
            ++quality;
            EXPECT_EQ(e["quality"], "good");
        }
    // Two quality reports went in and one event is expected out.
    EXPECT_EQ(quality, 1);
    EXPECT_TRUE(
        h.wait_for([](auto &e) { return e["event"] == "trace" && e["text"] == "e2ee ann: MissingKey"; }));
    h.control("unsubscribe ann TR_mic_ann"); // no export ran for it: no "video_gone"
    // The exit comes before the count, so a late "video_gone" could not be missed. The one
    // expected comes from the mute above.
    h.line(R"({"do":"quit"})");
    ASSERT_EQ(h.wait_exit(), 0);
    auto gone = 0;
    for (auto &e : h.events())
        gone += e["event"] == "video_gone";
    EXPECT_EQ(gone, 1);
}

TEST(Session, VoiceActivationHoldsFifteenSamples) {
    HelperProcess h;
    h.line(R"({"do":"audio","sensitivity":-40})");
    h.line(connect_line(true, false));
    // The levels below mean something only to a running meter, so its start is awaited first.
    ASSERT_TRUE(h.wait_for_log("meter start -"));
    // Above the threshold of -40, so the count of quiet samples starts afresh. Fourteen samples at
    // -50 must then leave the track on, and the fifteenth turns it off.
    h.control("level -35");
    for (int i = 0; i < 14; ++i)
        h.control("level -50");
    // The absence of a line cannot be waited for, so the program gets a quiet spell to act on the
    // fourteen samples before the log is read.
    wemb_runtime::testing::quiet_for(300ms);
    const auto held = h.log();
    EXPECT_FALSE(std::count(held.begin(), held.end(), "room media TR_local0 0"));
    h.control("level -50");
    ASSERT_TRUE(h.wait_for_log("room media TR_local0 0"));
    h.control("level -40"); // the threshold itself opens
    ASSERT_TRUE(h.wait_for_log("room media TR_local0 1"));
}

TEST(Session, PreviewStartsAgainAndStops) {
    HelperProcess h({"cameras"});
    h.line(R"({"do":"preview","on":false})"); // nothing runs: nothing is written
    h.line(R"({"do":"preview","on":true})");
    ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "video" && e["track"] == "preview"; }));
    // Switching on a running preview ends it and starts another, which is why a "video_gone"
    // directly follows the first "video".
    h.line(R"({"do":"preview","on":true})");
    h.line(R"({"do":"preview","on":false})");
    h.line(R"({"do":"quit"})");
    ASSERT_EQ(h.wait_exit(), 0);
    std::vector<std::string> kinds;
    for (auto &e : h.events())
        if (e["event"] == "video" || e["event"] == "video_gone") {
            EXPECT_EQ(e["track"], "preview");
            kinds.push_back(e["event"]);
        }
    // Three is a minimum: the second run may be stopped before its picture is announced, giving
    // video, video_gone, video_gone, or after it, giving four. Either way the last word is
    // "video_gone".
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], "video");
    EXPECT_EQ(kinds[1], "video_gone");
    EXPECT_EQ(kinds.back(), "video_gone");
    EXPECT_TRUE(h.wait_for_log("camera start - 1280x720"));

    HelperProcess none;
    none.line(R"({"do":"preview","on":true})");
    ASSERT_TRUE(none.wait_for([](auto &e) { return e["event"] == "no_camera"; }));
}

TEST(Session, SourcesAnswerWithScreensWindowsAndTheVisibleOwnWindows) {
    HelperProcess h;
    h.line(R"({"do":"sources"})"); // needs no room
    ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "sources"; }));
    auto lines = h.lines();
    // The answer must be the last line written, with the trace directly before it.
    const std::vector<std::string> tail(lines.end() - 2, lines.end());
    // Raw lines are compared instead of parsed events, so the order of the keys and the exact text
    // count too.
    EXPECT_EQ(tail, (std::vector<std::string>{
                        R"({"event":"trace","text":"показ экрана: окна программы видны в захвате"})",
                        R"({"event":"sources","screens":[{"id":1,"title":"Экран 1 · 1920×1080"}],)"
                        R"("windows":[{"app":"notes","id":7,"title":"Заметки"}]})"}));
}

TEST(Session, SharePublishesPictureAndSound) {
    HelperProcess h;
    h.line(R"({"do":"share","id":5})"); // outside a room: nothing
    h.line(connect_line(false, false));
    ASSERT_TRUE(connected(h));
    // Asks for 1080 lines at 60 frames a second, while the capture is expected to start with 720
    // and 30.
    h.line(R"({"do":"share","id":5,"height":1080,"fps":60,"exclude":[11,12]})");
    ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "sharing" && e["on"] == true; }));
    EXPECT_TRUE(h.wait_for_log("share start screen 5 720 30 -11 -12")); // the windows it leaves out
    EXPECT_TRUE(h.wait_for_log("room publish screen-audio"));
    EXPECT_TRUE(h.wait_for_log("loopback start")); // the computer's sound feeds the published track
    h.line(R"({"do":"share","id":0})");            // the old share ends first; this one cannot start
    ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "share_failed"; }));
    EXPECT_TRUE(h.wait_for_log("loopback stop"));
    // Starts from the successful share, so the lines of joining and starting do not enter the
    // comparison.
    auto after = lines_after(h, R"("sharing","on":true)");
    ASSERT_FALSE(after.empty());
    const std::vector<std::string> expected = {
        R"({"event":"video_gone","track":"TR_local0"})",
        R"({"event":"sharing","on":false})",
        R"({"event":"trace","text":"показ экрана: не удалось начать захват"})",
        R"({"event":"share_failed"})",
    };
    // "video" events are left out because their place among the others is not fixed. The closing
    // quote in the pattern keeps "video_gone" in. What remains must match in full and in order:
    // the old share ends before the failure of the new one is told.
    std::vector<std::string> got;
    for (auto &l : after)
        if (l.find("\"video\"") == std::string::npos)
            got.push_back(l);
    EXPECT_EQ(got, expected);
    auto log = h.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "share start screen 5 720 30 -11 -12"), 1);

    // Also shows that a share can start after one has failed. The exclude list is given, yet the
    // expected start line names no left-out window.
    h.line(R"({"do":"share","window":true,"id":9,"exclude":[11]})"); // a window is shared as it is
    EXPECT_TRUE(h.wait_for_log("share start window 9 720 30"));
}

} // namespace
