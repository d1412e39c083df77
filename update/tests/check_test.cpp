/*
 * Runs update checks and installer starts against a local HTTP server, with small shell scripts
 * standing in for installers. A test publishes a signed release on `UpdateServer`, lets the
 * fixture's `look` run one check to its end, and then examines the result, the log lines and the
 * contents of the updates folder. Tests that start an installer wait for the child process and
 * read the arguments it wrote to a file. The server's state is shared between the test and the
 * request handler, so both reach it under one mutex.
 */
#include "update/check.hpp"
#include "update/tests/support.hpp"

#include "http/tests/server.hpp"
#include "runtime/runtime.hpp"
#include "runtime/task.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <sys/wait.h>

namespace wemb_update::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using wemb::update::Ready;
using wemb::update::Site;
using wemb_http::testing::Reply;
using wemb_http::testing::Seen;
using wemb_http::testing::TestServer;

const std::string kManifestPath = std::string(build::download_path) + "update.json";

// The update server of a test: a manifest and installers it can change between checks.
class UpdateServer {
public:
    // The handler uses the other members through `this`. `server_` is declared last, so it is
    // built after them and destroyed before them.
    UpdateServer() : server_([this](const Seen &s) { return answer(s); }) { wemb_http::testing::pki(); }

    // The running version is 0.1.2, so the 0.2.0 and 0.3.0 releases of the tests are newer and
    // 0.1.0 is older.
    Site site(const Signer &signer) const {
        return Site{server_.url(kManifestPath), server_.url(std::string(build::download_path)), signer.key(),
                    "0.1.2"};
    }
    std::string installer_url(const std::string &version) const {
        return server_.url(std::string(build::download_path) + "wemb-" + version + kSuffix);
    }

    // Publishes a release of `installer` as `version`; `served` replaces the bytes sent for it.
    void publish(const Signer &signer, const std::string &version, const std::string &installer,
                 std::optional<std::string> served = std::nullopt) {
        // The digest and size describe `installer` even when `served` differs, which is how a test
        // sends bytes that do not match the signed release.
        ReleaseText r;
        r.version = version;
        r.url = installer_url(version);
        r.sha256 = sha256(installer);
        r.size = std::to_string(installer.size());
        // The manifest and the file change under one lock, so no request is answered between the
        // two. Files of earlier versions stay available.
        std::lock_guard lock(mutex_);
        manifest_ = Reply{200, envelope(signer, r.text())};
        files_[std::string(build::download_path) + "wemb-" + version + kSuffix] = served.value_or(installer);
    }
    // Replaces only the answer for the manifest; installers already published are still served.
    void manifest(Reply reply) {
        std::lock_guard lock(mutex_);
        manifest_ = std::move(reply);
    }
    // Installers are sent in two halves with this wait between them; `on_installer` hears each request.
    void slow_installers(std::chrono::milliseconds stall, std::function<void()> on_installer) {
        std::lock_guard lock(mutex_);
        stall_ = stall;
        on_installer_ = std::move(on_installer);
    }
    std::size_t count(const std::string &target) const { return server_.count(target); }
    std::size_t installer_requests(const std::string &version) const {
        return count(std::string(build::download_path) + "wemb-" + version + kSuffix);
    }

private:
    Reply answer(const Seen &s) {
        std::lock_guard lock(mutex_);
        if (s.target == kManifestPath)
            return manifest_;
        auto it = files_.find(s.target);
        if (it == files_.end())
            return Reply{404, "none"};
        // Called with `mutex_` held and before the reply goes out, so the callback must not call
        // `publish`, `manifest` or `slow_installers`, which would lock the same mutex again.
        if (on_installer_)
            on_installer_();
        if (stall_.count() > 0)
            return Reply{200, it->second, {}, Reply::Mode::Stall, stall_};
        return Reply{200, it->second};
    }

    mutable std::mutex mutex_;
    Reply manifest_{404, "none"};
    std::map<std::string, std::string> files_;
    std::chrono::milliseconds stall_{0};
    std::function<void()> on_installer_;
    TestServer server_;
};

// An installer that writes its arguments, one a line, to `out`; padded to at least `size` bytes.
std::string stub_installer(const fs::path &out, std::size_t size = 0) {
    // The padding is a shell comment, so it changes the size and digest of the script but not what
    // it does.
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + "'\n";
    if (script.size() < size)
        script += "#" + std::string(size - script.size() - 2, 'x') + "\n";
    return script;
}

