// Network-change hints: the level and hint logic on their own, and the rtnetlink watcher in a network
// namespace of its own where the test adds and removes an address and a default route.

#include "net/network.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <link.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace wemb::network {
namespace {

using namespace std::chrono_literals;

// Every thread carries the program's static thread-local block, so it stays small (the watcher's read
// buffers once made it 192 KiB).
TEST(NetworkWatch, ThreadsCarryASmallThreadLocalBlock) {
    std::size_t bytes = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *out) {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_TLS)
                    *static_cast<std::size_t *>(out) = info->dlpi_phdr[i].p_memsz;
            return 1; // the program comes first
        },
        &bytes);
    EXPECT_LT(bytes, 16u * 1024);
}

TEST(NetworkLevel, OnlineAndLevels) {
    for (std::uint32_t level : {0u, 3u, 4u, 5u, 6u, 0xFFFFFFFFu})
        EXPECT_TRUE(online_at(level)) << level;
    for (std::uint32_t level : {1u, 2u})
        EXPECT_FALSE(online_at(level)) << level;

    Snapshot nothing;
    Snapshot links{{"2 192.168.1.5/24"}, {}};
    Snapshot routed{{"2 192.168.1.5/24"}, {"2 2 192.168.1.1"}};
    Snapshot route_only{{}, {"10 3 fe80::1"}};
    EXPECT_EQ(level_of(nothing), 1u);
    EXPECT_EQ(level_of(links), 2u);
    EXPECT_EQ(level_of(routed), 3u);
    EXPECT_EQ(level_of(route_only), 3u);
}

TEST(NetworkHints, SequencesOfHints) {
    struct Step {
        std::uint32_t level;
        std::uint64_t changes;
        bool online;
        int told;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"the first hint is no change, even offline", {{1, 0, false, 0}}},
        {"the first hint online starts nothing", {{3, 0, true, 0}}},
        {"offline, then back", {{3, 0, true, 0}, {2, 1, false, 0}, {3, 2, true, 1}}},
        {"online twice in a row probes twice", {{3, 0, true, 0}, {3, 1, true, 1}, {4, 2, true, 2}}},
        {"a first hint offline, then online", {{2, 0, false, 0}, {0, 1, true, 1}, {1, 2, false, 1}}},
        {"levels out of range count as online", {{1, 0, false, 0}, {9, 1, true, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int told = 0;
        Hints hints([&] { ++told; });
        auto reader = hints.cell.subscribe();
        EXPECT_EQ(reader.get(), (Network{0, true}));
        for (const auto &s : c.steps) {
            SCOPED_TRACE(s.level);
            hints.hint(s.level);
            EXPECT_EQ(reader.select_take(), std::optional<bool>(true)) << "every hint wakes the readers";
            EXPECT_EQ(reader.get(), (Network{s.changes, s.online}));
            EXPECT_EQ(told, s.told);
        }
    }
}

// Runs a program (from PATH) in the calling thread's network namespace; its exit status or -1.
int run_program(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The levels a watcher reports, in order.
struct Levels {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::uint32_t> seen;
    void push(std::uint32_t level) {
        std::lock_guard lock(m);
        seen.push_back(level);
        cv.notify_all();
    }
    bool wait_for_count(std::size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 5s, [&] { return seen.size() >= n; });
    }
    std::vector<std::uint32_t> get() {
        std::lock_guard lock(m);
        return seen;
    }
};

TEST(NetworkWatcher, FollowsAddressesAndRoutesInANamespaceOfItsOwn) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a network namespace needs root; the watcher is not tested";

    std::string skipped;
    std::vector<std::uint32_t> levels;
    Network network;
    int told = 0;
    // Namespaces belong to threads: this one moves to a fresh namespace (with a lone, down loopback)
    // and makes the watcher and the programs there.
    std::thread inside([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = std::string("no network namespace: ") + std::strerror(errno);
            return;
        }
        if (run_program({"ip", "link", "set", "lo", "up"}) != 0) {
            skipped = "the ip program is not at hand";
            return;
        }
        Levels seen;
        Hints hints([&] { ++told; });
        auto watcher = Watcher::start(
            [&](std::uint32_t level) {
                hints.hint(level);
                seen.push(level);
            },
            100ms);
        ASSERT_TRUE(watcher) << std::strerror(watcher.error());
        ASSERT_TRUE(seen.wait_for_count(1)) << "no initial hint";

        const std::vector<std::vector<std::string>> steps = {
            {"ip", "addr", "add", "10.77.0.2/24", "dev", "lo"},
            {"ip", "route", "add", "default", "dev", "lo"},
            {"ip", "route", "del", "default", "dev", "lo"},
            {"ip", "addr", "del", "10.77.0.2/24", "dev", "lo"},
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            ASSERT_EQ(run_program(steps[i]), 0) << steps[i][1] << " " << steps[i][2];
            ASSERT_TRUE(seen.wait_for_count(i + 2)) << "no hint after " << steps[i][1] << " " << steps[i][2];
        }
        // A host-scope address is nothing to reach the network by: no hint.
        ASSERT_EQ(run_program({"ip", "addr", "add", "127.0.0.9/8", "dev", "lo"}), 0);
        wemb_runtime::testing::quiet_for(500ms); // five of its settling periods
        levels = seen.get();
        network = hints.cell.get();
    });
    inside.join();
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_EQ(levels, (std::vector<std::uint32_t>{1, 2, 3, 2, 1}));
    EXPECT_EQ(network, (Network{4, false}));
    EXPECT_EQ(told, 1) << "only the return to the internet probes";
}

} // namespace
} // namespace wemb::network
