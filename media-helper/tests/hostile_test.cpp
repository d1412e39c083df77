// Helpers in a loopback room with a member of the test's own that sends what a hostile member can, and
// with rooms that misbehave: the other members' sound keeps coming, the helper's memory and the sound
// server's connections stay bounded, and a room that breaks the protocol or falls silent is lost.
#include "media-helper/loop.hpp"
#include "media-helper/tests/helper_process.hpp"
#include "media-helper/tests/output_levels.hpp"
#include "media-helper/tests/voice.hpp"
#include "room/codecs.hpp"
#include "room/fake.hpp"
#include "room/server.hpp"
#include "room/tests/raw_member.hpp"
#include "room/tests/room_proxy.hpp"
#include "room/tests/scripted_room.hpp"
#include "runtime/bench/process.hpp"

#include "runtime/testing/pulse.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;
using wemb_media::testing::HelperProcess;
using wemb_media::testing::OutputLevels;
using wemb_media::testing::Voice;
using wemb_room::TrackKind;
using wemb_room::TrackSource;
using wemb_room::testing::RawMember;
using wemb_room::testing::ScriptedRoom;
using wemb_runtime::testing::Pulse;
using wemb_runtime::testing::wait_until;
using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> key_of(char digit) {
    return std::vector<std::uint8_t>(32, std::uint8_t((digit - '0') * 0x11));
}
std::string key_line(const std::string &identity, char digit) {
    return R"({"do":"key","identity":")" + identity + R"(","key":")" + std::string(64, digit) +
           R"(","index":0})";
}

// Whether the output played the tone over the last 200 ms, and the longest it stayed quiet from now
// until `for_` has passed.
constexpr double kQuiet = -40; // the tone plays at about -12 dB
bool sounding(OutputLevels &output) {
    const auto levels = output.since(Clock::now() - 200ms);
    return levels.size() >= 15 &&
           std::all_of(levels.begin(), levels.end(), [](double db) { return db > kQuiet; });
}
std::chrono::milliseconds longest_gap(OutputLevels &output, std::chrono::milliseconds for_) {
    const auto from = Clock::now();
    std::this_thread::sleep_for(for_);
    int run = 0, longest = 0;
    for (const double db : output.since(from)) {
        run = db > kQuiet ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return std::chrono::milliseconds(10 * longest);
}

bool traced(HelperProcess &helper, const std::string &text) {
    return helper.wait_for([&](auto &e) { return e["event"] == "trace" && e["text"] == text; });
}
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
    // the voice's. It joins at `url`, the room's own by default.
    void join(HelperProcess &helper, const std::string &identity, bool microphone, std::string url = {}) {
        for (auto [who, digit] : {std::pair{"ann", '1'}, {"bob", '2'}, {"cat", '3'}, {"eve", '5'}})
            helper.line(key_line(who, digit));
        // The sound is measured as it crosses: the microphone's processing would reshape the steady tone.
        helper.line(R"({"do":"audio","recording":"wemb-mic","noise_suppression":false,)"
                    R"("echo_cancellation":false,"auto_gain":false})");
        helper.line(R"({"do":"connect","url":")" + (url.empty() ? server.url("call") : url) +
                    R"(","token":"t-)" + identity + R"(","microphone":)" + (microphone ? "true" : "false") +
                    R"(,"camera":false})");
        ASSERT_TRUE(helper.wait_for_line(R"({"event":"connected"})"));
    }

    std::optional<Voice> voice;
    wemb_room::RoomServer server;
};