// Waits for the one child this test started and gives its exit status.
int reap_child() {
    // Waiting for -1 takes whichever child ends, so a test may have only one running. No child, or
    // one killed by a signal, gives -1, which cannot be mistaken for an exit status.
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, 0);
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give {"a", "b"}. In the second,
// `find` gives npos, the rest of the text is taken and the loop ends.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// A folder that does not exist gives an empty list instead of an exception. The names are sorted
// because a directory is listed in no fixed order.
std::vector<std::string> entries(const fs::path &folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto &e : fs::directory_iterator(folder, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Member order matters: `folder` is made from `dir`, and `rt` comes last so that the runtime is
// destroyed before the server and the temporary folder its tasks may use.
class UpdateCheck : public ::testing::Test {
protected:
    std::optional<Ready> look() {
        return wemb_http::testing::run(rt->executor(), wemb::update::look(folder, server.site(signer)));
    }

    TempDir dir;
    fs::path folder = dir / "updates";
    Signer signer;
    UpdateServer server;
    std::unique_ptr<wemb_runtime::Runtime> rt = wemb_runtime::Runtime::create("update-test", 1);
};

// Failures to fetch the description are logged as information, while one that arrives and is
// refused is a warning. The signature case carries "{}", which lacks the required members, yet the
// mismatch is what gets reported, because the signature is checked before the release is read. The
// file "keep" shows that the folder is left alone.
TEST_F(UpdateCheck, FetchFailuresAreInformationAndChangeNothing) {
    fs::create_directories(folder);
    write_file(folder / "keep", "x");
    struct Case {
        Reply reply;
        std::string line;
    } cases[] = {
        {Reply{404, "none"}, "info no update description: HTTP 404 Not Found"},
        {Reply{302, "", {}, Reply::Mode::Normal, {}, {{"Location", kManifestPath}}},
         "info no update description: HTTP 302 Found"},
        {Reply{200, std::string(65537, ' ')}, "info no update description: the description is too long"},
        {Reply{200, "{\"signed\":\"{}\",\"signature\":\"\"}"},
         "warn the update description is refused: the signature does not match the release key"},
        {Reply{200, "[]"}, "warn the update description is refused: the description is not readable"},
    };
    for (auto &c : cases) {
        server.manifest(c.reply);
        LogCapture log(wemb::update::log());
        EXPECT_FALSE(look());
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(entries(folder), std::vector<std::string>{"keep"});
    }
    // The redirect points back at the manifest's own path, so following it would have raised this
    // count.
    EXPECT_EQ(server.count(kManifestPath), std::size(cases)); // the redirect was not followed
}

TEST_F(UpdateCheck, ManifestOfExactly64KiBIsOpened) {
    ReleaseText r;
    r.url = server.installer_url("0.2.0");
    r.version = "0.1.0"; // older: opened, and nothing to do
    std::string body = envelope(signer, r.text());
    // White space after the JSON value is allowed, so the padding brings the body to exactly 65536
    // bytes without spoiling it. One byte more is the "too long" case of the test above.
    body.resize(65536, ' ');
    server.manifest(Reply{200, body});
    LogCapture log(wemb::update::log());
    EXPECT_FALSE(look());
    // A release that is not newer is no failure, so it leaves no log line.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(UpdateCheck, NewerReleaseIsDownloadedVerifiedAndKept) {
    const std::string installer = stub_installer(dir / "args", 200 * 1024);
    server.publish(signer, "0.2.0", installer);
    auto ready = look();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->version, "0.2.0");
    EXPECT_EQ(ready->path, folder / ("wemb-0.2.0" + kSuffix));
    EXPECT_EQ(ready->sha256, sha256(installer));
    EXPECT_EQ(ready->size, installer.size());
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"update.json", "wemb-0.2.0" + kSuffix}));
    EXPECT_EQ(file_bytes(ready->path), installer);
    // The folder is open to its owner alone, mode 0700.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    // The same version again: the kept installer is verified and nothing is downloaded.
    auto again = look();
    EXPECT_EQ(again, ready);
    EXPECT_EQ(server.installer_requests("0.2.0"), 1u);
    // `waiting` finds the same release from what the check left in the folder.
    EXPECT_EQ(wemb::update::waiting(folder, server.site(signer)), ready);

    // A newer one replaces everything, the marker of the older one included.
    write_file(folder / "tried-0.2.0", "");
    // The added comment line gives this release a digest of its own.
    server.publish(signer, "0.3.0", installer + "# 0.3.0\n");
    auto third = look();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->version, "0.3.0");
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"update.json", "wemb-0.3.0" + kSuffix}));
}

