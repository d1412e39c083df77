// One running copy: real second starts (other processes, and the claim itself from this one) against a
// first copy, leftovers of a copy that ended, and starts that come while a request waits.
#include "platform/instance.hpp"
#include "store/tests/support.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace wemb::system {
namespace {

namespace fs = std::filesystem;

// A runtime folder of the test's own, as the session manager makes it: this user's only; and a temporary
// folder of its own, where the private fallback lies.
struct Runtime {
    Runtime() { fs::permissions(dir.path(), fs::perms::owner_all); }
    fs::path path() const { return dir.path(); }
    fs::path socket() const { return dir.path() / kInstanceName; }
    wemb_store::testing::TempDir dir;
    wemb_store::testing::TempDir temporary;
};

// The claimer program with this runtime folder. A start looks in the private fallback too, where a copy
// of the program run without the runtime variable on this machine may listen: that one is the test's.
std::unique_ptr<QProcess> claimer(const Runtime &runtime, QStringList args = {}) {
    auto p = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path().string()));
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(runtime.temporary.path().string()));
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(WEMB_CLAIMER), args);
    return p;
}

// Waits for a line on the process's output.
bool line(QProcess &p, const QByteArray &expected) {
    return QTest::qWaitFor(
               [&] {
                   if (!p.canReadLine() && p.state() == QProcess::Running)
                       p.waitForReadyRead(10);
                   return p.canReadLine();
               },
               20000) &&
           p.readLine().trimmed() == expected;
}

// Waits for a line on the process's output, past the log lines before it.
bool line_after_log(QProcess &p, const QByteArray &expected) {
    return QTest::qWaitFor(
        [&] {
            if (!p.canReadLine() && p.state() == QProcess::Running)
                p.waitForReadyRead(10);
            while (p.canReadLine())
                if (p.readLine().trimmed() == expected)
                    return true;
            return false;
        },
        20000);
}

// A second start: it ends by itself, with code 0, and says so.
void second_start(const Runtime &runtime) {
    auto p = claimer(runtime);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(p->readAllStandardOutput().trimmed(), QByteArray("signalled"));
}

TEST(SingleInstance, SecondStartsShowTheFirstCopyAndEnd) {
    Runtime runtime;
    auto first = claimer(runtime, {QStringLiteral("2")});
    ASSERT_TRUE(line(*first, "first"));
    EXPECT_EQ(fs::status(runtime.socket()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_NO_FATAL_FAILURE(second_start(runtime));
    EXPECT_TRUE(line(*first, "show"));
    ASSERT_NO_FATAL_FAILURE(second_start(runtime));
    EXPECT_TRUE(line(*first, "show"));
    ASSERT_TRUE(first->waitForFinished(20000));
    EXPECT_EQ(first->exitCode(), 0);

    // The copy that ended took its socket with it: the next start is the first copy again.
    EXPECT_FALSE(fs::exists(runtime.socket()));
    auto next = claimer(runtime);
    EXPECT_TRUE(line(*next, "first"));
    next->kill();
    next->waitForFinished();
}

TEST(SingleInstance, LeftoversOfACopyThatEndedAreReplaced) {
    Runtime runtime;
    // A copy that was killed leaves its socket file behind, with nobody listening.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, runtime.socket().c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(s);
    ASSERT_TRUE(fs::is_socket(runtime.socket()));

    auto first = claimer(runtime);
    ASSERT_TRUE(line(*first, "first"));
    ASSERT_NO_FATAL_FAILURE(second_start(runtime));
    EXPECT_TRUE(line(*first, "show"));
    ASSERT_TRUE(first->waitForFinished(20000));

    // Something else at the socket's place is not ours to remove: the program runs unprotected.
    std::ofstream(runtime.socket()) << "not a socket";
    auto unprotected = claimer(runtime);
    ASSERT_TRUE(unprotected->waitForFinished(20000));
    // (The warning is logged to the output too, before the answer.)
    EXPECT_TRUE(unprotected->readAllStandardOutput().trimmed().endsWith("\nunprotected"));
    EXPECT_TRUE(fs::is_regular_file(runtime.socket()));
}

TEST(SingleInstance, WithoutARuntimeFolderNothingIsClaimed) {
    wemb_store::testing::LogCapture log("wemb::system");
    for (const fs::path &folder : {fs::path(), fs::path("relative"), fs::path("/" + std::string(200, 'x'))}) {
        auto claim = claim_first_copy(folder);
        ASSERT_TRUE(claim);
        ASSERT_TRUE(std::holds_alternative<ShowRequests>(*claim));
        EXPECT_FALSE(std::get<ShowRequests>(*claim).open());
    }
    EXPECT_EQ(log.count("no single-instance protection"), 3u);
}

TEST(SingleInstance, RequestsWaitForTheListenerAndEndWithTheReceiver) {
    Runtime runtime;
    auto claim = claim_first_copy(runtime.path());
    ASSERT_TRUE(claim && std::holds_alternative<ShowRequests>(*claim));
    auto &requests = std::get<ShowRequests>(*claim);
    ASSERT_TRUE(requests.open());

    // A start before the window exists: its request waits in the channel and is handed over once the
    // window listens; the next one is a request of its own.
    auto second = claim_first_copy(runtime.path());
    ASSERT_TRUE(second && std::holds_alternative<Signalled>(*second));
    int shown = 0;
    QObject context;
    requests.listen(&context, [&] { ++shown; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 20000));
    auto third = claim_first_copy(runtime.path());
    ASSERT_TRUE(third && std::holds_alternative<Signalled>(*third));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown == 2; }, 20000));

    // Without a receiver the waiter ends and the socket goes with it.
    { ShowRequests gone = std::move(requests); }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(runtime.socket()); }, 20000));
    auto again = claim_first_copy(runtime.path());
    ASSERT_TRUE(again && std::holds_alternative<ShowRequests>(*again));
    EXPECT_TRUE(std::get<ShowRequests>(*again).open());
    EXPECT_EQ(shown, 2);
}

