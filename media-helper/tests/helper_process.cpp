/*
 * Runs a program as a child over four pipes, keeps what it writes, and lets tests wait for a line,
 * an event or its exit. Both constructors build environment values and hand them to start(), which
 * spawns the child and starts one reader thread for its output and one for its log. The readers
 * append to two strings under mutex_, and the accessors and waits work on copies taken under the
 * same lock. wait_exit() reaps the child and then lets the readers finish, and the destructor
 * relies on it before closing the descriptors.
 */
#include "media-helper/tests/helper_process.hpp"

#include "runtime/tests/support.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace wemb_media::testing {
namespace {

std::pair<int, int> make_pipe() {
    int fds[2];
    // Close-on-exec keeps the parent's pipe ends out of every child; otherwise a child holding a
    // copy of a write end would keep end of file from arriving.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    return {fds[0], fds[1]};
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A failed write is dropped silently, so sending to a program that has already gone does
        // not throw.
        if (n <= 0)
            return;
        bytes.remove_prefix(std::size_t(n));
    }
}

// Text after the last LF is left out: "a\nb" gives only "a". This is what keeps events() from
// parsing a line that has only partly arrived.
std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        out.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return out;
}

} // namespace

HelperProcess::HelperProcess(std::vector<std::string> fake, bool scripted) {
    std::optional<std::string> value;
    if (scripted) {
        // 3 and 4 are the descriptors start() gives the child for control and log, so the two
        // places must change together. Options "a" and "b" give "3,4,a,b".
        value = "3,4";
        for (const auto &option : fake)
            *value += "," + option;
    }
    // The program as shipped meets no sound server, whatever other tests of this process started.
    start(value, scripted ? std::nullopt : std::optional<std::string>("unix:/nonexistent/wemb-no-sound"));
}

HelperProcess::HelperProcess(Loopback loopback) {
    const char *server = std::getenv("PULSE_SERVER");
    std::string value = "loopback";
    for (const auto &option : loopback.options)
        value += "," + option;
    start(value, server ? std::optional<std::string>(server) : std::nullopt);
}

void HelperProcess::start(std::optional<std::string> fake, std::optional<std::string> pulse) {
    // Without this, writing to a child that has ended would kill the whole test process instead of
    // failing with EPIPE. The setting is process-wide.
    std::signal(SIGPIPE, SIG_IGN);
    auto [in_r, in_w] = make_pipe();
    auto [out_r, out_w] = make_pipe();
    auto [ctl_r, ctl_w] = make_pipe();
    auto [log_r, log_w] = make_pipe();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copies at 0, 1, 3 and 4 without close-on-exec, so just these pipe ends
    // survive into the program.
    posix_spawn_file_actions_adddup2(&actions, in_r, 0);
    posix_spawn_file_actions_adddup2(&actions, out_w, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ctl_r, 3);
    posix_spawn_file_actions_adddup2(&actions, log_w, 4);

    std::vector<std::string> env_text;
    // Inherited values of both variables are removed first, so an absent argument really means
    // unset and a given one has no duplicate.
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "WEMB_MEDIA_FAKE=", 16) != 0 && std::strncmp(*e, "PULSE_SERVER=", 13) != 0)
            env_text.emplace_back(*e);
    if (pulse)
        env_text.push_back("PULSE_SERVER=" + *pulse);
    if (fake)
        env_text.push_back("WEMB_MEDIA_FAKE=" + *fake);
    std::vector<char *> env;
    // These pointers refer into env_text, which must not change from here until the spawn.
    for (auto &e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::string program = WEMB_MEDIA_PROGRAM;
    char *argv[] = {program.data(), nullptr};
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here too: while this process held out_w or log_w, the
    // readers would never see end of file.
    for (int fd : {in_r, out_w, ctl_r, log_w})
        ::close(fd);
    if (rc != 0)
        throw std::runtime_error("posix_spawn failed");
    input_ = in_w;
    output_ = out_r;
    control_ = ctl_w;
    log_ = log_r;
    out_reader_ = std::thread([this] { read_into(output_, out_); });
    log_reader_ = std::thread([this] { read_into(log_, log_text_); });
}