// A body that is too long is reported as a failed download, while one that is a byte short, or has
// the right length and other bytes, is found not to be the signed file. In all three cases neither
// the installer nor its description stays behind.
TEST_F(UpdateCheck, BodyOfAnotherLengthIsNotKept) {
    const std::string installer = stub_installer(dir / "args", 100 * 1024);
    struct Case {
        std::string served;
        std::string line;
    } cases[] = {
        {installer + "more", "warn the update 0.2.0 did not download: longer than the release says"},
        {installer.substr(0, installer.size() - 1), "warn the update 0.2.0 is not the signed file"},
        {std::string(installer.size(), 'x'), "warn the update 0.2.0 is not the signed file"},
    };
    for (auto &c : cases) {
        server.publish(signer, "0.2.0", installer, c.served);
        LogCapture log(wemb::update::log());
        EXPECT_FALSE(look());
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
        EXPECT_TRUE(entries(folder).empty()) << c.line;
    }
    // The same version with the right bytes is then accepted, so a failed download does not rule a
    // release out.
    server.publish(signer, "0.2.0", installer);
    EXPECT_TRUE(look());
}

TEST_F(UpdateCheck, MissingInstallerIsADownloadFailure) {
    server.publish(signer, "0.2.0", "#!/bin/sh\n");
    ReleaseText r;
    r.version = "0.2.0";
    r.url = server.installer_url("0.2.1"); // nobody serves it
    r.sha256 = sha256("#!/bin/sh\n");
    // "#!/bin/sh\n" is 10 bytes long, so the size and digest are consistent and the missing file
    // is the one thing that can fail. The log names the version from the document, 0.2.0, not the
    // one in the address.
    r.size = "10";
    server.manifest(Reply{200, envelope(signer, r.text())});
    LogCapture log(wemb::update::log());
    EXPECT_FALSE(look());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"warn the update 0.2.0 did not download: HTTP 404 Not Found"});
    EXPECT_TRUE(entries(folder).empty());
}

TEST_F(UpdateCheck, StartHandsOverToTheInstallerOnce) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        fs::remove(dir / "args");
        // The second round needs a higher version, since the first leaves 0.2.0 marked as tried.
        server.publish(signer, hidden ? "0.3.0" : "0.2.0", stub_installer(dir / "args"));
        ASSERT_TRUE(look());
        ASSERT_TRUE(wemb::update::hand_over(folder, hidden, server.site(signer)));
        // The script must have ended before its output is read below, so the wait is more than a
        // check of the exit status.
        EXPECT_EQ(reap_child(), 0);
        std::vector<std::string> want = {"/VERYSILENT",        "/SUPPRESSMSGBOXES",       "/NORESTART",
                                         "/CLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS", "/RELAUNCH=1"};
        if (hidden)
            want.push_back("/HIDDEN=1");
        EXPECT_EQ(lines_of(file_bytes(dir / "args")), want);

        // Tried once: the next start leaves it, and the folder, alone.
        auto before = entries(folder);
        EXPECT_TRUE(std::find(before.begin(), before.end(),
                              std::string("tried-") + (hidden ? "0.3.0" : "0.2.0")) != before.end());
        fs::remove(dir / "args");
        EXPECT_FALSE(wemb::update::hand_over(folder, hidden, server.site(signer)));
        EXPECT_EQ(entries(folder), before);
        EXPECT_FALSE(fs::exists(dir / "args"));
    }
}

