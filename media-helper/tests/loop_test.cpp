// The command loop through the real program over the scripted room and devices.

#include "media-helper/loop.hpp"
#include "media-helper/tests/helper_process.hpp"

#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace wemb_media;
using wemb_media::testing::HelperProcess;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Carries no relays, so the scripted room logs this join with ice=0, while the connect line with
// one relay further down is logged with ice=1. The url and token come back word for word in
// expected log lines, so a change here has to be made there too.
const std::string kConnect =
    R"({"do":"connect","url":"wss://room","token":"tok","microphone":false,"camera":false})";

// Order of arrival is kept, which lets callers compare the result by position. The events passed
// in must all have an "event" key: operator[] on a const json requires the key to exist.
std::vector<json> named(const std::vector<json> &events, std::string_view name) {
    std::vector<json> out;
    for (const auto &e : events)
        if (e["event"] == name)
            out.push_back(e);
    return out;
}

bool has_event(const json &e, std::string_view name) {
    return e["event"] == name;
}

// Compares whole lines, so counting "room publish screen" leaves out "room publish screen-audio".
// The log is fetched afresh at each call and may have grown since the last one.
std::size_t count_log(const HelperProcess &h, std::string_view line) {
    auto log = h.log();
    return std::size_t(std::count(log.begin(), log.end(), line));
}

// Quits and gives the program's output lines.
std::vector<std::string> finish(HelperProcess &h) {
    // The lines are fetched only after the program has exited, so nothing can still be on its way
    // when a test compares them. EXPECT is used because ASSERT cannot return from a function that
    // gives a value; after a failure the caller still gets what was written.
    h.line(R"({"do":"quit"})");
    EXPECT_EQ(h.wait_exit(), 0);
    return h.lines();
}

TEST(Loop, VolumeGains) {
    // A gain of 1.0 gives no value to store, while other numbers are held to the range 0 to 2: 2.5
    // becomes 2.0, -1 becomes 0.0 and 0.5 stays as it is.
    EXPECT_EQ(stored_volume(1.0), std::nullopt);
    EXPECT_EQ(stored_volume(2.5), 2.0);
    EXPECT_EQ(stored_volume(-1), 0.0);
    EXPECT_EQ(stored_volume(0.5), 0.5);
    // NaN fails every comparison, so limiting it to a range would not catch it; it has to be
    // turned away on its own.
    EXPECT_EQ(stored_volume(std::nan("")), std::nullopt);
}

TEST(Loop, KeyTexts) {
    const std::string lower(64, 'a');
    const std::string upper(64, 'A');
    // A key is 64 hex digits for 32 bytes, and the case of the digits makes no difference to the
    // bytes.
    EXPECT_EQ(decode_key_hex(lower), decode_key_hex(upper));
    ASSERT_TRUE(decode_key_hex("00ff" + std::string(60, '1')));
    // Two digits make one byte, the high one first: "00ff…" gives 0x00 at index 0 and 0xff at
    // index 1.
    EXPECT_EQ((*decode_key_hex("00ff" + std::string(60, '1')))[1], 0xff);
    // One pair short, one pair over, an odd count, and two texts of the right length whose last
    // character is no hex digit. The last two show that the length alone does not decide.
    for (auto bad : {std::string(62, 'a'), std::string(66, 'a'), std::string(63, 'a'),
                     std::string(63, 'a') + "g", std::string(63, 'a') + " "})
        EXPECT_FALSE(decode_key_hex(bad)) << bad;
}

TEST(Loop, OneArrivingAsTheRoomIsJoinedIsAnnouncedOnce) {
    // ann is in the room from the start, while bob arrives during the join and could be reported
    // both by the list of those present and by his own arrival.
    HelperProcess h({"peer=ann", "joining=bob"});
    h.line(kConnect);
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "connected"); }));
    // bob's leaving comes before the disconnect, so once "lost" has been seen his "peer_left" has
    // been written and the quit cannot cut it off.
    h.control("leave bob");
    h.control("disconnect 5");
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "lost"); }));
    std::vector<std::string> joined;
    // Raw lines are filtered here rather than parsed events, so the comparison also holds the
    // program to its exact text, with the keys in sorted order.
    for (const auto &line : finish(h))
        if (line.find(R"("event":"peer_joined")") != std::string::npos ||
            line.find(R"("event":"peer_left")") != std::string::npos)
            joined.push_back(line);
    EXPECT_EQ(joined, (std::vector<std::string>{
                          R"({"attributes":{},"event":"peer_joined","identity":"ann"})",
                          R"({"attributes":{},"event":"peer_joined","identity":"bob"})",
                          R"({"event":"peer_left","identity":"bob"})",
                      }));
}

