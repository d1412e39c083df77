/*
 * Starts and prepares child programs for tests. A program is looked up in fixed folders, its
 * environment is built from this process's own, and fork and exec then run it with chosen
 * descriptors as its standard streams. The Xvfb helper chains these steps and learns the display
 * name through a pipe. Callers get back a bare pid, and nothing here waits for a child to end.
 */
#include "runtime/testing/process.hpp"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/prctl.h>
#include <unistd.h>

extern char **environ;

namespace wemb_runtime::testing {

std::optional<std::string> find_program(const char *name) {
    for (const char *dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        auto p = std::filesystem::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0)
            return p.string();
    }
    return std::nullopt;
}

std::vector<std::string> environment(const std::vector<std::string> &dropped,
                                     const std::vector<std::string> &added) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string_view v(*e);
        // The whole name is compared, so dropping "HOME" removes "HOME=/root" but keeps
        // "HOMEPAGE=x".
        const auto name = v.substr(0, v.find('='));
        bool drop = false;
        for (const auto &d : dropped)
            drop = drop || name == d;
        if (!drop)
            env.emplace_back(v);
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, int stdin_fd, int stdout_fd,
            int stderr_fd) {
    // These pointers borrow from the by-value strings, which stay in place until the exec.
    // Building them before the fork spares the child any allocation, which could hang on a lock
    // another thread held.
    std::vector<char *> argv, envp;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (in < 0 || out < 0) {
        for (int fd : {in, out})
            if (fd >= 0)
                ::close(fd);
        return -1;
    }
    // Taken before the fork: a parent that dies before prctl runs sends no signal, and the changed
    // getppid is the only sign of it.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child goes with the test that started it, even when the test dies without cleaning up.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(stdin_fd >= 0 ? stdin_fd : in, 0);
        ::dup2(stdout_fd >= 0 ? stdout_fd : out, 1);
        ::dup2(stderr_fd >= 0 ? stderr_fd : out, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    return pid;
}

std::optional<std::string> private_xvfb(const std::string &screen) {
    const auto xvfb = find_program("Xvfb");
    int fds[2];
    if (!xvfb || ::pipe(fds) != 0)
        return std::nullopt;
    // The server picks a free display and writes its number.
    spawn({*xvfb, "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
          environment({}, {}), -1, fds[1]);
    ::close(fds[1]);
    std::string number;
    // Ends at the newline or at end of file, which a server that exits early causes because our
    // write end is already closed. "99" and a newline give ":99".
    for (char c; ::read(fds[0], &c, 1) == 1 && c != '\n';)
        number += c;
    ::close(fds[0]);
    if (number.empty())
        return std::nullopt;
    return ":" + number;
}

} // namespace wemb_runtime::testing
