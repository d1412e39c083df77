// What a hostile member, or a hostile room, costs the other members of a call: two real helpers, ann who
// speaks a steady tone and bob who hears it, in a loopback room, bob through a room of the benchmark's
// own that says what it is told besides. For each attack bob's output is read 10 ms at a time for the
// longest quiet run in ann's voice, and bob's resident memory at its peak and his share of a core are
// taken from outside. Each attack starts with a fresh pair of helpers.

#include "media-helper/tests/helper_process.hpp"
#include "media-helper/tests/output_levels.hpp"
#include "media-helper/tests/voice.hpp"
#include "room/codecs.hpp"
#include "room/server.hpp"
#include "room/tests/raw_member.hpp"
#include "room/tests/room_proxy.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"

#include "runtime/testing/pulse.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using wemb_media::testing::HelperProcess;
using wemb_media::testing::OutputLevels;
using wemb_media::testing::Voice;
using wemb_room::TrackKind;
using wemb_room::TrackSource;
using wemb_room::testing::RawMember;
using wemb_room::testing::RoomProxy;
using wemb_room::wire::Json;
using wemb_runtime::testing::Pulse;
using wemb_runtime::testing::wait_until;

constexpr double kQuiet = -40; // the tone plays at about -12 dB
constexpr int kMembers = 40;

std::string key_line(const std::string &identity) {
    return R"({"do":"key","identity":")" + identity + R"(","key":")" + std::string(64, '7') +
           R"(","index":0})";
}
const std::vector<std::uint8_t> kKey(32, 0x77);

// A name of this prefix and number ("literal" + std::string trips a false warning of GCC 12).
std::string named(const char *prefix, int i) {
    std::string out = prefix;
    out += std::to_string(i);
    return out;
}
std::string member(int i) {
    return named("m", i);
}

double load_average() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// The call an attack is made on: the room, bob through the benchmark's room, and ann speaking.
struct Call {
    wemb_room::RoomServer server;
    std::optional<RoomProxy> room;
    std::optional<HelperProcess> bob, ann;

    Call() {
        for (const auto *who : {"ann", "bob", "eve"})
            server.grant(std::string("t-") + who, "bench", who);
        for (int i = 0; i < kMembers; ++i)
            server.grant("t-" + member(i), "bench", member(i));
        room.emplace(server.url("bench"));
        bob.emplace(HelperProcess::Loopback{});
        ann.emplace(HelperProcess::Loopback{});
        for (auto *h : {&*bob, &*ann}) {
            for (const auto *who : {"ann", "bob", "eve"})
                h->line(key_line(who));
            for (int i = 0; i < kMembers; ++i)
                h->line(key_line(member(i)));
        }
        ann.value().line(R"({"do":"audio","recording":"wemb-mic","noise_suppression":false,)"
                         R"("echo_cancellation":false,"auto_gain":false})");
        connect(*bob, room->url(), "bob", false);
        connect(*ann, server.url("bench"), "ann", true);
    }
    static void connect(HelperProcess &h, const std::string &url, const char *who, bool microphone) {
        h.line(R"({"do":"connect","url":")" + url + R"(","token":"t-)" + who + R"(","microphone":)" +
               (microphone ? "true" : "false") + R"(,"camera":false})");
    }
    // Bob hears ann steadily, not what the call before left in the output.
    bool ready(OutputLevels &output) {
        if (!bob->wait_for(
                [](auto &e) { return e["event"] == "trace" && e["text"] == "звук от ann: Microphone"; }))
            return false;
        const auto heard = Clock::now();
        return wait_until([&] {
            const auto levels = output.since(std::max(heard, Clock::now() - 300ms));
            return levels.size() >= 25 &&
                   std::all_of(levels.begin(), levels.end(), [](double db) { return db > kQuiet; });
        });
    }
    std::size_t events(const char *name) {
        std::size_t n = 0;
        for (const auto &e : bob->events())
            n += e["event"] == name;
        return n;
    }
};

struct Attack {
    const char *what;
    // Makes the attack on the call; returns once it is over.
    std::function<void(Call &)> run;
};