TEST(Loop, JoinAndRoomEvents) {
    HelperProcess h({"peer=ann"});
    h.line(kConnect);
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "connected"); }));
    // The attributes are given as k before a, but the expected line has a before k, because the
    // keys of a JSON object are written sorted.
    h.control("peer bob k=v,a=1");
    h.control("speakers");
    h.control("leave bob");
    h.control("disconnect 5");
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "lost"); }));
    auto lines = finish(h);
    // "connected" comes before the peers already present, and each "peer_joined" is followed by
    // that peer's tracks and screen state, so a client knows the peer before it hears about the
    // tracks. The room's end is explained by a trace first and then told by "lost".
    const std::vector<std::string> expected = {
        R"({"event":"ready"})",
        R"({"event":"trace","text":"room.connect"})",
        R"({"event":"connected"})",
        R"({"attributes":{},"event":"peer_joined","identity":"ann"})",
        R"({"camera":false,"event":"peer_tracks","identity":"ann","microphone":true})",
        R"({"event":"screen","identity":"ann","on":false})",
        R"({"attributes":{"a":"1","k":"v"},"event":"peer_joined","identity":"bob"})",
        R"({"camera":false,"event":"peer_tracks","identity":"bob","microphone":false})",
        R"({"event":"screen","identity":"bob","on":false})",
        R"({"event":"speaking","identities":[]})",
        R"({"event":"peer_left","identity":"bob"})",
        R"({"event":"trace","text":"disconnected: RoomDeleted"})",
        R"({"event":"lost"})",
    };
    // The whole output is compared, so an extra, missing or reordered event fails the test as
    // surely as a wrong one.
    EXPECT_EQ(lines, expected);
    auto log = h.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "room connect wss://room tok ice=0 e2ee=1 dynacast=1 adaptive=0");
    EXPECT_EQ(log.back(), "room close"); // quit left the room
}

TEST(Loop, FailedJoinHidesTheTokenAndTheQuery) {
    // The scripted failure text repeats both the token and the url with its query, so the trace
    // would give them away if it were passed on as it came.
    HelperProcess h(
        {"connect-fails=refused secret-token for wss://room/x?access_token=secret-token&r=1 (401)"});
    h.line(
        R"({"do":"connect","url":"wss://room/x?access_token=secret-token&r=1","token":"secret-token","microphone":true,)"
        R"("camera":true,"relays":[{"urls":["turn:a","turn:b"],"username":"u","credential":"c"}]})");
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "lost"); }));
    auto lines = finish(h);
    // Four lines: ready, the trace that the join begins, the trace that it failed, and lost. This
    // must hold before lines[2] is read.
    ASSERT_EQ(lines.size(), 4u);
    // The token and everything after the question mark each become "…", while the path and the
    // status stay readable. The literal needs the x delimiter because the text itself contains a
    // bracket followed by a quote, which would end a plain raw string.
    EXPECT_EQ(lines[2], R"x({"event":"trace","text":"room.connect: refused … for wss://room/x?… (401)"})x");
    // Hiding touches only what is written out: the room still gets the full url and token. One
    // relay with two urls counts as one, hence ice=1.
    EXPECT_EQ(h.log()[0],
              "room connect wss://room/x?access_token=secret-token&r=1 secret-token ice=1 e2ee=1 dynacast=1 "
              "adaptive=0");
}