// Eve sends valid key pictures of 7680 x 4320, 30 a second, which bob refuses before decoding them and
// says so at a pace: ann's voice plays on at bob's without a gap and his memory stays where it was.
TEST_F(HostileTest, LargePicturesNeitherSilenceTheCallNorTakeMemory) {
    // One key picture, sealed anew each time it is sent.
    static const auto picture = [] {
        wemb_room::PictureEncoder encoder(7680, 4320, {20'000'000, 30});
        return encoder.encode(wemb_room::colour_bars(7680, 4320), true);
    }();
    ASSERT_FALSE(picture.empty());
    OutputLevels output;
    ASSERT_TRUE(output.ready());
    HelperProcess bob(HelperProcess::Loopback{}), ann(HelperProcess::Loopback{});
    join(bob, "bob", false);
    join(ann, "ann", true);
    ASSERT_TRUE(traced(bob, "звук от ann: Microphone"));
    ASSERT_TRUE(wait_until([&] { return sounding(output); }));
    const double before = wemb_bench::rollup_mib(bob.pid(), "Rss");

    RawMember eve(server.url("call"), "t-eve");
    ASSERT_TRUE(eve.joined());
    auto sid = eve.publish(TrackSource::Camera, TrackKind::Video);
    ASSERT_TRUE(sid);
    ASSERT_TRUE(bob.wait_for([](auto &e) { return e["event"] == "peer_tracks" && e["camera"] == true; }));
    std::atomic<bool> sending{true};
    double most = before;
    std::thread camera([&] {
        for (auto next = Clock::now(); sending; next += 33ms) {
            eve.media(*sid, picture, key_of('5'));
            most = std::max(most, wemb_bench::rollup_mib(bob.pid(), "Rss"));
            std::this_thread::sleep_until(next);
        }
    });
    const auto gap = longest_gap(output, 2s);
    sending = false;
    camera.join();
    EXPECT_LT(gap, 100ms);
    EXPECT_LT(most, std::max(300.0, before + 100)) << "from " << before << " MiB";
    EXPECT_EQ(traces_starting(bob, "e2ee eve: DecryptionFailed"), 0u); // the pictures opened
    const auto refused = traces_starting(bob, "отброшены кадры от eve " + *sid + ": Oversized ");
    EXPECT_GE(refused, 1u);
    EXPECT_LE(refused, 4u);
    for (const auto &e : bob.events())
        EXPECT_FALSE(e["event"] == "video") << e.dump();
}

// Eve asks for 200 sound tracks and the room gives her eight: bob hears two of them and says which he
// left out; his device list still comes, and cat, who joins after, is heard.
TEST_F(HostileTest, AMembersTracksBeyondItsShareAreLeftOut) {
    HelperProcess bob(HelperProcess::Loopback{});
    join(bob, "bob", false);
    RawMember eve(server.url("call"), "t-eve");
    ASSERT_TRUE(eve.joined());
    const auto publish = wemb_room::wire::Json{
        {"t", "publish"}, {"source", int(TrackSource::Microphone)}, {"kind", int(TrackKind::Audio)}};
    for (int i = 0; i < 199; ++i) // all at once, the answers left unread
        eve.text(publish.dump());
    ASSERT_FALSE(eve.publish(TrackSource::Microphone, TrackKind::Audio)); // the room refused it
    EXPECT_TRUE(wait_until([&] {
        return traces_starting(bob, "лишняя дорожка от eve: Microphone TR_") == 6;
    })) << traces_starting(bob, "лишняя дорожка от eve: ");
    EXPECT_EQ(traces_starting(bob, "звук от eve: Microphone"), 2u);

    bob.line(R"({"do":"devices"})");
    ASSERT_TRUE(bob.wait_for([](auto &e) {
        return e["event"] == "devices" && e["recording"].size() > 0 && e["playout"].size() > 0;
    })) << bob.output().substr(bob.output().size() - 500);

    OutputLevels output;
    ASSERT_TRUE(output.ready());
    HelperProcess cat(HelperProcess::Loopback{});
    join(cat, "cat", true);
    ASSERT_TRUE(traced(bob, "звук от cat: Microphone"));
    EXPECT_TRUE(wait_until([&] { return sounding(output); }));
}