// Runs the attack while bob is watched, and prints its three figures.
void measure(OutputLevels &output, const Attack &attack) {
    Call call;
    if (!call.ready(output)) {
        std::printf("%s: bob never heard ann\n", attack.what);
        return;
    }
    const int pid = call.bob->pid();
    const double memory_before = wemb_bench::rollup_mib(pid, "Rss"), load_before = load_average();
    double peak = memory_before;
    std::atomic<bool> over{false};
    std::thread watch([&] {
        while (!over) {
            peak = std::max(peak, wemb_bench::rollup_mib(pid, "Rss"));
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto from = Clock::now();
    const double cpu_before = wemb_bench::cpu_seconds(pid);
    attack.run(call);
    std::this_thread::sleep_for(1s); // what bob still has to take after the attack
    const double cpu = wemb_bench::cpu_seconds(pid) - cpu_before;
    const auto until = Clock::now();
    over = true;
    watch.join();
    int run = 0, longest = 0;
    const auto levels = output.since(from);
    const auto count = std::min<std::size_t>(levels.size(), std::size_t((until - from) / 10ms));
    for (std::size_t i = 0; i < count; ++i) {
        run = levels[i] > kQuiet ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    const double wall = std::chrono::duration<double>(until - from).count();
    char note[160];
    std::snprintf(note, sizeof note, "%.1f s, %zu lost, %zu unheard, load %.0f-%.0f", wall,
                  call.events("lost"), call.events("unheard"), load_before, load_average());
    const std::string what = std::string("hostile ") + attack.what;
    wemb_bench::figure(what + ": longest gap in another member's sound", 10.0 * longest, "ms", 90,
                       wemb_bench::Aim::AtMost, note);
    std::snprintf(note, sizeof note, "from %.0f MiB", memory_before);
    wemb_bench::figure(what + ": the receiver's peak memory", peak, "MiB", 300, wemb_bench::Aim::AtMost,
                       note);
    wemb_bench::figure(what + ": the receiver's share of a core", 100 * cpu / wall, "%", 50,
                       wemb_bench::Aim::AtMost);
}

// Eve's requests, `per_second` of them at most, until the room answered the last or dropped her.
void requests(RawMember &eve, const std::vector<Json> &said, int per_second) {
    int last = 0;
    auto next = Clock::now();
    for (const auto &j : said) {
        last = eve.request(j);
        std::this_thread::sleep_until(next += std::chrono::microseconds(1'000'000 / per_second));
    }
    wait_until([&] { return eve.closed() || eve.has_said("done", last) || eve.has_said("refused", last); },
               60s);
}

// The room's messages, in groups of 500 four times a second, as a busy room says them.
void says(Call &call, const std::vector<std::string> &said) {
    auto next = Clock::now();
    for (std::size_t from = 0; from < said.size(); from += 500) {
        const auto to = std::min(said.size(), from + 500);
        call.room->say(std::vector(said.begin() + std::ptrdiff_t(from), said.begin() + std::ptrdiff_t(to)));
        std::this_thread::sleep_until(next += 250ms);
    }
}

Json publication(const std::string &sid, TrackSource source, TrackKind kind) {
    return wemb_room::wire::to_json(wemb_room::Publication{sid, source, kind, false});
}

std::string joined(const std::string &who, const Json &attributes, const Json &publications) {
    return Json{
        {"t", "participant_joined"},
        {"participant", {{"identity", who}, {"attributes", attributes}, {"publications", publications}}}}
        .dump();
}

// 100,000 attributes in messages of 1,000, then 500 changes of one of them.
std::vector<Json> attribute_changes() {
    std::vector<Json> out;
    for (int m = 0; m < 100; ++m) {
        Json map = Json::object();
        for (int i = 0; i < 1000; ++i)
            map[named("k", m * 1000 + i)] = std::string(16, 'v');
        out.push_back(map);
    }
    for (int i = 0; i < 500; ++i)
        out.push_back(Json{{"k0", std::to_string(i)}});
    return out;
}

// Participants that join, each with a microphone, and then leave, from a room that names `count`.
std::vector<std::string> comings_and_goings(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(
            joined(named("p", i), Json::object(),
                   Json::array({publication(named("P_", i), TrackSource::Microphone, TrackKind::Audio)})));
    for (int i = 0; i < count; ++i)
        out.push_back(Json{{"t", "participant_left"}, {"identity", named("p", i)}}.dump());
    return out;
}

// A 1280 x 720 key picture of noise, coded at a rate that keeps most of it: about 1 MB.
std::vector<std::uint8_t> heavy_picture() {
    auto frame = wemb_room::I420Frame::blank(1280, 720);
    std::mt19937 random(7);
    for (auto *plane : {&frame.y, &frame.u, &frame.v})
        for (auto &b : *plane)
            b = std::uint8_t(random());
    wemb_room::PictureEncoder encoder(1280, 720, {400'000'000, 60});
    return encoder.encode(frame, true);
}

} // namespace

// An argument picks the attacks whose name holds it; none runs them all.
int main(int argc, char **argv) {
    const std::string part = argc > 1 ? argv[1] : "";
    if (auto missing = Pulse::missing(); !missing.empty()) {
        std::printf("no sound server here: %s\n", missing.c_str());
        return 1;
    }
    if (!Pulse::shared().ready())
        return 1;
    Voice voice;
    OutputLevels output;
    if (!voice.ready() || !output.ready())
        return 1;

    const std::vector<Attack> attacks{
        {"member, 100,000 attributes and 500 changes",
         [](Call &call) {
             RawMember eve(call.server.url("bench"), "t-eve");
             std::vector<Json> said;
             for (auto &map : attribute_changes())
                 said.push_back(Json{{"t", "attributes"}, {"map", std::move(map)}});
             requests(eve, said, 200);
         }},
        {"room, 100,000 attributes and 500 changes",
         [](Call &call) {
             std::vector<std::string> said{joined("zed", Json::object(), Json::array())};
             for (auto &map : attribute_changes())
                 said.push_back(
                     Json{{"t", "attributes"}, {"identity", "zed"}, {"changed", std::move(map)}}.dump());
             says(call, said);
         }},
        {"member, 3,000 tracks",
         [](Call &call) {
             RawMember eve(call.server.url("bench"), "t-eve");
             std::vector<Json> said(3000, Json{{"t", "publish"},
                                               {"source", int(TrackSource::Microphone)},
                                               {"kind", int(TrackKind::Audio)}});
             requests(eve, said, 500);
         }},
        {"room, 3,000 tracks",
         [](Call &call) {
             std::vector<std::string> said{joined("zed", Json::object(), Json::array())};
             for (int i = 0; i < 3000; ++i)
                 said.push_back(Json{
                     {"t", "track_published"},
                     {"identity", "zed"},
                     {"publication", publication(named("Z_", i), TrackSource::Microphone, TrackKind::Audio)}}
                                    .dump());
             says(call, said);
         }},
        {"room, 2,000 participants leaving", [](Call &call) { says(call, comings_and_goings(2000)); }},
        {"room, 20,000 participants leaving", [](Call &call) { says(call, comings_and_goings(20'000)); }},
        {"member, two tracks of 1280x720 key pictures of noise at 60/s",
         [](Call &call) {
             static const auto picture = heavy_picture();
             RawMember eve(call.server.url("bench"), "t-eve");
             const auto first = eve.publish(TrackSource::Camera, TrackKind::Video);
             const auto second = eve.publish(TrackSource::Screenshare, TrackKind::Video);
             if (!first || !second || picture.empty())
                 return;
             std::printf("key pictures of %zu bytes\n", picture.size());
             auto next = Clock::now();
             for (const auto end = next + 10s; next < end; next += 16667us) {
                 eve.media(*first, picture, kKey);
                 eve.media(*second, picture, kKey);
                 std::this_thread::sleep_until(next);
             }
         }},
        {"call of 40 members, half of them with two sound tracks",
         [](Call &call) {
             // 38 members but ann and bob, each speaking silence 50 times a second on each track.
             std::vector<std::unique_ptr<RawMember>> members;
             std::vector<std::pair<RawMember *, std::string>> tracks;
             for (int i = 0; i < kMembers - 2; ++i) {
                 auto &m = *members.emplace_back(
                     std::make_unique<RawMember>(call.server.url("bench"), "t-" + member(i)));
                 for (int t = 0; t < 1 + i % 2; ++t)
                     if (auto sid = m.publish(TrackSource::Microphone, TrackKind::Audio))
                         tracks.emplace_back(&m, *sid);
             }
             auto encoder = wemb_room::VoiceEncoder::create();
             if (!encoder)
                 return;
             const std::vector<std::int16_t> silence(960, 0);
             const auto frame = encoder->encode(silence);
             auto next = Clock::now();
             for (const auto end = next + 10s; next < end; next += 20ms) {
                 for (auto &[m, sid] : tracks)
                     m->media(sid, frame, kKey);
                 std::this_thread::sleep_until(next);
             }
         }},
    };
    for (const auto &attack : attacks)
        if (std::string_view(attack.what).find(part) != std::string_view::npos)
            measure(output, attack);
    return wemb_bench::exit_status();
}