TEST(Loop, PublishSendsClearedKeysAndRetries) {
    // The first three sends of attributes fail, which is as many as the attempts this test expects
    // for one publish.
    HelperProcess h({"attribute-failures=3"});
    h.line(R"({"do":"publish","attributes":{"a":"1"}})"); // outside a room: nothing
    h.line(kConnect);
    h.line(R"({"do":"publish","attributes":{"a":"1","b":"2"}})");
    // The next publish waits for the third attempt's trace. Sent earlier, it could change what the
    // retries carry and the logged sequence would no longer be fixed.
    ASSERT_TRUE(h.wait_for([](const json &e) {
        return e["event"] == "trace" && e["text"].get<std::string>().starts_with("ключи, попытка 3");
    }));
    h.line(R"({"do":"publish","attributes":{"a":"3"}})");
    h.line(R"({"do":"publish","attributes":{}})");
    h.line(R"({"do":"disconnect"})");
    h.line(kConnect);
    h.line(R"({"do":"publish","attributes":{"c":"1"}})");
    ASSERT_TRUE(h.wait_for_log("room attributes c=1"));
    auto lines = finish(h);
    std::vector<std::string> attributes;
    // The prefix "room attributes " is 16 characters long, so substr(16) leaves just the pairs.
    for (const auto &l : h.log())
        if (l.starts_with("room attributes"))
            attributes.push_back(l.substr(16));
    // Three tries of the first set, then "a=3,b=": b is absent from the new set and is sent empty
    // to clear it. The empty set then sends only "a=", since b has been cleared already. After a
    // new join only c=1 goes out, so the clearing does not carry over from one room to the next.
    EXPECT_EQ(attributes, (std::vector<std::string>{"a=1,b=2", "a=1,b=2", "a=1,b=2", "a=3,b=", "a=", "c=1"}));
    std::vector<std::string> traces;
    for (const auto &e : named(h.events(), "trace"))
        traces.push_back(e["text"]);
    // A failed attempt leaves one trace with its number and reason. Three in all means that the
    // later sends, which succeeded, left none.
    EXPECT_EQ(std::count(traces.begin(), traces.end(), "ключи, попытка 2: request timed out"), 1);
    EXPECT_EQ(std::count_if(traces.begin(), traces.end(), [](auto &t) { return t.starts_with("ключи"); }), 3);
}

TEST(Loop, KeysAreInstalledAtTheirIndexAndOutliveRooms) {
    HelperProcess h;
    const std::string key(64, 'A');
    // Given without an index and in capitals, this key is expected at index 0 and in small
    // letters, because the log shows the decoded bytes.
    h.line(R"({"do":"key","identity":"ann","key":")" + key + R"("})");
    h.line(R"({"do":"key","identity":"ann","key":")" + std::string(64, '1') + R"(","index":2})");
    // Three digits are no key: the line leaves a trace and nothing is installed. All three key
    // commands come before the join, so the keys have to be held until there is a room.
    h.line(R"({"do":"key","identity":"ann","key":"abc"})");
    h.line(kConnect);
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "connected"); }));
    h.control("keys ann 0");
    h.control("keys ann 2");
    // No key was set at index 1, and the "-" logged for it doubles as the end mark: once it is
    // there, the answers for 0 and 2, asked earlier, can be counted.
    h.control("keys ann 1");
    ASSERT_TRUE(h.wait_for_log("key ann 1 -"));
    EXPECT_EQ(count_log(h, "key ann 0 " + std::string(64, 'a')), 1u);
    EXPECT_EQ(count_log(h, "key ann 2 " + std::string(64, '1')), 1u);
    auto traces = named(h.events(), "trace");
    // One trace for the bad key and one for the join, in that order because the key commands were
    // sent first.
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0]["text"], "ключ не того вида");
}

TEST(Loop, DevicesReport) {
    {
        // When the sound side fails, a trace is all that comes: no "devices" event follows,
        // although a camera is scripted. The inner block ends this program before the second one
        // starts.
        HelperProcess h({"audio-fails=no device", "cameras"});
        h.line(R"({"do":"devices"})");
        auto lines = finish(h);
        EXPECT_EQ(lines, (std::vector<std::string>{R"({"event":"ready"})",
                                                   R"({"event":"trace","text":"звук: no device"})"}));
    }
    // Sound works here but has no devices, so both of its lists are written as empty arrays rather
    // than left out.
    HelperProcess h({"cameras"});
    h.line(R"({"do":"devices"})");
    auto lines = finish(h);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(
        lines[1],
        R"({"cameras":[{"id":"/dev/video0","name":"Камера"}],"event":"devices","playout":[],"recording":[]})");
}

