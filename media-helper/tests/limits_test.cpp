// The helper at the limits of its own process: a thread that cannot start fails the join it was for,
// and shares started and stopped again leave no open files behind.
#include "media-helper/tests/helper_process.hpp"
#include "media-helper/tests/x_server.hpp"
#include "room/server.hpp"

#include "runtime/testing/pulse.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using wemb_media::testing::HelperProcess;
using wemb_runtime::testing::Pulse;
using wemb_runtime::testing::wait_until;

std::size_t open_files(int pid) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto &entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++n;
    return n;
}

// The address space a process holds now, in bytes.
std::uint64_t address_space(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:"))
            return std::stoull(line.substr(7)) << 10;
    return 0;
}

// Under a limit of memory that leaves no room for a thread's stack, the room's threads cannot start: the
// join fails and says why, as any other failed join, where it used to wait for good.
TEST(Limits, AThreadThatCannotStartFailsTheJoin) {
    wemb_room::RoomServer server;
    server.grant("t-ann", "lab", "ann");
    HelperProcess helper(HelperProcess::Loopback{});
    ASSERT_TRUE(helper.wait_for_line(R"({"event":"ready"})"));
    const auto held = address_space(helper.pid());
    ASSERT_GT(held, 0u);
    const rlimit limit{held + (2 << 20), held + (2 << 20)};
    ASSERT_EQ(::prlimit(helper.pid(), RLIMIT_AS, &limit, nullptr), 0);
    helper.line(R"({"do":"connect","url":")" + server.url("lab") +
                R"(","token":"t-ann","microphone":false,"camera":false})");
    ASSERT_TRUE(helper.wait_for_line(R"({"event":"lost"})")) << helper.output();
    EXPECT_TRUE(helper.wait_for([](auto &e) {
        return e["event"] == "trace" && e["text"].template get<std::string>().starts_with(
                                            "room.connect: a thread of the room did not start");
    })) << helper.output();
}

// How many events of the helper so far match.
template <class Match> std::size_t count(HelperProcess &helper, Match match) {
    std::size_t n = 0;
    for (const auto &e : helper.events())
        n += match(e);
    return n;
}

// Ann shares the private X server's screen and stops, again and again, her microphone and the screen's
// sound on, while Bob shows each share: the files either holds open after the first time stay as many.
TEST(Limits, SharingAgainAndAgainLeavesNoFilesOpen) {
    if (auto missing = Pulse::missing(); !missing.empty())
        GTEST_SKIP() << missing;
    ASSERT_TRUE(Pulse::shared().ready());
    if (!wemb_media::testing::private_x_server())
        GTEST_SKIP() << "no Xvfb here";
    wemb_room::RoomServer server;
    HelperProcess ann(HelperProcess::Loopback{{"x11"}}), bob(HelperProcess::Loopback{});
    for (auto [helper, who] : {std::pair{&ann, "ann"}, std::pair{&bob, "bob"}}) {
        server.grant(std::string("t-") + who, "lab", who);
        helper->line(R"({"do":"key","identity":"ann","key":")" + std::string(64, '1') + R"(","index":0})");
        helper->line(R"({"do":"key","identity":"bob","key":")" + std::string(64, '2') + R"(","index":0})");
        helper->line(R"({"do":"connect","url":")" + server.url("lab") + R"(","token":"t-)" + who +
                     R"(","microphone":true,"camera":false})");
        ASSERT_TRUE(helper->wait_for_line(R"({"event":"connected"})")) << who;
    }
    ann.line(R"({"do":"sources"})");
    ASSERT_TRUE(ann.wait_for([](auto &e) { return e["event"] == "sources" && !e["screens"].empty(); }));
    std::uint64_t screen = 0;
    for (const auto &e : ann.events())
        if (e["event"] == "sources")
            screen = e["screens"][0]["id"];

    std::size_t cycles = 0;
    const auto cycle = [&] {
        ann.line(R"({"do":"share","window":false,"id":)" + std::to_string(screen) +
                 R"(,"height":720,"fps":30})");
        ++cycles;
        if (!wait_until([&] { return count(bob, [](auto &e) { return e["event"] == "video"; }) == cycles; }))
            return false;
        ann.line(R"({"do":"unshare"})");
        return wait_until([&] {
            return count(ann, [](auto &e) { return e["event"] == "sharing" && e["on"] == false; }) == cycles;
        });
    };
    ASSERT_TRUE(cycle());
    const auto ann_before = open_files(ann.pid()), bob_before = open_files(bob.pid());
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(cycle()) << i;
    // What the last one stopped ends a moment after it, later on a loaded machine; files kept open
    // stay so.
    EXPECT_TRUE(wait_until([&] { return open_files(ann.pid()) <= ann_before; })) << "from " << ann_before;
    EXPECT_TRUE(wait_until([&] { return open_files(bob.pid()) <= bob_before; })) << "from " << bob_before;
}

} // namespace
