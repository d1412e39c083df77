#include "calls/process.hpp"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calls/tests/media_support.hpp"

namespace wemb::calls::testing {
namespace {

using namespace std::chrono_literals;
using namespace media;
using ::testing::ElementsAre;
using wemb_runtime::testing::quiet_for;
using wemb_runtime::testing::TempDir;
using wemb_runtime::testing::wait_until;
using json = nlohmann::json;
using process::Ending;
using process::ProcessMedia;

std::vector<std::string> lines_of(const std::filesystem::path &path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The stub helper with its record, environment and script files in a folder of the test's.
struct Stub {
    TempDir dir;
    std::filesystem::path record = dir / "record";
    std::filesystem::path env = dir / "env";
    std::filesystem::path say = dir / "say";

    explicit Stub(std::initializer_list<const char *> flags = {}) {
        ::setenv("WEMB_MEDIA", WEMB_CALLS_STUB, 1);
        ::setenv("WEMB_STUB_RECORD", record.c_str(), 1);
        for (const char *v :
             {"WEMB_STUB_SAY", "WEMB_STUB_ENV", "WEMB_STUB_STAY", "WEMB_STUB_EXIT", "WEMB_STUB_ECHO"})
            ::unsetenv(v);
        for (const char *f : flags)
            ::setenv(f, "1", 1);
    }
    void script(const std::string &bytes) {
        std::ofstream(say, std::ios::binary) << bytes;
        ::setenv("WEMB_STUB_SAY", say.c_str(), 1);
    }
    std::vector<std::string> lines() const { return lines_of(record); }
};

Ending ended(ProcessMedia &media) {
    auto f = media.ended();
    EXPECT_EQ(f.wait_for(60s), std::future_status::ready);
    return f.get();
}

TEST(ProcessMedia, EveryOperationWritesItsLine) {
    Stub stub;
    auto media = ProcessMedia::start();
    ASSERT_TRUE(media);
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = std::uint8_t(i * 9);
    AudioChoice quiet;
    quiet.recording = "mic-1";
    quiet.talk_key = 0x20;
    quiet.talk_release = 300;
    quiet.mute_key = {true, true, false, 77};
    quiet.deafen_key = {false, false, true, 68};
    AudioChoice loud;
    loud.sensitivity = 0.25f;
    loud.shortcuts = false;
    loud.camera_height = 1080;

    struct Row {
        std::function<void()> call;
        std::vector<std::string> lines;
    };
    const std::vector<Row> rows = {
        {[&] { media->connect("wss://r/a", "tok", "1:me", true, false); },
         {R"({"do":"connect","url":"wss://r/a","token":"tok","microphone":true,"camera":false,"relays":[]})"}},
        {[&] {
             media->relays({{{"turn:a", "turns:b"}, "u1", "c1"}, {{"turn:c"}, "u2", "c2"}});
             media->connect("wss://r/b", "tok2", "1:me", false, true);
         },
         {R"({"do":"connect","url":"wss://r/b","token":"tok2","microphone":false,"camera":true,"relays":[{"urls":["turn:a","turns:b"],"username":"u1","credential":"c1"},{"urls":["turn:c"],"username":"u2","credential":"c2"}]})"}},
        {[&] {
             media->microphone(true);
             media->camera(false);
             media->meter(true);
             media->echo(false);
             media->preview(true);
             media->deafen(false);
         },
         {R"({"do":"microphone","on":true})", R"({"do":"camera","on":false})", R"({"do":"meter","on":true})",
          R"({"do":"echo","on":false})", R"({"do":"preview","on":true})", R"({"do":"deafen","on":false})"}},
        {[&] { media->screens_on_demand(true); }, {R"({"do":"screens","on_demand":true})"}},
        {[&] {
             media->publish({{"z", "1"}, {"e2ee.k", "K"}, {"a", ""}});
         },
         {R"({"do":"publish","attributes":{"a":"","e2ee.k":"K","z":"1"}})"}},
        {[&] { media->frame_key("2:x", 5, key); },
         {R"({"do":"key","identity":"2:x","key":"0009121b242d363f48515a636c757e879099a2abb4bdc6cfd8e1eaf3fc050e17","index":5})"}},
        {[&] {
             media->sources();
             media->devices();
             media->unshare();
         },
         {R"({"do":"sources"})", R"({"do":"devices"})", R"({"do":"unshare"})"}},
        {[&] {
             media->share(true, 18446744073709551615ull, 720, 30);
             media->share_leaving_out(false, 7, 720, 30, {4194305, 4194400});
         },
         {R"({"do":"share","window":true,"id":18446744073709551615,"height":720,"fps":30})",
          R"({"do":"share","window":false,"id":7,"height":720,"fps":30,"exclude":[4194305,4194400]})"}},
        {[&] {
             media->silence("2:x", true);
             media->watch("3:y", false);
             media->hide_video("bad\xff", true);
         },
         {R"({"do":"silence","identity":"2:x","on":true})", R"({"do":"watch","identity":"3:y","on":false})",
          "{\"do\":\"hide_video\",\"identity\":\"bad\xEF\xBF\xBD\",\"on\":true}"}},
        {[&] {
             media->volume("2:x", 0.8f, false);
             media->volume("2:x", std::nanf(""), true);
             media->volume("2:x", INFINITY, false);
         },
         {R"({"do":"volume","identity":"2:x","volume":0.800000011920929,"screen":false})",
          R"({"do":"volume","identity":"2:x","volume":null,"screen":true})",
          R"({"do":"volume","identity":"2:x","volume":null,"screen":false})"}},
        {[&] { media->audio(quiet); },
         {R"({"do":"audio","recording":"mic-1","playout":null,"noise_suppression":true,"echo_cancellation":true,"auto_gain":true,"sensitivity":null,"camera":null,"camera_height":720})",
          R"({"do":"talk","push":true,"key":32,"release":300})",
          R"({"do":"shortcuts","on":true,"keys":[[6,77],[1,68]]})"}},
        {[&] { media->audio(loud); },
         {R"({"do":"audio","recording":null,"playout":null,"noise_suppression":true,"echo_cancellation":true,"auto_gain":true,"sensitivity":0.25,"camera":null,"camera_height":1080})",
          R"({"do":"talk","push":false,"key":0,"release":0})",
          R"({"do":"shortcuts","on":false,"keys":[[0,0],[0,0]]})"}},
        {[&] {
             media->moderated("2:x", true);
             media->removed("2");
         },
         {}},
        {[&] {
             media->disconnect();
             media->disconnect();
             media->microphone(true);
         },
         {R"({"do":"quit"})"}},
    };
    std::vector<std::string> expected;
    for (const auto &row : rows) {
        row.call();
        expected.insert(expected.end(), row.lines.begin(), row.lines.end());
    }
    const auto end = ended(*media);
    EXPECT_FALSE(end.killed);
    media.reset();
    const auto written = stub.lines();
    EXPECT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < std::min(written.size(), expected.size()); ++i)
        EXPECT_EQ(written[i], expected[i]) << "line " << i;
}

TEST(ProcessMedia, TheHelperRunsWithoutProxiesAndWithoutStandardError) {
    Stub stub;
    ::setenv("WEMB_STUB_ENV", stub.env.c_str(), 1);
    for (const char *v : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
        ::setenv(v, "http://proxy.example:3128", 1);
    ::setenv("WEMB_KEPT", "yes", 1);
    auto media = ProcessMedia::start();
    ASSERT_TRUE(media);
    media->disconnect();
    ended(*media);
    const auto env = lines_of(stub.env);
    EXPECT_THAT(env, ::testing::Contains("WEMB_KEPT=yes"));
    EXPECT_THAT(env, ::testing::Contains("stderr:null"));
    for (const auto &line : env)
        EXPECT_EQ(line.find("_PROXY="), std::string::npos) << line;
    for (const auto &line : env)
        EXPECT_EQ(line.find("_proxy="), std::string::npos) << line;
}

TEST(ProcessMedia, QuitEndsAHelperThatLeavesAndKillsOneThatStays) {
    {
        Stub stub;
        auto media = ProcessMedia::start();
        ASSERT_TRUE(media);
        auto events = media->events();
        media->disconnect();
        const auto end = ended(*media);
        EXPECT_FALSE(end.killed);
        EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
        quiet_for(200ms);
        EXPECT_FALSE(events.try_recv()) << "a helper asked to quit is not lost";
    }
    {
        Stub stub({"WEMB_STUB_STAY"});
        auto media = ProcessMedia::start();
        ASSERT_TRUE(media);
        const auto from = std::chrono::steady_clock::now();
        // Destroying the back-end ends the helper as disconnect does.
        auto end = media->ended();
        media.reset();
        ASSERT_EQ(end.wait_for(60s), std::future_status::ready);
        EXPECT_GE(std::chrono::steady_clock::now() - from, 3s);
        EXPECT_TRUE(end.get().killed);
        EXPECT_TRUE(WIFSIGNALED(end.get().status) && WTERMSIG(end.get().status) == SIGKILL);
        EXPECT_THAT(stub.lines(), ElementsAre(R"({"do":"quit"})"));
    }
}

TEST(ProcessMedia, AHelperThatDiesGivesOneLostWithOrWithoutWritesAndThenNothing) {
    Stub stub({"WEMB_STUB_EXIT"});
    auto media = ProcessMedia::start();
    ASSERT_TRUE(media);
    auto events = media->events();
    // Waits for the helper's end without reaping it: that stays the back-end's.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(media->pid()), &info, WEXITED | WNOWAIT), 0);
    auto first = next_event(events);
    ASSERT_TRUE(first) << "the end of its output tells, before any command";
    EXPECT_EQ(*first, MediaEvent(event::Lost{}));
    media->microphone(true);
    media->camera(true);
    media->publish({{"a", "b"}});
    quiet_for(200ms);
    EXPECT_FALSE(events.try_recv()) << "one Lost only";
    media->disconnect();
    EXPECT_FALSE(ended(*media).killed);
}

TEST(ProcessMedia, TheReaderTakesLinesUntilTheOutputEndsOrIsNotText) {
    Stub stub;
    stub.script("{\"event\":\"connected\"}\r\n"
                "not json\n"
                "[1,2]\n"
                "{\"event\":\"trace\",\"text\":\"room.connect: wss://r/x?access_token=abc\"}\n"
                "{\"event\":\"no_microphone\"}\n"
                "{\"event\":\"peer_left\",\"identity\":\"\xD0\xAF:1\"}\n"
                "{\"event\":\"peer_left\",\"identity\":\"bad\xFF\"}\n"
                "{\"event\":\"connected\"}\n");
    auto media = ProcessMedia::start();
    ASSERT_TRUE(media);
    auto events = media->events();
    auto a = next_event(events), b = next_event(events);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, MediaEvent(event::Connected{}));
    EXPECT_EQ(*b, MediaEvent(event::PeerLeft{"\xD0\xAF:1"}));
    // A line that is not UTF-8 ends the reading: the helper cannot be heard any more, and is lost.
    auto c = next_event(events);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, MediaEvent(event::Lost{}));
    quiet_for(300ms);
    EXPECT_FALSE(events.try_recv()) << "nothing after a line that is not UTF-8";
    media->disconnect();
    ended(*media);
}

TEST(HelperEvents, EachLineBecomesItsEventOrNothing) {
    const std::vector<std::pair<const char *, std::optional<MediaEvent>>> rows = {
        {R"({"event":"connected","x":1})", event::Connected{}},
        {R"({"event":"lost"})", event::Lost{}},
        {R"({"event":"peer_joined","identity":"2:a","attributes":{"k":"v","n":1,"o":{}}})",
         event::PeerJoined{"2:a", {{"k", "v"}}}},
        {R"({"event":"peer_joined","identity":"2:a","attributes":[]})", event::PeerJoined{"2:a", {}}},
        {R"({"event":"peer_joined"})", std::nullopt},
        {R"({"event":"peer_attributes","identity":"2:a"})", event::PeerAttributes{"2:a", {}}},
        {R"({"event":"peer_left","identity":7})", std::nullopt},
        {R"({"event":"peer_tracks","identity":"2:a","camera":true,"microphone":"yes"})",
         event::PeerTracks{"2:a", false, true}},
        {R"({"event":"speaking"})", event::Speaking{}},
        {R"({"event":"speaking","identities":["a",1,"b"]})", event::Speaking{{"a", "b"}}},
        {R"({"event":"video","identity":"2:a","track":"t","mapping":"Local\\wemb-video-1-0","size":80,"source":"screen"})",
         event::Video{"2:a", "t", true, "Local\\wemb-video-1-0", 80}},
        {R"({"event":"video","identity":"2:a","track":"t","mapping":"m","size":80,"source":"camera"})",
         event::Video{"2:a", "t", false, "m", 80}},
        {R"({"event":"video","identity":"2:a","track":"t","mapping":"m"})", std::nullopt},
        {R"({"event":"video","identity":"2:a","track":"t","mapping":"m","size":-1})", std::nullopt},
        {R"({"event":"video","identity":"2:a","track":"t","mapping":"m","size":8.5})", std::nullopt},
        {R"({"event":"video_gone","track":"t"})", event::VideoGone{"t"}},
        {R"({"event":"video_gone"})", std::nullopt},
        {R"({"event":"sources","screens":[{"id":1,"title":"A"},{"id":-2,"title":"B"},{"id":2.5,"title":"C"},{"id":3}],"windows":[{"id":4,"title":"W"}]})",
         event::Sources{{{1, "A"}}, {{4, "W"}}}},
        {R"({"event":"sources"})", event::Sources{}},
        {R"({"event":"sharing"})", event::Sharing{ShareState::Off}},
        {R"({"event":"sharing","on":true})", event::Sharing{ShareState::On}},
        {R"({"event":"share_failed"})", event::Sharing{ShareState::Failed}},
        {R"({"event":"no_camera"})", event::NoCamera{}},
        {R"({"event":"level"})", event::Level{-100.0f, true}},
        {R"({"event":"level","db":-12.5,"open":false})", event::Level{-12.5f, false}},
        {R"({"event":"level","db":"loud","open":1})", event::Level{-100.0f, true}},
        {R"({"event":"level","db":1e300})", event::Level{-100.0f, true}},
        {R"({"event":"screen","identity":"2:a"})", event::Screen{"2:a", false}},
        {R"({"event":"screen","on":true})", std::nullopt},
        {R"({"event":"hearing"})", event::Hearing{true}},
        {R"({"event":"hearing","on":false})", event::Hearing{false}},
        {R"({"event":"unheard","identity":"2:a","on":true})", event::Unheard{"2:a", true}},
        {R"({"event":"unheard","identity":"2:a","on":false})", event::Unheard{"2:a", false}},
        {R"({"event":"unheard","on":true})", std::nullopt},
        {R"({"event":"quality","quality":"good"})", event::Quality{LinkQuality::Good}},
        {R"({"event":"quality","quality":"poor"})", event::Quality{LinkQuality::Poor}},
        {R"({"event":"quality","quality":"lost"})", event::Quality{LinkQuality::Lost}},
        {R"({"event":"quality"})", event::Quality{LinkQuality::Good}},
        {R"({"event":"shortcut","name":"microphone"})", event::Shortcut{ShortcutKind::Microphone}},
        {R"({"event":"shortcut","name":"sound"})", event::Shortcut{ShortcutKind::Sound}},
        {R"({"event":"shortcut","name":"other"})", std::nullopt},
        {R"({"event":"shortcut"})", std::nullopt},
        {R"({"event":"shortcuts_taken","keys":["Ctrl+M",5]})", event::ShortcutsTaken{{"Ctrl+M"}}},
        {R"({"event":"devices","recording":[{"id":"a","name":"A"},{"id":"b"}],"cameras":[{"id":"c","name":"C"}]})",
         event::Devices{{{"a", "A"}}, {}, {{"c", "C"}}}},
        {R"({"event":"trace","text":"hello"})", std::nullopt},
        {R"({"event":"no_microphone"})", std::nullopt},
        {R"({"event":"unknown"})", std::nullopt},
        {R"({"event":5})", std::nullopt},
        {R"({"do":"connected"})", std::nullopt},
        {R"(["connected"])", std::nullopt},
    };
    for (const auto &[line, expected] : rows)
        EXPECT_EQ(process::event(json::parse(line)), expected) << line;
}

TEST(HelperEvents, TracesAreLoggedWithoutLineBreaksTokensOrQueries) {
    const std::vector<std::string> hidden = {"secret-token-123", "short"};
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"qu\nit\r\x1b[31m", "qu\\nit\\r\\u{1b}[31m"},
        {"room.connect: failed for secret-token-123 at wss://r.example/rtc?access_token=zzz&x=1 (403)",
         "room.connect: failed for … at wss://r.example/rtc?… (403)"},
        {"see https://a.example/p#frag and http://b.example/q",
         "see https://a.example/p?… and http://b.example/q"},
        {"short stays", "short stays"},
    };
    for (const auto &[text, logged] : rows)
        EXPECT_EQ(process::trace_text(text, hidden), logged) << text;
}

// The settings' fields the audio choice reads, as the settings record names them.
struct Settings {
    struct Keys {
        bool control = false;
        bool shift = false;
        bool alt = false;
        std::uint32_t key = 0;
    };
    std::optional<std::string> microphone, speakers, camera;
    std::uint32_t camera_height = 720;
    bool noise_suppression = true, echo_cancellation = false, auto_gain = true;
    bool push_to_talk = false;
    std::optional<std::uint32_t> talk_key;
    std::uint32_t talk_release = 20;
    std::optional<float> sensitivity;
    bool shortcuts = true;
    Keys mute_key{true, true, false, 77};
    Keys deafen_key{false, true, true, 68};
};

TEST(AudioChoice, IsCopiedFromTheSettingsWithATalkKeyOnlyForPushToTalk) {
    Settings s;
    s.microphone = "mic";
    s.camera = "cam";
    s.sensitivity = 0.5f;
    s.camera_height = 1080;
    s.talk_release = 250;
    const auto c = AudioChoice::of(s);
    EXPECT_EQ(c.recording, "mic");
    EXPECT_EQ(c.playout, std::nullopt);
    EXPECT_EQ(c.camera, "cam");
    EXPECT_FALSE(c.echo_cancellation);
    EXPECT_EQ(c.sensitivity, 0.5f);
    EXPECT_EQ(c.camera_height, 1080u);
    EXPECT_EQ(c.talk_release, 250u);
    EXPECT_EQ(c.mute_key, (Hotkey{true, true, false, 77}));
    EXPECT_EQ(c.deafen_key, (Hotkey{false, true, true, 68}));

    struct Row {
        bool push;
        std::optional<std::uint32_t> key;
        std::optional<std::uint32_t> chosen;
    };
    for (const auto &[push, key, chosen] : std::vector<Row>{
             {false, 0x20, std::nullopt}, {true, std::nullopt, std::nullopt}, {true, 0x20, 0x20}}) {
        s.push_to_talk = push;
        s.talk_key = key;
        EXPECT_EQ(AudioChoice::of(s).talk_key, chosen) << push;
    }
}

// The helper is asked to join only a loopback room's address; a room service's, ws:// or not, ends the
// call at once instead.
TEST(ProcessMedia, JoinsOnlyTheLoopbackRoomsAddresses) {
    Stub stub;
    auto media = ProcessMedia::start();
    ASSERT_TRUE(media);
    const std::pair<const char *, bool> cases[] = {
        {"ws://127.0.0.1:40123/room-7", true},
        {"ws://calls.example.org/rtc", false},
        {"ws://calls.example.org:443/", false},
        {"ws://127.0.0.1:0/room", false},
        {"ws://127.0.0.1:40123/room?token=x", false},
        {"wss://calls.example.org:443/rtc", false},
        {"", false},
    };
    for (const auto &[url, joins] : cases)
        EXPECT_EQ(media->joins(url), joins) << url;
}

TEST(ProcessMedia, NoHelperMeansNoBackEnd) {
    ::unsetenv("WEMB_MEDIA");
    // Nothing called wemb-media lies beside the test program.
    EXPECT_EQ(process::program(), std::nullopt);
    EXPECT_EQ(ProcessMedia::start(), nullptr);
    ::setenv("WEMB_MEDIA", "/nonexistent/wemb-media", 1);
    EXPECT_EQ(process::program(), std::filesystem::path("/nonexistent/wemb-media"));
    EXPECT_EQ(ProcessMedia::start(), nullptr);
}

// What a program at `program` says it finds as its helper, with no variable naming one.
std::string found_beside(const std::filesystem::path &program) {
    ::unsetenv("WEMB_MEDIA");
    std::string out;
    if (FILE *pipe = ::popen(("'" + program.string() + "'").c_str(), "r")) {
        char buffer[512];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, got);
        EXPECT_EQ(::pclose(pipe), 0);
    }
    return out;
}

// The build puts the helper beside the program, and a program finds a helper beside itself (its own
// folder, not the one it was started from) with no variable set.
TEST(ProcessMedia, TheBuildPutsTheHelperBesideTheProgramThatFindsIt) {
    const std::filesystem::path desktop = WEMB_DESKTOP_PROGRAM, helper = WEMB_MEDIA_PROGRAM;
    EXPECT_EQ(helper.parent_path(), desktop.parent_path());
    EXPECT_EQ(helper.filename(), "wemb-media");
    EXPECT_TRUE(std::filesystem::is_regular_file(helper));
    EXPECT_EQ(::access(helper.c_str(), X_OK), 0);

    TempDir dir;
    const auto program = dir / "wemb-desktop";
    std::filesystem::copy_file(WEMB_CALLS_PROBE, program);
    EXPECT_EQ(found_beside(program), "");
    std::filesystem::create_symlink(helper, dir / "wemb-media");
    EXPECT_EQ(found_beside(program), (dir / "wemb-media").string());
}

} // namespace
} // namespace wemb::calls::testing
