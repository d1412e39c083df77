// The helper at the limits of its own process: a thread that cannot start fails the join it was for.
#include "media-helper/tests/helper_process.hpp"
#include "room/server.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using wemb_media::testing::HelperProcess;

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

} // namespace