// Eve breaks the protocol with a type the room does not take: she alone leaves, and ann's voice plays on
// at bob's. A room that sends the helper such a message is left as one that went away: "lost" says so.
TEST_F(HostileTest, AMessageOfAnotherShapeEndsOnlyItsConnection) {
    OutputLevels output;
    ASSERT_TRUE(output.ready());
    HelperProcess bob(HelperProcess::Loopback{}), ann(HelperProcess::Loopback{});
    join(bob, "bob", false);
    RawMember eve(server.url("call"), "t-eve");
    ASSERT_TRUE(eve.joined());
    join(ann, "ann", true);
    ASSERT_TRUE(traced(bob, "звук от ann: Microphone"));
    ASSERT_TRUE(wait_until([&] { return sounding(output); }));
    eve.text(R"({"t":5})");
    EXPECT_LT(longest_gap(output, 500ms), 100ms);
    ASSERT_TRUE(bob.wait_for([](auto &e) { return e["event"] == "peer_left" && e["identity"] == "eve"; }));
    EXPECT_TRUE(wait_until([&] { return eve.closed(); }));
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
// helper answers commands, even while one waits for the room, which waits no longer than that.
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
    // A command that asks the room nothing does not wait behind the request the room leaves unanswered.
    const auto asked = Clock::now();
    helper.line(R"({"do":"sources"})");
    ASSERT_TRUE(helper.wait_for([&](auto &) {
        std::size_t n = 0;
        for (const auto &e : helper.events())
            n += e["event"] == "sources";
        return n == 2;
    }));
    EXPECT_LT(Clock::now() - asked, 1s);
    ASSERT_TRUE(helper.wait_for_line(R"({"event":"lost"})"));
    EXPECT_LT(Clock::now() - silent, 5s);
    // The unanswered attempt is told once, also when the loss came first and its trace after it.
    EXPECT_TRUE(helper.wait_for([&](auto &) { return traces_starting(helper, "ключи, попытка ") != 0; }));
    EXPECT_EQ(traces_starting(helper, "ключи, попытка "), 1u);
    EXPECT_EQ(traces_starting(helper, "disconnected: ConnectionTimeout"), 1u);
}

// A room that has 460 participants come and go, each with a microphone and some attributes, while ann
// speaks: each round of them takes bob's places, and gives them up to those left out and then for good,
// starting and ending a playback each time, and none of it holds ann's voice up at bob's.
TEST_F(HostileTest, ARoomsComingsAndGoingsDoNotSilenceTheCall) {
    OutputLevels output;
    ASSERT_TRUE(output.ready());
    wemb_room::testing::RoomProxy room(server.url("call"));
    HelperProcess bob(HelperProcess::Loopback{}), ann(HelperProcess::Loopback{});
    join(bob, "bob", false, room.url());
    join(ann, "ann", true);
    ASSERT_TRUE(traced(bob, "звук от ann: Microphone"));
    ASSERT_TRUE(wait_until([&] { return sounding(output); }));
    constexpr std::size_t kRound = 46; // bob's places but ann's, and half as many again
    auto attributes = wemb_room::wire::Json::object();
    for (int i = 0; i < 16; ++i)
        attributes["e2ee.b." + std::to_string(i)] = std::string(100, 'b');
    std::vector<std::string> coming, going;
    for (std::size_t i = 0; i < 10 * kRound; ++i) {
        const auto who = "p" + std::to_string(i);
        const wemb_room::Publication mic{"P_" + std::to_string(i), TrackSource::Microphone, TrackKind::Audio};
        coming.push_back(wemb_room::wire::Json{{"t", "participant_joined"},
                                               {"participant",
                                                {{"identity", who},
                                                 {"attributes", attributes},
                                                 {"publications", {wemb_room::wire::to_json(mic)}}}}}
                             .dump());
        going.push_back(wemb_room::wire::Json{{"t", "participant_left"}, {"identity", who}}.dump());
    }
    std::thread churn([&] {
        // A round four times a second, as a busy room would say them; all at once, the sound would
        // wait behind them in the connection, as behind any room's burst.
        auto next = Clock::now();
        for (std::size_t from = 0; from < coming.size(); from += kRound) {
            const auto to = std::ptrdiff_t(from + kRound);
            room.say(std::vector(coming.begin() + std::ptrdiff_t(from), coming.begin() + to));
            room.say(std::vector(going.begin() + std::ptrdiff_t(from), going.begin() + to));
            std::this_thread::sleep_until(next += 250ms);
        }
    });
    const auto gap = longest_gap(output, 3s);
    churn.join();
    EXPECT_LT(gap, 100ms);
    EXPECT_TRUE(bob.wait_for([&](auto &e) {
        return e["event"] == "peer_left" && e["identity"] == "p" + std::to_string(coming.size() - 1);
    }));
    EXPECT_LT(longest_gap(output, 500ms), 100ms);
    for (const auto &e : bob.events())
        EXPECT_NE(e["event"], "lost");
}

