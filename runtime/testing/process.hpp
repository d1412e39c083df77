#pragma once

// Child programs for tests that start peers of their own (a bus, a keyring, a sound server).

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wemb_runtime::testing {

// The program's path under /usr/bin, /bin or /usr/local/bin; none when it is not installed.
std::optional<std::string> find_program(const char *name);

// This process's environment without the variables named in `dropped`, then `added` ("NAME=value").
std::vector<std::string> environment(const std::vector<std::string> &dropped,
                                     const std::vector<std::string> &added);

// Starts args[0] (a full path) with `env`; its standard input from `stdin_fd`, its output to
// `stdout_fd` and its errors to `stderr_fd` (each /dev/null when negative). The child is ended when the
// calling thread ends, so a test that dies leaves no peer running. The child's pid, or -1.
pid_t spawn(std::vector<std::string> args, std::vector<std::string> env, int stdin_fd = -1,
            int stdout_fd = -1, int stderr_fd = -1);

// Starts a private Xvfb with one screen of `screen` ("1920x1080x24") on a display it picks itself;
// that display's name (":N"), or none when Xvfb is missing or did not start.
std::optional<std::string> private_xvfb(const std::string &screen);

} // namespace wemb_runtime::testing
