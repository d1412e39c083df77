#include "app/log.hpp"
#include "base/log.hpp"
#include "base/logged.hpp"

#include "runtime/tests/support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>

namespace wemb::log {
namespace {

namespace fs = std::filesystem;

// Each test runs the program's start in a forked child of its own, since the log is set once per
// process; the parent reads what the child left in the data folder.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    fs::path logs() const { return root / "Wemb" / "logs"; }
    std::string read(const std::string &name) const {
        std::ifstream in(logs() / name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::vector<std::string> lines(const std::string &name) const {
        std::vector<std::string> out;
        std::istringstream in(read(name));
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    // In the child: the data folder, the level variable, then start.
    void begin(const char *level) const {
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        if (level)
            ::setenv("WEMB_LOG", level, 1);
        else
            ::unsetenv("WEMB_LOG");
        start();
    }

    wemb_runtime::testing::TempDir dir;
    const fs::path root = dir.path();
};

using ::testing::ContainsRegex;
using ::testing::MatchesRegex;

// POSIX extended expressions, as the test library reads them.
const std::string kTime = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{6}Z";
const std::string kStart = kTime + "  INFO wemb::log: started, version [0-9]+[.][0-9]+[.][0-9]+";

void log_one_of_each() {
    auto system = spdlog::default_logger()->clone("wemb::system");
    system->trace("a trace");
    system->debug("a debug");
    system->info("an info record");
    system->warn("the identity was not written error={}", "access denied");
    system->error("an error");
}

TEST_F(LogFile, RecordsAreLinesAtTheThreshold) {
    EXPECT_EXIT(
        {
            begin(nullptr);
            log_one_of_each();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    auto got = lines("wemb.log");
    ASSERT_EQ(got.size(), 3u) << read("wemb.log");
    EXPECT_THAT(got[0], MatchesRegex(kStart));
    EXPECT_THAT(got[1], MatchesRegex(
                            kTime + "  WARN wemb::system: the identity was not written error=access denied"));
    EXPECT_THAT(got[2], MatchesRegex(kTime + " ERROR wemb::system: an error"));
    EXPECT_EQ(read("wemb.log").find('\r'), std::string::npos);
    EXPECT_EQ(read("wemb.log").back(), '\n');
    EXPECT_EQ(fs::status(logs()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(logs() / "wemb.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LogFile, InfoOnlyWhenAskedExactly) {
    for (const char *level : {"info", "INFO", "debug", " info", ""}) {
        fs::remove_all(root / "Wemb");
        EXPECT_EXIT(
            {
                begin(level);
                log_one_of_each();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        auto got = lines("wemb.log");
        bool info = std::string_view(level) == "info";
        ASSERT_EQ(got.size(), info ? 4u : 3u) << level;
        if (info) {
            EXPECT_THAT(got[1], MatchesRegex(kTime + "  INFO wemb::system: an info record"));
        }
    }
}

TEST_F(LogFile, RollsOverOnlyAboveOneMebibyte) {
    fs::create_directories(logs());
    const std::string exact(1048576, 'e');
    std::ofstream(logs() / "wemb.log", std::ios::binary) << exact;
    EXPECT_EXIT(
        {
            begin(nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(logs() / "wemb.old.log"));
    EXPECT_EQ(read("wemb.log").substr(0, exact.size()), exact);
    EXPECT_GT(read("wemb.log").size(), exact.size());

    const std::string over(1048577, 'o');
    std::ofstream(logs() / "wemb.log", std::ios::binary | std::ios::trunc) << over;
    std::ofstream(logs() / "wemb.old.log", std::ios::binary | std::ios::trunc) << "older";
    EXPECT_EXIT(
        {
            begin(nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read("wemb.old.log"), over);
    auto got = lines("wemb.log");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_THAT(got[0], MatchesRegex(kStart));
}

// Two threads writing 500 long records each at the same time.
void log_from_two_threads() {
    auto logger = spdlog::default_logger()->clone("wemb::test");
    auto many = [&](char c) {
        for (int i = 0; i < 500; ++i)
            logger->warn("{}", std::string(300, c));
    };
    std::thread a(many, 'a');
    std::thread b(many, 'b');
    a.join();
    b.join();
}

TEST_F(LogFile, ConcurrentRecordsStayWholeLines) {
    EXPECT_EXIT(
        {
            begin(nullptr);
            log_from_two_threads();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    auto got = lines("wemb.log");
    ASSERT_EQ(got.size(), 1001u);
    // The words are compared as strings: a 300-fold repeat in a POSIX expression takes over a minute
    // for these lines under the sanitizers.
    const std::string as(300, 'a'), bs(300, 'b');
    const std::string head = "  WARN wemb::test: ";
    for (std::size_t i = 1; i < got.size(); ++i) {
        const auto &line = got[i];
        ASSERT_GT(line.size(), head.size() + 300) << i;
        const auto time_end = line.size() - 300 - head.size();
        ASSERT_THAT(line.substr(0, time_end), MatchesRegex(kTime)) << i;
        ASSERT_EQ(line.substr(time_end, head.size()), head) << i;
        const auto words = line.substr(time_end + head.size());
        ASSERT_TRUE(words == as || words == bs) << i << ": " << words;
    }
}

TEST_F(LogFile, InvalidTextBecomesReplacementCharacters) {
    EXPECT_EXIT(
        {
            begin(nullptr);
            spdlog::default_logger()->clone("wemb::test")->warn("bad {} end", std::string("\xff\xfe"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    auto got = lines("wemb.log");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].ends_with(" WARN wemb::test: bad \xEF\xBF\xBD\xEF\xBF\xBD end")) << got[1];
}

TEST_F(LogFile, OutsideTextCannotForgeRecordsOrFillTheLog) {
    EXPECT_EXIT(
        {
            begin(nullptr);
            auto log = spdlog::default_logger()->clone("wemb::test");
            const std::string forged =
                "bye\n2024-05-01T12:00:00.000000Z ERROR wemb::log: forged\r\x1b[2J\u0085";
            log->warn("the server closed the chat message={}", forged);
            // A close message of 16 MiB: each outside text is cut, and so is any whole record.
            const std::string huge(16 * 1024 * 1024, 'x');
            log->warn("message={}", wemb_base::logged(huge));
            log->warn("whole={}", huge);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    auto got = lines("wemb.log");
    ASSERT_EQ(got.size(), 4u) << read("wemb.log").substr(0, 2000);
    EXPECT_TRUE(
        got[1].ends_with(" WARN wemb::test: the server closed the chat message=bye\\n2024-05-01T12:00:00."
                         "000000Z ERROR wemb::log: forged\\r\\u{1b}[2J\\u{85}"))
        << got[1];
    EXPECT_TRUE(got[2].ends_with("message=" + std::string(512, 'x') + "\u2026 (16777216 bytes)"))
        << got[2].size();
    EXPECT_LT(got[3].size(), 17u * 1024);
    EXPECT_TRUE(got[3].ends_with(" bytes)"));
}

// The crash record: local time, "CRASH at", where, the message; then the stack.
void expect_crash(const std::vector<std::string> &got, const std::string &where, const std::string &message) {
    ASSERT_GE(got.size(), 3u);
    EXPECT_THAT(got[0], MatchesRegex(kStart));
    EXPECT_THAT(got[1], MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} CRASH at " +
                                     where + ": " + message));
    EXPECT_THAT(got[2], ContainsRegex("^ ?0# "));
}

TEST_F(LogFile, PanicInAThreadIsACrashRecord) {
    EXPECT_DEATH(
        {
            begin(nullptr);
            std::thread([] { panic("the production address is valid"); }).join();
        },
        "the production address is valid");
    expect_crash(lines("wemb.log"), ".*app/tests/log_test[.]cpp:[0-9]+", "the production address is valid");
}

TEST_F(LogFile, UncaughtExceptionsAreCrashRecords) {
    EXPECT_DEATH(
        {
            begin(nullptr);
            std::thread([] { throw std::runtime_error("boom"); }).join();
        },
        "");
    expect_crash(lines("wemb.log"), "[(]unknown location[)]", "boom");
    fs::remove_all(root / "Wemb");

    EXPECT_DEATH(
        {
            begin(nullptr);
            std::thread([] { throw 42; }).join();
        },
        "");
    expect_crash(lines("wemb.log"), "[(]unknown location[)]", "");
}

TEST_F(LogFile, WithoutAFolderTheProgramRunsWithoutALog) {
    std::ofstream(root / "Wemb") << "a file where the folder should be";
    EXPECT_EXIT(
        {
            begin("info");
            log_one_of_each();
            write("nothing to write to\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::is_regular_file(root / "Wemb"));
}

TEST_F(LogFile, FolderFollowsTheDataFolder) {
    EXPECT_EXIT(
        {
            ::setenv("XDG_DATA_HOME", root.c_str(), 1);
            bool ok = folder() == root / "Wemb" / "logs";
            ::setenv("XDG_DATA_HOME", "relative", 1);
            ::setenv("HOME", root.c_str(), 1);
            ok = ok && folder() == root / ".local" / "share" / "Wemb" / "logs";
            ::unsetenv("HOME");
            ok = ok && !folder();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A helper's reader thread logs until its helper ends, which can be after the program's statics are gone;
// it may even ask for a logger it has not used before.
TEST_F(LogFile, AThreadStillLoggingAtTheExitEndsCleanly) {
    EXPECT_EXIT(
        {
            begin(nullptr);
            static std::atomic<bool> logged{false};
            std::thread([] {
                for (std::uint64_t n = 0;; ++n) {
                    wemb_base::logger("wemb::late")->warn("still here");
                    wemb_base::logger("wemb::late." + std::to_string(n))->info("new");
                    if (!logged.exchange(true))
                        logged.notify_one();
                }
            }).detach();
            // The exit comes once the thread has written a record and while it goes on writing.
            logged.wait(false);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_THAT(read("wemb.log"), ContainsRegex("WARN wemb::late: still here"));
}

} // namespace
} // namespace wemb::log