// Eve changes her attributes 150 times at once: bob's client hears of them merged, a few times, the
// last with what she said last, and not 150 times her whole state.
TEST_F(HostileTest, QuickChangesOfAMembersAttributesReachTheClientMerged) {
    HelperProcess bob(HelperProcess::Loopback{});
    join(bob, "bob", false);
    RawMember eve(server.url("call"), "t-eve");
    ASSERT_TRUE(eve.joined());
    ASSERT_TRUE(bob.wait_for([](auto &e) { return e["event"] == "peer_joined" && e["identity"] == "eve"; }));
    const auto start = Clock::now();
    for (int i = 0; i < 150; ++i)
        eve.request(
            {{"t", "attributes"}, {"map", {{"k", std::to_string(i)}, {"box", std::string(1000, 'b')}}}});
    ASSERT_TRUE(bob.wait_for(
        [](auto &e) { return e["event"] == "peer_attributes" && e["attributes"].value("k", "") == "149"; }));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::size_t told = 0;
    for (const auto &e : bob.events())
        told += e["event"] == "peer_attributes";
    EXPECT_LE(told, std::size_t(took / wemb_media::kAttributesEvery) + 2) << took.count() << " ms";
}

using wemb_room::wire::Json;

// A hostile instance of a room message: what it is, for the test's messages, and its text.
struct Hostile {
    std::string what, text;
};

// The message's members and elements, "t" of the message itself left out.
std::vector<Json::json_pointer> members_of(const Json &j,
                                           const Json::json_pointer &at = Json::json_pointer()) {
    std::vector<Json::json_pointer> out;
    const auto take = [&](const Json &v, const Json::json_pointer &p) {
        out.push_back(p);
        auto inner = members_of(v, p);
        out.insert(out.end(), inner.begin(), inner.end());
    };
    if (j.is_object()) {
        for (const auto &[k, v] : j.items())
            if (!at.empty() || k != "t")
                take(v, at / k);
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i)
            take(j[i], at / i);
    }
    return out;
}

// Every text of the value, keys of attribute sets included, with `suffix` after it or as `long_text`.
Json texts_changed(const Json &j, const std::function<std::string(const std::string &)> &change,
                   bool map = false) {
    if (j.is_string())
        return change(j.get<std::string>());
    Json out = j;
    if (j.is_object()) {
        out = Json::object();
        for (const auto &[k, v] : j.items()) {
            const bool inner_map = k == "attributes" || k == "map" || k == "changed";
            out[map ? change(k) : k] = k == "t" ? v : texts_changed(v, change, inner_map);
        }
    } else if (j.is_array()) {
        for (auto &v : out)
            v = texts_changed(v, change);
    }
    return out;
}

