// The link against a WebSocket server that is not Beast: Debian's python3-websockets, started by the
// test as a child process on loopback (tests/peers/ws_peer.py). Control frames, a close from the
// server and a reset of the TCP connection must read the same as they do against our own peers.

#include "net/ws.hpp"
#include "runtime/runtime.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <string>

extern char **environ;

namespace wemb_net::ws {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using transport::Incoming;

constexpr const char *kPython = "/usr/bin/python3";

// The peer process: it listens until its standard input closes.
class Peer {
public:
    Peer() {
        int out[2], in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string script = std::string(WEMB_NET_PEERS) + "/ws_peer.py";
        char *argv[] = {const_cast<char *>(kPython), script.data(), nullptr};
        if (posix_spawn(&pid_, kPython, &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        if (line.starts_with("port "))
            port_ = std::stoi(line.substr(5));
    }
    ~Peer() {
        if (stdin_ >= 0)
            ::close(stdin_);
        if (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, 0) != pid_)
                ::kill(pid_, SIGKILL);
        }
    }
    int port() const { return port_; }
    std::string url(const char *path) const { return "ws://127.0.0.1:" + std::to_string(port_) + path; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

const Peer &peer() {
    static Peer p;
    return p;
}

class Interop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(peer().port(), 0)
            << "the python3-websockets peer did not start (scripts/setup installs it)";
    }
};

// Opens the path, sends `sends` and collects the items until the link closes or `frames` arrived.
std::vector<Incoming> talk(const std::string &url, std::vector<std::string> sends,
                           std::size_t frames = std::numeric_limits<std::size_t>::max()) {
    wemb_runtime::Runtime rt("interop", 1);
    auto body = [](std::string url, std::vector<std::string> sends,
                   std::size_t frames) -> asio::awaitable<std::vector<Incoming>> {
        std::vector<Incoming> items;
        auto link = co_await open(*chat_url(url, true));
        EXPECT_TRUE(link) << link.error().text;
        if (!link)
            co_return items;
        for (auto &s : sends)
            link->sender.send(std::move(s));
        for (;;) {
            auto item = co_await wemb_runtime::with_timeout(link->incoming.recv(), 10s);
            if (!item || !*item)
                break;
            items.push_back(std::move(**item));
            if (std::holds_alternative<Incoming::Closed>(items.back().value) || items.size() == frames)
                break;
        }
        co_return items;
    };
    auto done = asio::co_spawn(rt.executor(), body(url, std::move(sends), frames), asio::use_future);
    EXPECT_EQ(done.wait_for(20s), std::future_status::ready);
    return done.get();
}

std::string frame_of(const Incoming &item) {
    auto *f = std::get_if<Incoming::Frame>(&item.value);
    return f ? f->bytes : "(not a frame)";
}

TEST_F(Interop, PingIsAnsweredAndMessagesTravelBothWays) {
    auto items = talk(peer().url("/ping"), {"echo me"}, 2);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(frame_of(items[0]), "pong:ok") << "the server's ping got its pong";
    EXPECT_EQ(frame_of(items[1]), "echo me");
}

TEST_F(Interop, AServerCloseCarriesItsCodeAndReason) {
    auto items = talk(peer().url("/close"), {});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(frame_of(items[0]), "bye");
    auto *closed = std::get_if<Incoming::Closed>(&items[1].value);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, std::optional<std::uint16_t>(4000));
    EXPECT_EQ(closed->reason, "server says bye");
}

TEST_F(Interop, AResetEndsTheLinkWithoutACode) {
    auto items = talk(peer().url("/reset"), {"last words"});
    ASSERT_FALSE(items.empty());
    auto *closed = std::get_if<Incoming::Closed>(&items.back().value);
    ASSERT_TRUE(closed) << "the link ended without its closing item";
    EXPECT_EQ(closed->code, std::nullopt);
    EXPECT_FALSE(closed->reason.empty());
}

} // namespace
} // namespace wemb_net::ws