// Each kind of damage, whether to the description or to the installer, must stop the start and
// remove the whole folder, so the next check begins from nothing.
TEST_F(UpdateCheck, StartRemovesAFolderThatDoesNotVerify) {
    const std::string name = "wemb-0.2.0" + kSuffix;
    std::function<void()> damages[] = {
        [&] {
            // The replacement has the same length and leaves the JSON well formed; what it breaks
            // is the match between the text and its signature.
            std::string manifest = file_bytes(folder / "update.json");
            auto at = manifest.find("0.2.0");
            manifest.replace(at, 5, "0.2.1");
            write_file(folder / "update.json", manifest);
        },
        [&] { write_file(folder / name, stub_installer(dir / "other"), true); },
        [&] { fs::remove(folder / name); },
        [&] { fs::remove(folder / "update.json"); },
    };
    for (auto &damage : damages) {
        // The previous round removed the folder, so each round downloads the release afresh.
        server.publish(signer, "0.2.0", stub_installer(dir / "args"));
        ASSERT_TRUE(look());
        damage();
        EXPECT_FALSE(wemb::update::hand_over(folder, false, server.site(signer)));
        EXPECT_FALSE(fs::exists(folder));
    }
    // Neither script ran: not the published one, and not the one put in its place.
    EXPECT_FALSE(fs::exists(dir / "args"));
    EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST_F(UpdateCheck, InstallerChangedAfterTheCheckIsNotStarted) {
    server.publish(signer, "0.2.0", stub_installer(dir / "args"));
    auto ready = look();
    ASSERT_TRUE(ready);
    // The file is swapped after `look` has verified it, so only a second check at the start itself
    // can notice.
    write_file(ready->path, stub_installer(dir / "evil"), true);
    LogCapture log(wemb::update::log());
    auto started = wemb::update::run_installer(*ready, false);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "the installer is not the signed file");
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "warn the update 0.2.0 did not start: the installer is not the signed file"});
    // The version counts as tried even though the installer never ran.
    EXPECT_TRUE(fs::exists(folder / "tried-0.2.0"));
    EXPECT_FALSE(fs::exists(dir / "evil"));
}

TEST_F(UpdateCheck, AStartWaitsForNoCheckAndIsRefusedDuringOne) {
    server.publish(signer, "0.2.0", stub_installer(dir / "args"));
    // This check runs before the installers are slowed, so it neither stalls nor fulfils the
    // promise below.
    auto ready = look();
    ASSERT_TRUE(ready);

    // A newer release is downloading: its check holds the folder until it ends.
    std::promise<void> downloading;
    // `std::function` needs a copyable callable and a `once_flag` cannot be copied, hence the
    // shared pointer. The flag itself is needed because setting a promise a second time throws.
    server.slow_installers(2000ms, [&, once = std::make_shared<std::once_flag>()] {
        std::call_once(*once, [&] { downloading.set_value(); });
    });
    server.publish(signer, "0.3.0", stub_installer(dir / "args") + "# 0.3.0\n");
    auto check = std::async(std::launch::async, [&] { return look(); });
    // Once the installer has been requested the check is holding the folder, and the stall of two
    // seconds keeps it there while the start below is tried. Without this wait the start could
    // come before the check.
    downloading.get_future().wait();
    auto started = wemb::update::run_installer(*ready, false);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "an update check is changing the updates folder");
    auto newer = check.get();
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->version, "0.3.0");
    EXPECT_FALSE(fs::exists(dir / "args"));

    // Once the check is over a start goes ahead.
    ASSERT_TRUE(wemb::update::run_installer(*newer, false));
    EXPECT_EQ(reap_child(), 0);
    EXPECT_TRUE(fs::exists(dir / "args"));
}

TEST_F(UpdateCheck, ChecksRepeatAPeriodAfterEachEnds) {
    server.publish(signer, "0.2.0", stub_installer(dir / "args"));
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<Ready, std::chrono::steady_clock::time_point>> published;
    // Called from the runtime's thread while the test waits on the condition variable, so the list
    // is guarded by the mutex.
    auto publish = [&](Ready r) {
        std::lock_guard lock(mutex);
        published.emplace_back(std::move(r), std::chrono::steady_clock::now());
        cv.notify_all();
    };
    const auto period = 300ms;
    auto task = wemb_runtime::spawn(
        rt->executor(), wemb::update::keep_checking(folder, publish, {10ms, period}, server.site(signer)));
    {
        std::unique_lock lock(mutex);
        // The 20 seconds are only a limit for a run that hangs; the wait ends as soon as two
        // results are in.
        ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return published.size() >= 2; }));
    }
    // The task calls `publish`, which refers to locals of this test, so it must not go on after
    // they are gone.
    task.abort();
    EXPECT_EQ(published[0].first, published[1].first);
    // The pause is counted from the end of a check, so two results lie at least 300 ms apart
    // however long the second check takes.
    EXPECT_GE(published[1].second - published[0].second, period);
    // Both checks report the release, but the second one uses the installer already kept.
    EXPECT_EQ(server.installer_requests("0.2.0"), 1u);
}

} // namespace
} // namespace wemb_update::testing