// Every hostile instance of a sample message: each list and set of attributes at 10^4 entries, every
// text at 16 KiB and at 1 MiB, and each member in turn of another type.
std::vector<Hostile> hostile_instances(const Json &sample) {
    const auto type = sample.value("t", "");
    std::vector<Hostile> out;
    for (const auto &at : members_of(sample)) {
        const auto &v = sample.at(at);
        const auto name = at.back();
        const bool map = v.is_object() && (name == "attributes" || name == "map" || name == "changed");
        if ((v.is_array() || map) && !v.empty()) {
            Json many = sample;
            auto &list = many.at(at);
            const Json first = v.is_array() ? v[0] : v.begin().value();
            list = v.is_array() ? Json::array() : Json::object();
            for (int i = 0; i < 10'000; ++i) {
                const auto n = std::to_string(i);
                if (v.is_array())
                    list.push_back(texts_changed(first, [&](const std::string &t) { return t + "-" + n; }));
                else
                    list["k" + n] = first;
            }
            out.push_back({type + " " + at.to_string() + " of 10^4", many.dump()});
        }
        Json wrong = sample;
        wrong.at(at) = v.is_string()    ? Json(7)
                       : v.is_number()  ? Json("7")
                       : v.is_boolean() ? Json(1)
                       : v.is_array()   ? Json::object()
                                        : Json::array();
        out.push_back({type + " " + at.to_string() + " of another type", wrong.dump()});
    }
    for (const std::size_t size : {std::size_t(16) << 10, std::size_t(1) << 20}) {
        const std::string long_text(size, 'x');
        out.push_back({type + " with texts of " + std::to_string(size) + " bytes",
                       texts_changed(sample, [&](const std::string &) { return long_text; }).dump()});
    }
    return out;
}