HelperProcess::~HelperProcess() {
    // A zero limit only asks whether the child has already ended. If not, it is killed and then
    // reaped by the second call.
    if (!wait_exit(std::chrono::milliseconds(0))) {
        ::kill(pid_, SIGKILL);
        wait_exit();
    }
    for (int fd : {input_, control_})
        if (fd >= 0)
            ::close(fd);
    // close_output() may already have joined this reader; the log reader has no such path.
    if (out_reader_.joinable())
        out_reader_.join();
    log_reader_.join();
    for (int fd : {output_, log_})
        if (fd >= 0)
            ::close(fd);
}

void HelperProcess::read_into(int fd, std::string &into) {
    char buffer[65536];
    for (;;) {
        // The two readers share this function and are told apart by the address of their string;
        // holding and stopping apply to the output alone.
        if (&into == &out_ && hold_output_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        // The 20 ms timeout lets the output reader notice a stop request while the program is
        // silent; a plain read would block.
        if (::poll(&p, 1, 20) == 0) {
            if (&into == &out_ && stop_output_.load())
                return;
            continue;
        }
        auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            (&into == &out_ ? out_done_ : log_done_) = true;
            return;
        }
        // The lock covers the append only, so a reader waiting for bytes never blocks output() or
        // log().
        std::lock_guard lock(mutex_);
        into.append(buffer, std::size_t(n));
    }
}

void HelperProcess::send(std::string_view bytes) {
    write_all(input_, bytes);
}

void HelperProcess::control(std::string_view text) {
    write_all(control_, std::string(text) + "\n");
}

void HelperProcess::close_input() {
    ::close(input_);
    // The destructor skips -1, so the descriptor is not closed twice.
    input_ = -1;
}

void HelperProcess::close_output() {
    // Once our end is closed, the program's next write fails.
    stop_output_ = true;
    // The reader must be finished before the close, or it could poll a descriptor number already
    // reused for something else.
    out_reader_.join();
    ::close(std::exchange(output_, -1));
}

std::string HelperProcess::output() const {
    std::lock_guard lock(mutex_);
    return out_;
}

std::vector<std::string> HelperProcess::lines() const {
    return split_lines(output());
}

std::vector<nlohmann::json> HelperProcess::events() const {
    std::vector<nlohmann::json> out;
    for (const auto &l : lines())
        out.push_back(nlohmann::json::parse(l));
    return out;
}

std::vector<std::string> HelperProcess::log() const {
    std::lock_guard lock(mutex_);
    return split_lines(log_text_);
}

bool HelperProcess::wait_for_line(std::string_view text) {
    // Each try looks through everything written since the start, so a line that came before the
    // call matches too.
    return wemb_runtime::testing::wait_until([&] {
        for (const auto &l : lines())
            if (l == text)
                return true;
        return false;
    });
}

bool HelperProcess::wait_for(const std::function<bool(const nlohmann::json &)> &event) {
    return wemb_runtime::testing::wait_until([&] {
        for (const auto &e : events())
            if (event(e))
                return true;
        return false;
    });
}

bool HelperProcess::wait_for_log(std::string_view text) {
    return wemb_runtime::testing::wait_until([&] {
        for (const auto &l : log())
            if (l == text)
                return true;
        return false;
    });
}

std::optional<int> HelperProcess::wait_exit(std::chrono::milliseconds limit) {
    // A child can be reaped only once, so later calls must answer from the stored status.
    if (status_)
        return status_;
    wemb_runtime::testing::wait_until(
        [&] {
            int status = 0;
            // WNOHANG gives 0 while the child runs, leaving status_ empty. An end by signal is
            // reported shell-style: SIGKILL, 9, gives 137.
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_.has_value();
        },
        limit);
    // What the program wrote before it ended may still be in its pipes: the readers take it up to the
    // end before anyone reads the output. A pipe whose reader has stopped counts as read.
    if (status_)
        wemb_runtime::testing::wait_until([&] { return (out_done_ || stop_output_) && log_done_; },
                                          std::chrono::seconds(10));
    return status_;
}

} // namespace wemb_media::testing
