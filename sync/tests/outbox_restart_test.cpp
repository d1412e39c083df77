// A writer process killed while its send waits for the server's answer: the next process on the same
// database sends the message once more under the same client id, without uploading again.
//
// The test program runs itself as the writer (WEMB_OUTBOX_WRITER names the folder); the writer writes
// a marker once its entry is "sending" with its uploads done and the request on the wire, and the
// parent kills it there.

#include "sync/tests/support/outbox.hpp"

#include "store/messages.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

extern char **environ;

namespace wemb_sync::send {
namespace {

using namespace testing;
namespace outbox = wemb_store::outbox;
namespace fs = std::filesystem;

constexpr const char *kWriterVariable = "WEMB_OUTBOX_WRITER";
constexpr const char *kTestName = "OutboxRestart.KilledWriterIsDeliveredOnceAfterRestart";
constexpr auto kLimit = 20s;

std::string read_text(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The writer's uploads: the first becomes a stored file, the second keeps its upload id.
class WriterUploader : public Uploader {
public:
    asio::awaitable<UploadResult> upload(UploadJob job) override {
        if (job.id == "u-1") {
            v1::MediaFile file;
            file.set_object("stored-1");
            co_return file;
        }
        co_return std::optional<v1::MediaFile>{};
    }
};

// An album of two items, one upload each.
Outgoing album() {
    Op op;
    auto *request = op.mutable_send_album();
    request->set_conversation_id(7);
    request->set_text("после перезапуска");
    for (int i = 1; i <= 2; ++i) {
        auto *item = request->add_items();
        item->set_client_message_id(key(i));
        item->set_media_upload_id("u-" + std::to_string(i));
    }
    return outgoing_of(std::move(op),
                       {upload_of("u-1", key(1) + "/a.bin"), upload_of("u-2", key(1) + "/b.bin")});
}

std::optional<v1::Response> ack_album(const v1::ClientFrame &f, std::int64_t first_id) {
    v1::Response r;
    auto *result = r.mutable_send_album();
    for (const auto &item : f.send_album().items())
        *result->add_messages() =
            message_for(f.send_album().conversation_id(), first_id++, item.client_message_id());
    return r;
}

// Runs in the child: never returns normally, the parent kills it.
void writer(const fs::path &dir) {
    Harness h(dir);
    // Long time-outs: the entry must still be "sending" when the kill comes.
    h.outbox_config.album_timeout = 60s;
    h.run([](Harness &h) -> asio::awaitable<void> {
        Handler withhold = [](const v1::ClientFrame &) -> std::optional<v1::Response> {
            return std::nullopt;
        };
        auto connected = co_await h.connect({}, std::move(withhold));
        CO_ASSERT(connected);
        auto box = co_await h.start_outbox(std::make_shared<WriterUploader>());
        CO_ASSERT(box);
        const std::string k = key(1);
        for (const char *name : {"a.bin", "b.bin"}) {
            fs::create_directories(h.outbox_config.folder / k);
            std::ofstream(h.outbox_config.folder / k / name) << name;
        }
        auto sent = co_await box->send(album());
        CO_ASSERT(sent);
        std::vector<v1::ClientFrame> requests;
        const bool on_the_wire = co_await eventually(
            [&] {
                auto rows = h.queued();
                auto uploads = h.db.read([&](wemb_store::Connection &c) { return outbox::uploads(c, k); });
                requests = h.requests();
                return rows.size() == 1 && rows[0].status == outbox::OutboxStatus::Sending && uploads &&
                       uploads->size() == 2 && (*uploads)[0].done && (*uploads)[1].done &&
                       requests.size() == 1;
            },
            kLimit);
        CO_ASSERT(on_the_wire);
        {
            std::ofstream marker(h.dir() / "marker.tmp", std::ios::binary);
            marker << requests[0].send_album().items(0).client_message_id();
        }
        fs::rename(h.dir() / "marker.tmp", h.dir() / "marker");
        // The kill comes now; the wait only bounds a writer that is never killed.
        asio::steady_timer killed(co_await asio::this_coro::executor, kLimit);
        co_await killed.async_wait(asio::use_awaitable);
        // Not killed: end at once, as a kill would, so that the parent sees the fault.
        std::fflush(nullptr);
        std::_Exit(3);
    });
    std::fflush(nullptr);
    std::_Exit(4);
}

// Kills and reaps the child on every way out of the test.
struct Child {
    pid_t pid = -1;
    int status = 0;
    bool reaped = false;

    Child() = default;
    Child(Child &&other) noexcept
        : pid(std::exchange(other.pid, -1)), status(other.status), reaped(other.reaped) {}
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    Child &operator=(Child &&) = delete;

    void kill_and_wait() {
        if (pid <= 0 || reaped)
            return;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
    bool exited() {
        if (reaped)
            return true;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid)
            reaped = true;
        return reaped;
    }
    ~Child() { kill_and_wait(); }
};

// Starts this program again as the writer, its output going to `log`.
Child spawn_writer(const fs::path &dir, const fs::path &log) {
    // Everything the child needs is made before fork: after it only exec-safe calls are allowed.
    const std::string program = "/proc/self/exe";
    const std::string filter = std::string("--gtest_filter=") + kTestName;
    const std::string variable = std::string(kWriterVariable) + "=" + dir.string();
    std::vector<char *> argv{const_cast<char *>(program.c_str()), const_cast<char *>(filter.c_str()),
                             nullptr};
    std::vector<char *> envp;
    for (char **e = environ; *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with(std::string(kWriterVariable) + "=") &&
            !std::string_view(*e).starts_with("GTEST_OUTPUT="))
            envp.push_back(*e);
    envp.push_back(const_cast<char *>(variable.c_str()));
    envp.push_back(nullptr);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (out >= 0)
        ::close(out);
    return child;
}

TEST(OutboxRestart, KilledWriterIsDeliveredOnceAfterRestart) {
    if (const char *dir = std::getenv(kWriterVariable)) {
        writer(dir);
        return;
    }
    TempDir dir;
    const fs::path marker = dir.path() / "marker";
    const fs::path log = dir.path() / "writer.log";
    {
        Child child = spawn_writer(dir.path(), log);
        ASSERT_GT(child.pid, 0) << "fork failed";
        eventually_here([&] { return fs::exists(marker) || child.exited(); }, kLimit);
        ASSERT_TRUE(fs::exists(marker)) << "the writer did not reach its send; its output:\n"
                                        << read_text(log);
        child.kill_and_wait();
        ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL)
            << "the writer ended by itself; its output:\n"
            << read_text(log);
    }
    const std::string sent_key = read_text(marker);
    ASSERT_EQ(sent_key, key(1));

    Harness h(dir.path());
    auto before = h.queued();
    ASSERT_EQ(before.size(), 1u);
    // Opening the database already turns the interrupted send into one that waits.
    EXPECT_EQ(before[0].status, outbox::OutboxStatus::Uncertain);

    h.run([](Harness &h) -> asio::awaitable<void> {
        auto uploader = std::make_shared<FakeUploader>();
        Handler ack = [](const v1::ClientFrame &f) { return ack_album(f, 100); };
        auto connected = co_await h.connect({}, std::move(ack));
        CO_ASSERT(connected);
        auto box = co_await h.start_outbox(uploader);
        CO_ASSERT(box);
        std::function<bool(const std::vector<outbox::Queued> &)> empty = [](const auto &rows) {
            return rows.empty();
        };
        auto delivered = co_await h.until_queued(std::move(empty));
        CO_ASSERT(delivered);
        // A repeated send would come after the first.
        co_await quiet();
        EXPECT_EQ(uploader->calls, 0);
        auto requests = h.requests();
        CO_ASSERT(requests.size() == 1);
        const auto &sent = requests[0].send_album();
        CO_ASSERT(sent.items_size() == 2);
        EXPECT_EQ(sent.text(), "после перезапуска");
        // The first upload's file was kept in the stored request; the second keeps its upload id.
        EXPECT_EQ(sent.items(0).client_message_id(), key(1));
        EXPECT_EQ(sent.items(0).file().object(), "stored-1");
        EXPECT_FALSE(sent.items(0).has_media_upload_id());
        EXPECT_EQ(sent.items(1).client_message_id(), key(2));
        EXPECT_EQ(sent.items(1).media_upload_id(), "u-2");
        auto stored = h.db.read(
            [](wemb_store::Connection &c) { return wemb_store::messages::count(c, 7, std::nullopt); });
        CO_ASSERT(stored);
        EXPECT_EQ(*stored, 2u);
        auto first = h.db.read(
            [](wemb_store::Connection &c) { return wemb_store::messages::by_client_id(c, key(1)); });
        CO_ASSERT(first);
        EXPECT_TRUE(first->has_value());
    });
}

} // namespace
} // namespace wemb_sync::send