TEST(Loop, AudioSettingsReachTheDeviceModuleOnceOpen) {
    HelperProcess h({"choose-fails=busy"});
    h.line(R"({"do":"audio","recording":"mic-1"})"); // no device module yet: stored only
    h.line(kConnect);
    // Gain is the last setting of a pass, after noise and echo, so its line tells that the first
    // pass is over. A change sent earlier could run into it and alter the sequence below.
    ASSERT_TRUE(h.wait_for_log("room gain 1"));
    h.line(R"({"do":"audio","recording":"mic-2","playout":"spk-1","noise_suppression":false})");
    ASSERT_TRUE(h.wait_for_log("room noise 0"));
    auto lines = finish(h);
    auto log = h.log();
    // The first pass has no playout line since none was chosen yet. The number after a device is 0
    // where a stored choice is applied on joining and 1 where the choice changes later. Noise,
    // echo and gain follow in both passes although choosing a device fails each time.
    const std::vector<std::string> want = {"room audio",           "room recording mic-1 0",
                                           "room noise 1",         "room echo 1",
                                           "room gain 1",          "room recording mic-2 1",
                                           "room playout spk-1 1", "room noise 0",
                                           "room echo 1",          "room gain 1"};
    // The first log line is the join and is skipped. Taking the smaller of the two sizes keeps the
    // range inside a log that is too short, so the test fails on the comparison and does not read
    // past the end.
    std::vector<std::string> audio(log.begin() + 1, log.begin() + 1 + std::min(log.size() - 1, want.size()));
    EXPECT_EQ(audio, want);
    std::vector<std::string> traces;
    for (const auto &e : named(h.events(), "trace"))
        traces.push_back(e["text"]);
    // One trace for each failed choice: mic-1, mic-2 and then spk-1.
    EXPECT_EQ(traces, (std::vector<std::string>{"room.connect", "микрофон: busy", "микрофон: busy",
                                                "динамики: busy"}));
}

TEST(Loop, MeterAndEchoFollowTheirSwitches) {
    HelperProcess h;
    h.line(R"({"do":"echo","on":true})"); // no meter: nothing yet
    h.line(R"({"do":"meter","on":true})");
    // The switch for echo was remembered while there was no meter and takes effect when one
    // starts. The "-" is logged as long as no recording device has been chosen.
    ASSERT_TRUE(h.wait_for_log("echo start -"));
    h.line(R"({"do":"audio","recording":"mic-2"})"); // another device: a new meter
    ASSERT_TRUE(h.wait_for_log("meter stop -"));
    // Levels come at most every 50 ms; the first may fall inside the first 50 ms.
    ASSERT_TRUE(wemb_runtime::testing::wait_until(
        [&] {
            // Sent anew on each poll, because a level that comes too soon after the last is
            // dropped and a single one might be lost.
            h.control("level -23.46");
            return !named(h.events(), "level").empty();
        },
        30s, 20ms));
    h.line(R"({"do":"meter","on":false})");
    ASSERT_TRUE(h.wait_for_log("meter stop mic-2"));
    ASSERT_TRUE(h.wait_for_log("echo stop -"));
    auto lines = finish(h);
    auto log = h.log();
    // The new meter starts before the old one is stopped, and the echo runs on through the change
    // of device without a second start. Six lines are required before the fixed offsets below are
    // used.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(
        std::vector(log.begin(), log.begin() + 4),
        (std::vector<std::string>{"meter start -", "echo start -", "meter start mic-2", "meter stop -"}));
    // The two threads end on their own, in either order.
    std::sort(log.begin() + 4, log.end());
    EXPECT_EQ(log[4], "echo stop -");
    EXPECT_EQ(log[5], "meter stop mic-2");
    // Levels are rounded to one decimal: -23.46 is written as -23.5.
    EXPECT_EQ(lines[1], R"({"db":-23.5,"event":"level","open":true})");
}

std::vector<bool> talking(const HelperProcess &h) {
    std::vector<bool> out;
    for (const auto &e : named(h.events(), "talking"))
        out.push_back(e["on"]);
    return out;
}

