// The loopback room server as a program of its own with a bound on its open files: connections that
// never join are closed, the oldest first and all of them in time, and running out of files does not
// stop it from accepting.
#include "room/tests/raw_member.hpp"

#include "runtime/testing/process.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using wemb_runtime::testing::wait_until;

// wemb-room-server under `ulimit -n files`, granting bob and eve the room "lab".
class ServerProgram {
public:
    explicit ServerProgram(int files) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = wemb_runtime::testing::spawn({"/bin/sh", "-c",
                                             "ulimit -n " + std::to_string(files) + " && exec \"$0\" \"$@\"",
                                             WEMB_ROOM_SERVER, "t-bob=lab/bob", "t-eve=lab/eve"},
                                            wemb_runtime::testing::environment({}, {}), in[0], out[1]);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        ::close(out[0]);
        if (line.starts_with("ws://127.0.0.1:"))
            port_ = std::uint16_t(std::stoi(line.substr(15)));
    }
    ~ServerProgram() {
        if (input_ >= 0)
            ::close(input_); // it ends with its input
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    std::uint16_t port() const { return port_; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/lab"; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::uint16_t port_ = 0;
};

// Plain TCP connections to the server that say nothing.
class Silent {
public:
    Silent(std::uint16_t port, int n) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < n; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0)
                fds_.push_back(fd);
            else if (fd >= 0)
                ::close(fd);
        }
    }
    ~Silent() {
        for (int fd : fds_)
            ::close(fd);
    }
    std::size_t opened() const { return fds_.size(); }
    // How many the server has closed.
    std::size_t closed() const {
        std::size_t n = 0;
        for (int fd : fds_) {
            pollfd p{fd, POLLIN, 0};
            char c;
            n += ::poll(&p, 1, 0) == 1 && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
        }
        return n;
    }
    bool oldest_closed(std::size_t count) const {
        for (std::size_t i = 0; i < count && i < fds_.size(); ++i) {
            pollfd p{fds_[i], POLLIN, 0};
            char c;
            if (::poll(&p, 1, 0) != 1 || ::recv(fds_[i], &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0)
                return false;
        }
        return true;
    }

private:
    std::vector<int> fds_;
};

// With 16 files the server runs out after a few connections that do not join: each time, one of them
// gives its file back and the server accepts again, and bob's join gets through behind them.
TEST(RoomServerProgram, AcceptsAgainAfterRunningOutOfFiles) {
    ServerProgram server(16);
    ASSERT_NE(server.port(), 0);
    Silent silent(server.port(), 30);
    ASSERT_EQ(silent.opened(), 30u);
    wemb_room::testing::RawMember bob(server.url(), "t-bob");
    EXPECT_TRUE(bob.joined());
    EXPECT_TRUE(bob.publish(wemb_room::TrackSource::Microphone, wemb_room::TrackKind::Audio));
}

// Of 80 connections from one address that never join, the server keeps the 16 newest and closes those
// too once they had their time; bob and eve join meanwhile and stay.
TEST(RoomServerProgram, ConnectionsThatNeverJoinAreBounded) {
    ServerProgram server(1024);
    ASSERT_NE(server.port(), 0);
    wemb_room::testing::RawMember bob(server.url(), "t-bob");
    ASSERT_TRUE(bob.joined());
    Silent silent(server.port(), 80);
    ASSERT_EQ(silent.opened(), 80u);
    EXPECT_TRUE(wait_until([&] { return silent.closed() >= 64; }, 3s)) << silent.closed();
    EXPECT_TRUE(silent.oldest_closed(64));
    EXPECT_LE(silent.closed(), 64u + 1);
    wemb_room::testing::RawMember eve(server.url(), "t-eve");
    EXPECT_TRUE(eve.joined());
    EXPECT_TRUE(wait_until([&] { return silent.closed() == 80; }, 10s)) << silent.closed();
    EXPECT_FALSE(bob.closed());
    EXPECT_FALSE(eve.closed());
}

} // namespace
