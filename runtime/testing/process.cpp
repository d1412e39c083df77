#include "runtime/testing/process.hpp"

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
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

std::vector<std::string> environment(std::initializer_list<std::string_view> dropped,
                                     const std::vector<std::string> &added) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string_view v(*e);
        const auto name = v.substr(0, v.find('='));
        bool drop = false;
        for (std::string_view d : dropped)
            drop = drop || name == d;
        if (!drop)
            env.emplace_back(v);
    }
    env.insert(env.end(), added.begin(), added.end());
    return env;
}

pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, int stdin_fd, int stdout_fd) {
    std::vector<char *> argv, envp;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdout_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace wemb_runtime::testing