// Waits for at least n reports, not exactly n, so the tests compare the whole list at the end to
// catch one too many.
bool wait_talking(const HelperProcess &h, std::size_t n) {
    return wemb_runtime::testing::wait_until([&] { return talking(h).size() >= n; });
}

TEST(Loop, PushToTalkWithReleaseDelay) {
    HelperProcess h;
    h.line(R"({"do":"microphone","on":true})");
    h.line(R"({"do":"talk","push":true,"key":20,"release":5000})");
    ASSERT_TRUE(h.wait_for_log("talk 20"));
    h.control("press");
    ASSERT_TRUE(wait_talking(h, 1));
    h.control("unpress");
    h.control("press"); // within the delay: the release is dropped
    ASSERT_TRUE(wait_talking(h, 2));
    // Taken before the key is let go, so the measured time covers the whole delay, and slow
    // delivery can only lengthen it.
    const auto released = std::chrono::steady_clock::now();
    h.control("unpress");
    ASSERT_TRUE(wait_talking(h, 3));
    // The delay is held to 2 s.
    EXPECT_GE(std::chrono::steady_clock::now() - released, 2000ms);
    finish(h);
    // The second press is reported as on although no off came between, and the dropped release
    // leaves no trace of itself.
    EXPECT_EQ(talking(h), (std::vector<bool>{true, true, false}));
}

TEST(Loop, PushToTalkWithoutDelayAndWithTheMicrophoneOff) {
    HelperProcess h;
    h.line(R"({"do":"microphone","on":true})");
    h.line(R"({"do":"talk","push":true,"key":5})");
    ASSERT_TRUE(h.wait_for_log("talk 5"));
    h.control("press");
    h.control("unpress");
    // With no release given, letting go is reported at once: on, then off.
    ASSERT_TRUE(wait_talking(h, 2));
    h.line(R"({"do":"microphone","on":false})");
    h.line(R"({"do":"talk","push":true,"key":5,"release":100})");
    // "talk 5" is already in the log from the first command, so waiting for the line alone would
    // pass too early; the second one has to be counted.
    ASSERT_TRUE(wemb_runtime::testing::wait_until([&] { return count_log(h, "talk 5") == 2; }));
    h.control("press");
    // The press is still reported while the microphone is off, but as not talking: this is the
    // last false in the expected list.
    ASSERT_TRUE(wait_talking(h, 3));
    h.line(R"({"do":"talk","push":false})"); // push-to-talk off: reports write nothing
    ASSERT_TRUE(h.wait_for_log("talk 0"));
    h.control("press");
    finish(h);
    EXPECT_EQ(talking(h), (std::vector<bool>{true, false, false}));
}

TEST(Loop, ShortcutsStartOnceAndReportTakenKeys) {
    HelperProcess h({"refuse=microphone"});
    h.line(R"({"do":"shortcuts","on":false})"); // none run: nothing
    h.line(R"({"do":"shortcuts","on":true})");
    // These are the pairs used when no keys are given, so the set is unchanged and the log shows
    // no second start.
    h.line(R"({"do":"shortcuts","on":true,"keys":[[6,77],[6,68]]})"); // the same keys: nothing
    ASSERT_TRUE(h.wait_for_log("shortcuts start 6/77 6/68"));
    h.control("shortcut sound");
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "shortcut"); }));
    // Different keys stop the running shortcuts before the new ones start, and the keys that were
    // refused are reported again for the new start.
    h.line(R"({"do":"shortcuts","on":true,"keys":[[1,2],[3,4]]})");
    ASSERT_TRUE(h.wait_for_log("shortcuts start 1/2 3/4"));
    h.line(R"({"do":"shortcuts","on":false})");
    auto lines = finish(h);
    EXPECT_EQ(h.log(), (std::vector<std::string>{"shortcuts start 6/77 6/68", "shortcuts stop",
                                                 "shortcuts start 1/2 3/4", "shortcuts stop"}));
    EXPECT_EQ(lines, (std::vector<std::string>{R"({"event":"ready"})",
                                               R"({"event":"shortcuts_taken","keys":["microphone"]})",
                                               R"({"event":"shortcut","name":"sound"})",
                                               R"({"event":"shortcuts_taken","keys":["microphone"]})"}));
}