TEST(SingleInstance, ARuntimeFolderOthersCanUseIsNotTrusted) {
    wemb_store::testing::TempDir dir;
    const fs::path open = dir.path() / "open";
    const fs::path ours = dir.path() / "ours";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    fs::create_directory(dir.path() / "private");
    fs::permissions(dir.path() / "private", fs::perms::owner_all);
    fs::create_directory_symlink(dir.path() / "private", dir.path() / "link");
    std::vector<fs::path> refused = {open, dir.path() / "link"};
    if (::geteuid() == 0) {
        // Another user's folder, closed to others but not ours.
        const fs::path theirs = dir.path() / "theirs";
        fs::create_directory(theirs);
        fs::permissions(theirs, fs::perms::owner_all);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        refused.push_back(theirs);
    }
    for (const fs::path &runtime : refused) {
        // Nothing is made there, not even the lock: the program runs unprotected without a folder of
        // its own, and in its own private folder with one.
        auto bare = claim_first_copy(runtime);
        ASSERT_TRUE(bare && std::holds_alternative<ShowRequests>(*bare)) << runtime;
        EXPECT_FALSE(std::get<ShowRequests>(*bare).open()) << runtime;
        EXPECT_FALSE(fs::exists(runtime / kInstanceName)) << runtime;
        EXPECT_FALSE(fs::exists(fs::path(runtime / kInstanceName).concat(".lock"))) << runtime;

        auto claim = claim_first_copy(runtime, ours);
        ASSERT_TRUE(claim && std::holds_alternative<ShowRequests>(*claim)) << runtime;
        EXPECT_TRUE(std::get<ShowRequests>(*claim).open()) << runtime;
        EXPECT_TRUE(fs::is_socket(ours / kInstanceName)) << runtime;
        EXPECT_EQ(fs::status(ours).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(runtime)) << runtime;
        auto second = claim_first_copy(runtime, ours);
        EXPECT_TRUE(second && std::holds_alternative<Signalled>(*second)) << runtime;
        { ShowRequests gone = std::move(std::get<ShowRequests>(*claim)); }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(ours / kInstanceName); }, 20000));
    }
    EXPECT_EQ(instance_folder(dir.path() / "private", ours), dir.path() / "private");

    // A fallback that is not ours either gives no protection rather than a shared socket.
    if (::geteuid() == 0) {
        const fs::path taken = dir.path() / "taken";
        fs::create_directory(taken);
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(instance_folder(open, taken));
    }
    EXPECT_FALSE(instance_folder(open, dir.path() / "link"));
}

TEST(SingleInstance, TheProgramsStartFallsBackToItsPrivateFolder) {
    Runtime runtime;
    fs::permissions(runtime.path(), fs::perms::all);
    wemb_store::testing::TempDir temporary;
    auto start = [&] {
        auto p = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path().string()));
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary.path().string()));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(WEMB_CLAIMER));
        return p;
    };
    auto first = start();
    ASSERT_TRUE(line_after_log(*first, "first"));
    const fs::path ours = temporary.path() / ("wemb-" + std::to_string(::geteuid()));
    EXPECT_TRUE(fs::is_socket(ours / kInstanceName));
    EXPECT_FALSE(fs::exists(runtime.socket()));
    auto second = start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_TRUE(second->readAllStandardOutput().trimmed().endsWith("signalled"));
    EXPECT_TRUE(line_after_log(*first, "show"));
    ASSERT_TRUE(first->waitForFinished(20000));
}

// Without the variable, the runtime folder is the one the session manager makes for this user, the one
// a start from the desktop names.
TEST(SingleInstance, TheRuntimeFolderWithoutTheVariableIsTheSessionManagers) {
    const fs::path session = "/run/user/" + std::to_string(::geteuid());
    EXPECT_EQ(runtime_folder(nullptr), session);
    EXPECT_EQ(runtime_folder(""), session);
    EXPECT_EQ(runtime_folder("/elsewhere"), fs::path("/elsewhere"));
}

// A copy started without the runtime variable listens where that start could (here the private folder,
// with no session manager's folder to use); a later start with the variable set finds it there rather
// than claiming its own folder beside it.
TEST(SingleInstance, StartsWithAndWithoutTheRuntimeVariableFindEachOther) {
    if (instance_folder(runtime_folder(nullptr), {}))
        GTEST_SKIP() << "the session manager's folder is there: a start without the variable would claim it";
    Runtime runtime;
    const auto &temporary = runtime.temporary;
    auto start = [&](bool with_variable) {
        auto p = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (with_variable)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path().string()));
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary.path().string()));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(WEMB_CLAIMER));
        return p;
    };
    auto first = start(false);
    ASSERT_TRUE(line_after_log(*first, "first"));
    auto second = start(true);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_TRUE(second->readAllStandardOutput().trimmed().endsWith("signalled"));
    EXPECT_FALSE(fs::exists(runtime.socket()));
    EXPECT_TRUE(line_after_log(*first, "show"));
    ASSERT_TRUE(first->waitForFinished(20000));
}

} // namespace
} // namespace wemb::system