// ASan keeps what is freed aside, 256 MiB of it by default: helpers started meanwhile keep little, so
// that their resident memory is what they hold. Made before any thread of the test starts.
class LittleQuarantine {
public:
    LittleQuarantine() {
        const char *was = std::getenv("ASAN_OPTIONS");
        if (was)
            before_ = was;
        ::setenv("ASAN_OPTIONS",
                 ((before_ ? *before_ + ":" : std::string()) + "quarantine_size_mb=8").c_str(), 1);
    }
    ~LittleQuarantine() {
        if (before_)
            ::setenv("ASAN_OPTIONS", before_->c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    }

private:
    std::optional<std::string> before_;
};

// The longest run of quiet pieces of the output, taken as they come and started again on demand.
class GapWatch {
public:
    explicit GapWatch(OutputLevels &output) : output_(output) {}
    void restart() {
        seen_ = Clock::now();
        run_ = 0;
    }
    void take(Clock::time_point until = Clock::now()) {
        const auto levels = output_.since(seen_);
        const auto from = seen_;
        seen_ = until;
        // The pieces since `from` up to `until`, by how many fit in the time.
        const auto count = std::min<std::size_t>(levels.size(), std::size_t((until - from) / 10ms) + 1);
        for (std::size_t i = 0; i < count; ++i) {
            run_ = levels[i] > kQuiet ? 0 : run_ + 1;
            longest_ = std::max(longest_, run_);
        }
    }
    std::chrono::milliseconds longest() const { return std::chrono::milliseconds(10 * longest_); }

private:
    OutputLevels &output_;
    Clock::time_point seen_ = Clock::now();
    int run_ = 0, longest_ = 0;
};

// Eve says a hostile instance of every message a member sends, each three times, and the messages of
// tracks she does not have, or no longer has: the room refuses what is beyond its bounds, drops her for
// what breaks the protocol, and she comes back; ann's voice plays on at bob's without a gap, bob's
// memory stays where it was, and the room lets a member in at the end.
TEST_F(HostileTest, AMembersHostileInstanceOfEveryMessage) {
    LittleQuarantine quarantine;
    OutputLevels output;
    ASSERT_TRUE(output.ready());
    HelperProcess bob(HelperProcess::Loopback{}), ann(HelperProcess::Loopback{});
    join(bob, "bob", false);
    join(ann, "ann", true);
    ASSERT_TRUE(traced(bob, "звук от ann: Microphone"));
    ASSERT_TRUE(wait_until([&] { return sounding(output); }));
    const double before = wemb_bench::rollup_mib(bob.pid(), "Rss");

    auto eve = std::make_unique<RawMember>(server.url("call"), "t-eve");
    ASSERT_TRUE(eve->joined());
    const auto own = eve->publish(TrackSource::Microphone, TrackKind::Audio);
    ASSERT_TRUE(own);
    const Json samples[] = {
        Json{{"t", "attributes"}, {"map", {{"k", "v"}}}, {"req", 1}},
        Json{{"t", "publish"},
             {"source", int(TrackSource::Microphone)},
             {"kind", int(TrackKind::Audio)},
             {"req", 2}},
        Json{{"t", "mute"}, {"sid", *own}, {"muted", true}},
        Json{{"t", "subscribe"}, {"sid", "TR_1"}, {"on", false}},
        Json{{"t", "keyframe"}, {"sid", "TR_1"}},
        Json{{"t", "unpublish"}, {"sid", *own}, {"req", 3}},
    };
    std::vector<Hostile> said;
    for (const auto &sample : samples)
        said.push_back({sample.value("t", "") + " as it is", sample.dump()});
    // Out of turn: what names a track after it went, or one never there.
    for (auto it = std::rbegin(samples); it != std::rend(samples); ++it)
        said.push_back({it->value("t", "") + " out of turn", it->dump()});
    for (const auto &sample : samples)
        for (auto &h : hostile_instances(sample))
            said.push_back(std::move(h));
    // Media of no track, of another's, and of her own that opens to nothing.
    for (const auto &bytes :
         {std::string(), std::string(1, '\xff'), std::string(1, '\x04') + "TR_1" + "sound",
          std::string(1, char(own->size())) + *own + std::string(1 << 16, '\x01')})
        said.push_back({"media of " + std::to_string(bytes.size()) + " bytes", bytes});

    std::size_t dropped = 0;
    int mark = 0;
    // Says every instance three times, and gives the longest quiet run of ann's voice at bob's meanwhile.
    auto attack = [&](std::chrono::milliseconds &longest) {
        GapWatch gaps(output);
        for (const auto &h : said) {
            SCOPED_TRACE(h.what);
            const bool media = h.what.starts_with("media");
            for (int i = 0; i < 3; ++i)
                media ? eve->binary(h.text) : eve->text(h.text);
            // Eve's next request is answered once the room took what came before it, unless it dropped her.
            const int req = eve->request({{"t", "attributes"}, {"map", {{"mark", std::to_string(++mark)}}}});
            ASSERT_TRUE(wait_until([&] { return eve->closed() || eve->has_said("done", req); }));
            if (eve->closed()) {
                ++dropped;
                eve = std::make_unique<RawMember>(server.url("call"), "t-eve");
                ASSERT_TRUE(eve->joined());
            }
            gaps.take();
        }
        // A join of another shape lets nobody in.
        for (auto &h : hostile_instances(Json{{"t", "join"}, {"room", "call"}, {"token", "t-eve"}})) {
            SCOPED_TRACE(h.what);
            RawMember other(server.url("call"), "t-eve", h.text);
            EXPECT_FALSE(other.joined());
        }
        gaps.take();
        longest = gaps.longest();
    };
    std::chrono::milliseconds first{}, again{};
    attack(first);
    if (HasFatalFailure())
        return;
    // A loaded machine can hold a sound thread off for a tenth of a second by itself: a gap is the
    // attack's when it comes back as the attack is said again.
    if (first >= 100ms) {
        attack(again);
        if (HasFatalFailure())
            return;
        EXPECT_LT(again, 100ms) << "and " << first.count() << " ms the first time";
    }
    EXPECT_GT(dropped, 0u);
    EXPECT_LT(wemb_bench::rollup_mib(bob.pid(), "Rss"), std::max(300.0, before + 100))
        << "from " << before << " MiB";
    for (const auto &e : bob.events())
        EXPECT_NE(e["event"], "lost");
    RawMember cat(server.url("call"), "t-cat");
    EXPECT_TRUE(cat.joined());
    EXPECT_TRUE(bob.wait_for([](auto &e) { return e["event"] == "peer_joined" && e["identity"] == "cat"; }));
}

// The room says to bob a hostile instance of every message a room sends, each three times, and its
// messages out of turn; and answers his join with hostile instances of its answer. Bob follows what
// keeps to the protocol within its bounds, with ann's voice playing on without a gap, and leaves a room
// that breaks it, saying so; he comes back each time, and his memory stays where it was.
TEST_F(HostileTest, ARoomsHostileInstanceOfEveryMessage) {
    LittleQuarantine quarantine;
    OutputLevels output;
    ASSERT_TRUE(output.ready());
    wemb_room::testing::RoomProxy room(server.url("call"));
    HelperProcess bob(HelperProcess::Loopback{}), ann(HelperProcess::Loopback{});
    join(ann, "ann", true);
    const auto connect = [&] {
        bob.line(R"({"do":"connect","url":")" + room.url() +
                 R"(","token":"t-bob","microphone":false,"camera":false})");
    };
    join(bob, "bob", false, room.url());
    ASSERT_TRUE(traced(bob, "звук от ann: Microphone"));
    ASSERT_TRUE(wait_until([&] { return sounding(output); }));
    const double before = wemb_bench::rollup_mib(bob.pid(), "Rss");

    const auto pub = [](const char *sid, TrackSource source, TrackKind kind) {
        return wemb_room::wire::to_json(wemb_room::Publication{sid, source, kind, false});
    };
    const Json zed{{"identity", "zed"},
                   {"attributes", {{"k", "v"}}},
                   {"publications", {pub("Z_1", TrackSource::Microphone, TrackKind::Audio)}}};
    const Json samples[] = {
        Json{{"t", "participant_joined"}, {"participant", zed}},
        Json{{"t", "attributes"}, {"identity", "zed"}, {"changed", {{"k", "w"}}}},
        Json{{"t", "track_published"},
             {"identity", "zed"},
             {"publication", pub("Z_2", TrackSource::Camera, TrackKind::Video)}},
        Json{{"t", "muted"}, {"identity", "zed"}, {"sid", "Z_1"}, {"muted", true}},
        Json{{"t", "track_unpublished"}, {"identity", "zed"}, {"sid", "Z_2"}},
        Json{{"t", "keyframe"}, {"sid", "TR_9"}},
        Json{{"t", "published"}, {"req", 1}, {"sid", "Q_1"}},
        Json{{"t", "done"}, {"req", 1}},
        Json{{"t", "refused"}, {"req", 1}, {"text", "no"}},
        Json{{"t", "joined"}, {"identity", "bob"}, {"participants", {zed}}},
        Json{{"t", "error"}, {"text", "no"}},
        Json{{"t", "disconnected"}, {"reason", "RoomDeleted"}},
        Json{{"t", "participant_left"}, {"identity", "zed"}},
    };
    std::vector<Hostile> said;
    for (const auto &sample : samples)
        said.push_back({sample.value("t", "") + " as it is", sample.dump()});
    for (auto it = std::rbegin(samples); it != std::rend(samples); ++it)
        said.push_back({it->value("t", "") + " out of turn", it->dump()});
    for (const auto &sample : samples)
        for (auto &h : hostile_instances(sample))
            said.push_back(std::move(h));

    GapWatch gaps(output);
    std::size_t left = 0;
    int mark = 0;
    const auto count = [&](const char *event) {
        std::size_t n = 0;
        for (const auto &e : bob.events())
            n += e["event"] == event;
        return n;
    };
    const auto lost = [&] { return count("lost"); };
    const auto come_back = [&](GapWatch &gaps) {
        ASSERT_TRUE(wait_until([&] { return room.members() == 0; }));
        const auto connected = count("connected");
        connect();
        ASSERT_TRUE(wait_until([&] { return count("connected") > connected; }));
        ASSERT_TRUE(wait_until([&] { return room.members() == 1 && sounding(output); }));
        gaps.restart();
    };
    // Says the instance three times; the quiet of ann's voice is taken while bob follows the room.
    const auto say = [&](const Hostile &h, GapWatch &gaps) {
        SCOPED_TRACE(h.what);
        const auto at = Clock::now();
        const auto was = lost();
        // A participant of the test's own comes after: bob announces it once he took what came before,
        // unless he left.
        const auto marker = "mark-" + std::to_string(++mark);
        room.say(
            {h.text, h.text, h.text,
             Json{{"t", "participant_joined"},
                  {"participant",
                   {{"identity", marker}, {"attributes", Json::object()}, {"publications", Json::array()}}}}
                 .dump(),
             Json{{"t", "participant_left"}, {"identity", marker}}.dump()});
        ASSERT_TRUE(wait_until([&] {
            const auto events = bob.events();
            return lost() > was || std::ranges::any_of(events, [&](const auto &e) {
                       return e["event"] == "peer_left" && e["identity"] == marker;
                   });
        }));
        if (lost() > was) {
            gaps.take(at);
            ++left;
            come_back(gaps);
        } else {
            gaps.take();
        }
    };
    const Hostile *quietest = nullptr; // what was said as the longest gap so far ended
    for (const auto &h : said) {
        const auto was = gaps.longest();
        say(h, gaps);
        if (HasFatalFailure())
            return;
        if (gaps.longest() > was)
            quietest = &h;
    }
    // A loaded machine can hold one of the threads the voice crosses off for a tenth of a second by
    // itself: a gap is the message's when it comes back each time the message is said again. One of a
    // second is no machine's stall.
    const auto first = gaps.longest();
    EXPECT_LT(first, 1s) << "after " << (quietest ? quietest->what : "");
    if (first >= 100ms && first < 1s && quietest) {
        GapWatch again(output);
        for (int i = 0; i < 3 && !HasFatalFailure(); ++i)
            say(*quietest, again);
        if (HasFatalFailure())
            return;
        std::fprintf(stderr, "a gap of %lld ms after %s; said again, %lld ms\n", (long long)first.count(),
                     quietest->what.c_str(), (long long)again.longest().count());
        EXPECT_LT(again.longest(), 100ms)
            << "after " << quietest->what << ", and " << first.count() << " ms the first time";
    }
    // The answer to the join, hostile: bob joins or is told he could not, and comes back to a room that
    // answers as it should.
    const Json answer{{"t", "joined"}, {"identity", "bob"}, {"participants", {zed}}};
    gaps.take();
    for (const auto &h : hostile_instances(answer)) {
        SCOPED_TRACE(h.what);
        room.answer_joins([text = h.text](std::string) { return text; });
        bob.line(R"({"do":"disconnect"})");
        ASSERT_TRUE(wait_until([&] { return room.members() == 0; }));
        const auto was = lost();
        const auto connected = count("connected");
        connect();
        ASSERT_TRUE(wait_until([&] { return count("connected") > connected || lost() > was; }))
            << bob.output().substr(bob.output().size() - std::min<std::size_t>(bob.output().size(), 2000));
    }
    room.answer_joins({});
    bob.line(R"({"do":"disconnect"})");
    come_back(gaps);
    EXPECT_LT(longest_gap(output, 500ms), 100ms);
    EXPECT_GT(left, 0u);
    EXPECT_LT(wemb_bench::rollup_mib(bob.pid(), "Rss"), std::max(300.0, before + 100))
        << "from " << before << " MiB";
}

} // namespace