// With a flood of shortcut presses waiting, a command is still taken within a few turns.
TEST(Loop, InputsAreTakenFairly) {
    HelperProcess h({"audio-hangs"});
    h.line(R"({"do":"shortcuts","on":true})");
    ASSERT_TRUE(h.wait_for_log("shortcuts start 6/77 6/68"));
    h.line(R"({"do":"devices"})"); // holds the loop, as a sound server that does not answer, until released
    // The loop must really be inside the hanging call before the presses are sent. Otherwise it
    // could work through them as they arrive, and there would be no crowd for the command to
    // compete with.
    ASSERT_TRUE(h.wait_for_log("room audio"));
    h.control("shortcut microphone 1000");
    h.line(R"({"do":"sources"})");
    h.line("x"); // traced once the reader has passed the command before it on
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "trace"); }));
    h.control("release-audio");
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "sources"); }));
    auto events = h.events();
    std::size_t before = 0;
    for (const auto &e : events) {
        if (has_event(e, "sources"))
            break;
        // Adds 1 for a press and 0 for any other event, up to the answer to the command.
        before += has_event(e, "shortcut");
    }
    // Each turn takes the command with one chance in two; 40 presses first would be a 2^-40 chance.
    EXPECT_LT(before, 40u);
    // Fairness must not cost any input: all 1000 presses still come through after the command was
    // let in among them.
    ASSERT_TRUE(
        wemb_runtime::testing::wait_until([&] { return named(h.events(), "shortcut").size() == 1000; }));
    finish(h);
}

TEST(Loop, QuitLeavesWithinThreeSecondsWhenTheRoomHangs) {
    HelperProcess h({"close-hangs"});
    h.line(kConnect);
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "connected"); }));
    const auto start = std::chrono::steady_clock::now();
    h.line(R"({"do":"quit"})");
    ASSERT_EQ(h.wait_exit(), 0);
    // The helper gives the room its full three seconds before it leaves, and the exit code is
    // still 0.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3000ms);
    auto lines = h.lines();
    EXPECT_EQ(lines.back(), R"({"event":"trace","text":"выход из комнаты не закончился за 3 с"})");
    // The room was asked to close; it is only the end of that call that the helper stopped waiting
    // for.
    EXPECT_EQ(h.log().back(), "room close");
}

// A command that never ends does not keep a helper whose input has ended: it quits after the grace.
TEST(Loop, EndsSoonAfterItsInputEndsWhateverACommandWaitsFor) {
    struct Case {
        const char *fake;
        std::vector<std::string> lines;
        const char *waiting; // the log line of the call that hangs
    } cases[] = {
        {"connect-hangs", {kConnect}, "room connect wss://room tok ice=0 e2ee=1 dynacast=1 adaptive=0"},
        {"close-hangs", {kConnect, R"({"do":"disconnect"})"}, "room close"},
    };
    for (const auto &c : cases) {
        HelperProcess h({c.fake});
        for (const auto &line : c.lines)
            h.line(line);
        // The clock starts only once the hanging call has been logged, so the time is measured
        // with the command truly stuck.
        ASSERT_TRUE(h.wait_for_log(c.waiting)) << c.fake;
        const auto start = std::chrono::steady_clock::now();
        h.close_input();
        // The wait is longer than the 10 s bound below, so a helper that leaves late is reported
        // with the time it took.
        EXPECT_EQ(h.wait_exit(15s), 0) << c.fake;
        const auto took = std::chrono::steady_clock::now() - start;
        // A lower bound as well as an upper one: the running command gets its grace before the
        // helper gives it up.
        EXPECT_GE(took, kInputEndGrace) << c.fake;
        EXPECT_LT(took, 10s) << c.fake;
    }
}

