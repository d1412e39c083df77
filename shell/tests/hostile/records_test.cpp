// Every record the client decodes, made hostile from the schema, through the real chat core, store and
// window with the view that shows it open: each scene is first walked over the demo as it is, which
// tells the answers it asks for and the frames the demo pushes on its way; then the scene is walked
// again once for each of those records with a hostile instance in the demo's place (seeded by the
// demo's own frame), and once with every answer of the scene refused with a hostile error. What must
// hold after each: no crash, no text drawn uncut, no window of unbounded items, no list the store keeps
// past its bound. The frames the demo never pushes are pushed into an open group. A record added to the
// schema is made and routed with no new code here; an operation the program newly asks for is reached
// by the scene whose view asks for it.
#include "shell/tests/hostile/route.hpp"

#include "proto/codec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace wemb::shell::hostile {
namespace {

using namespace std::chrono_literals;
namespace pb = google::protobuf;

// Lists of ten thousand, strings of a megabyte, in one frame: the hundred thousand of the benchmark
// take minutes per record here under the sanitizers.
const Shape kShape{.count = 10'000};

// The UI thread's longest turn, under the sanitizers on a shared machine: seconds where a record was
// decoded or drawn whole on the UI thread; the benchmark holds the program's build to 50 ms.
constexpr double kTurnBound = 1500;

struct Survey {
    bool went = false;
    std::vector<const Decoded *> records;
    // The operations the scene asked for that the window's start had not.
    std::set<int> asked;
};

// The scene walked over the demo as it is: the records it brought that the window's start had not.
Survey survey(const Scene &scene) {
    Survey out;
    Window w;
    if (!w.up() || !base_of(scene, w))
        return out;
    const bool start = std::string(scene.name) == "start";
    const std::size_t asked = start ? 0 : w.server.asked().size();
    const std::size_t pushed = start ? 0 : w.server.pushed().size();
    const auto before = brought(w.server);
    out.went = scene.go(w);
    testing::until([] { return false; }, 500ms);
    for (const Decoded *d : brought(w.server, asked, pushed))
        if (start || std::find(before.begin(), before.end(), d) == before.end())
            out.records.push_back(d);
    const auto all = w.server.asked();
    const std::set<int> at_start(all.begin(), all.begin() + std::ptrdiff_t(asked));
    // The window comes up only with its start's answers; their refusals are the other scenes'.
    for (std::size_t i = asked; i < all.size() && !start; ++i)
        if (!at_start.count(all[i]))
            out.asked.insert(all[i]);
    return out;
}

// The UI thread's longest turn from now until the window has settled: at least the 3 s in which the core
// decodes a frame of 16 MiB under the sanitizers and hands it on, then until a second passes without a
// turn of 200 ms, within a hang guard.
double settled() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto quiet = start;
    double longest = 0;
    while (Clock::now() - start < 3s || (Clock::now() - quiet < 1s && Clock::now() - start < 30s)) {
        const double turn = longest_turn_for(20ms);
        if (turn > 200)
            quiet = Clock::now();
        longest = std::max(longest, turn);
    }
    return longest;
}

// Walks the scene with `rule` in place and checks what holds once the replaced frames have come.
void walk(const Scene &scene, const std::string &what, Server::Rule rule) {
    SCOPED_TRACE(what);
    Window w(std::move(rule));
    ASSERT_TRUE(w.up()) << what << ": the window comes up";
    // Once the record is in, the steps after the one that brought it are left out.
    std::optional<std::chrono::steady_clock::time_point> came;
    w.enough = [&] {
        if (!came && w.server.replaced() > 0)
            came = std::chrono::steady_clock::now();
        return came && std::chrono::steady_clock::now() - *came > 1s;
    };
    walk(scene, w);
    EXPECT_TRUE(testing::until([&] { return w.server.replaced() > 0; }, 60s)) << what << ": the record came";
    const double longest = settled();
    EXPECT_THAT(faults(w), ::testing::IsEmpty()) << what;
    EXPECT_LT(longest, kTurnBound) << what << ": ms of the UI thread's longest turn";
    std::string shot = "hostile-" + what;
    std::replace_if(
        shot.begin(), shot.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '-');
    w.h().screenshot(QString::fromStdString(shot));
}

class ThroughScene : public ::testing::TestWithParam<std::string> {};

TEST_P(ThroughScene, EachRecordItBringsHoldsItsBounds) {
    const Scene *s = scene(GetParam());
    ASSERT_NE(s, nullptr);
    const Survey seen = survey(*s);
    ASSERT_TRUE(seen.went) << s->name << ": the scene reaches its view over the demo";
    std::string names;
    for (const Decoded *record : seen.records)
        names += (names.empty() ? "" : ", ") + record->name();
    std::printf("%s brings: %s\n", s->name, names.c_str());
    for (const Decoded *record : seen.records)
        walk(*s, std::string(s->name) + ": " + record->name(), replacing(*record, kShape));
    const auto &all = wemb_proto::hostile::decoded();
    const auto error =
        std::find_if(all.begin(), all.end(), [](const Decoded &d) { return d.name() == "error"; });
    ASSERT_NE(error, all.end());
    if (!seen.asked.empty())
        walk(*s, std::string(s->name) + ": refused", replacing(*error, kShape, seen.asked));
}

std::vector<std::string> scene_names() {
    std::vector<std::string> out;
    for (const Scene &s : scenes())
        out.push_back(s.name);
    return out;
}

std::string test_name(const ::testing::TestParamInfo<std::string> &info) {
    std::string out;
    for (char c : info.param)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(HostileRecords, ThroughScene, ::testing::ValuesIn(scene_names()), test_name);

// The operations the program's own sources set on a client frame (its tests, benchmarks, fuzzers and the
// demo server left out), by their ClientFrame field numbers.
std::set<int> built_operations() {
    std::vector<std::string> sources;
    const std::filesystem::path root = WEMB_SOURCE_DIR;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it);
         ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()) {
            if (name.starts_with('.') || name.starts_with("build") || name == "node_modules" ||
                name == "tests" || name == "testing" || name == "bench" || name == "fuzz" ||
                (name == "demo" && it->path().parent_path() == root))
                it.disable_recursion_pending();
            continue;
        }
        const auto extension = it->path().extension();
        if (extension != ".cpp" && extension != ".hpp")
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        sources.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto named = [&](const std::string &text) {
        return std::any_of(sources.begin(), sources.end(),
                           [&](const std::string &source) { return source.find(text) != std::string::npos; });
    };
    std::set<int> out;
    const pb::OneofDescriptor *op = v1::ClientFrame::descriptor()->FindOneofByName("op");
    for (int i = 0; i < op->field_count(); ++i) {
        const pb::FieldDescriptor *f = op->field(i);
        const std::string &name = f->name();
        // A member named as a C++ keyword gets an underscore after its name.
        const bool set = named("mutable_" + name + "()") || named("mutable_" + name + "_()") ||
                         named("set_allocated_" + name + "(");
        // A frame the server sends under the same name is set where live frames are handed on: the
        // request is then built only where its own record is named.
        const bool shared = v1::ServerFrame::descriptor()->FindFieldByName(name) != nullptr;
        if (set && (!shared || named(f->message_type()->name())))
            out.insert(f->number());
    }
    return out;
}