TEST(Loop, DisconnectLeavesAndAllowsTheNextJoin) {
    HelperProcess h;
    h.line(R"({"do":"disconnect"})"); // in no room: nothing
    h.line(kConnect);
    h.line(R"({"do":"disconnect"})");
    // No share runs, so this must write nothing and must not disturb the join that follows.
    h.line(R"({"do":"unshare"})");
    h.line(kConnect);
    // "room audio" may come from the first room already, so the second "connected" is what proves
    // the second join.
    ASSERT_TRUE(h.wait_for_log("room audio") && wemb_runtime::testing::wait_until([&] {
                    return named(h.events(), "connected").size() == 2;
                }));
    h.close_input(); // like quit
    ASSERT_EQ(h.wait_exit(), 0);
    // One close comes from the disconnect command and one from the end of the input.
    EXPECT_EQ(count_log(h, "room close"), 2u);
    // Leaving on command writes no "lost"; that event is not part of a departure the client asked
    // for.
    EXPECT_EQ(h.lines(), (std::vector<std::string>{
                             R"({"event":"ready"})", R"({"event":"trace","text":"room.connect"})",
                             R"({"event":"connected"})", R"({"event":"trace","text":"room.connect"})",
                             R"({"event":"connected"})"}));
}

// A camera or share turned off while the room has not yet answered its publishing stops at once and is
// unpublished once the room answers; a share stopped before its turn never starts.
TEST(Loop, WhatIsStoppedWhileTheRoomAnswersIsUnpublished) {
    HelperProcess h({"publish-hangs", "cameras"});
    h.line(kConnect);
    ASSERT_TRUE(h.wait_for([](auto &e) { return has_event(e, "connected"); }));
    // The loop answers a device list in its order, so the answer says it has taken the commands before:
    // a trace of a line it cannot read only says the reader has passed them on.
    const auto taken = [&](std::size_t n) {
        // n is the number of device lists answered so far in the whole test, so it has to rise by
        // one with each call.
        h.line(R"({"do":"devices"})");
        return wemb_runtime::testing::wait_until([&] { return named(h.events(), "devices").size() == n; });
    };
    const std::string share = R"({"do":"share","window":false,"id":1,"height":720,"fps":30})";
    h.line(R"({"do":"camera","on":true})");
    ASSERT_TRUE(h.wait_for_log("room publish camera"));
    h.line(R"({"do":"camera","on":false})");
    // This share is asked for and withdrawn while the camera's publishing still holds the room, so
    // it must leave no start in the log.
    h.line(share);
    h.line(R"({"do":"unshare"})");
    ASSERT_TRUE(taken(1));
    h.control("release-publish");
    // TR_local0 is the camera's track: the room's answer comes after the camera was turned off, so
    // the track is taken back at once.
    ASSERT_TRUE(h.wait_for_log("room unpublish TR_local0"));

    h.line(share);
    ASSERT_TRUE(h.wait_for_log("room publish screen"));
    h.line(R"({"do":"unshare"})");
    ASSERT_TRUE(taken(2));
    // Each publishing waits for a release of its own: the share's sound, where its capture started
    // before the share was stopped, is published beside its picture. Whatever the room answered is
    // unpublished again.
    const auto settled = [&] {
        // The camera's track is left out of the unpublished count since its publishing is not
        // counted either. The log already holds one "room publish screen", so the two counts
        // cannot agree at zero.
        std::size_t published = 0, unpublished = 0;
        for (const auto &l : h.log()) {
            published += l == "room publish screen" || l == "room publish screen-audio";
            unpublished += l.starts_with("room unpublish TR_local") && l != "room unpublish TR_local0";
        }
        return published == unpublished;
    };
    ASSERT_TRUE(wemb_runtime::testing::wait_until(
        [&] {
            // How many publishings are waiting depends on whether the sound began in time, so a
            // release is sent on each poll until the counts match.
            h.control("release-publish");
            return settled();
        },
        30s, 20ms))
        << ::testing::PrintToString(h.log());
    EXPECT_EQ(count_log(h, "room unpublish TR_local1"), 1u);
    finish(h);
    // Two shares were asked for with the same line but only the second started, so one start is
    // the right number.
    EXPECT_EQ(count_log(h, "share start screen 1 720 30"), 1u);
    // In the check that follows, a "sharing" event without an "on" field counts as on, so one that
    // merely leaves the field out fails as well.
    EXPECT_EQ(count_log(h, "room publish screen"), 1u);
    // A share stopped after the room took its picture is said to be off, never on.
    for (const auto &e : h.events())
        EXPECT_FALSE((has_event(e, "sharing") && e.value("on", true)) || has_event(e, "video")) << e.dump();
}

} // namespace