// Operations only a session with the live media service asks for, whose answers no window over the demo
// gets (its media are built in): uploads and storage links, which the media service's client reads, and
// the colours of the people drawn with the service's pictures.
const std::set<std::string> kLiveMedia = {"media_upload_begin", "media_upload_status", "media_upload_finish",
                                          "media_urls",         "story_media_urls",    "profile_colors"};

// The table is whole: the answer of every operation the program builds comes through a scene, walked
// over the demo as it is, so that the test above and the benchmark's figures reach it with no list kept
// by hand. A live frame needs no scene: the test below pushes each.
TEST(HostileRecords, EveryAnswerTheProgramAsksForComesThroughAScene) {
    const std::set<int> built = built_operations();
    // Read from the sources at all: the chat list, a page of messages and a send at least.
    ASSERT_GT(built.size(), 3u);
    std::set<const Decoded *> through;
    for (const Scene &s : scenes()) {
        Window w;
        ASSERT_TRUE(w.up());
        walk(s, w);
        testing::until([] { return false; }, 300ms);
        for (const Decoded *d : brought(w.server))
            through.insert(d);
    }
    std::vector<std::string> missing, outside;
    for (const Decoded &d : wemb_proto::hostile::decoded()) {
        if (!d.operation || !built.count(d.operation->number()))
            continue;
        if (kLiveMedia.count(d.operation->name()))
            outside.push_back(d.operation->name());
        else if (!through.count(&d))
            missing.push_back(d.name());
    }
    EXPECT_THAT(missing, ::testing::IsEmpty()) << "answers the program asks for that no scene brings";
    // The live media's list names only what the program still builds.
    EXPECT_EQ(outside.size(), kLiveMedia.size());
}

// Every frame the server may send on its own, pushed into the open group with its members shown, every
// chat and person it names being that group and one of its members.
TEST(HostileRecords, LiveFramesIntoAnOpenGroupHoldTheirBounds) {
    for (const Decoded &record : wemb_proto::hostile::decoded()) {
        if (!record.live())
            continue;
        SCOPED_TRACE(record.name());
        Window w;
        ASSERT_TRUE(w.up());
        ASSERT_TRUE(walk(*scene("group and its members"), w));
        ASSERT_TRUE(w.server.push(wemb_proto::encode(aimed(record, kShape, kGroup, 102)))) << record.name();
        const double longest = settled();
        EXPECT_THAT(faults(w), ::testing::IsEmpty()) << record.name();
        EXPECT_LT(longest, kTurnBound) << record.name() << ": ms of the UI thread's longest turn";
    }
}

} // namespace
} // namespace wemb::shell::hostile
