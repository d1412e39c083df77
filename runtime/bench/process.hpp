// What a benchmark or the soak reads of another process from /proc: its processor time, a field of its
// memory roll-up, its open files, its threads' context switches; and the calling thread's own processor
// time.
#pragma once

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace wemb_bench {

// The calling thread's processor time in seconds: other loads of a shared machine disturb it far less
// than the wall clock.
inline double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User and system time in seconds from a stat file of /proc.
inline double cpu_seconds_in(const std::string &stat) {
    std::ifstream in(stat);
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size())
        return 0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name: state is the 3rd of the line; utime and stime the 14th and 15th.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15)
            stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// User and system time of a process, in seconds.
inline double cpu_seconds(pid_t pid) {
    return cpu_seconds_in("/proc/" + std::to_string(pid) + "/stat");
}

// The same for one thread of this process.
inline double thread_cpu_seconds(pid_t thread) {
    return cpu_seconds_in("/proc/self/task/" + std::to_string(thread) + "/stat");
}

// A field of smaps_rollup ("Pss", "Rss") in MiB.
inline double rollup_mib(pid_t pid, const std::string &key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string name;
    double kib = 0;
    while (in >> name) {
        if (name == key + ":") {
            in >> kib;
            return kib / 1024.0;
        }
    }
    return 0;
}

// The number of files the process has open; -1 when they cannot be read.
inline int open_files(pid_t pid) {
    std::error_code ec;
    std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec);
    if (ec)
        return -1;
    int n = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return -1;
        ++n;
    }
    return n;
}

// The context switches of all the process's threads so far, voluntary and not; -1 when unreadable.
inline long long context_switches(pid_t pid) {
    std::error_code ec;
    std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec);
    if (ec)
        return -1;
    long long n = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return -1;
        std::ifstream status(it->path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                n += std::strtoll(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
    }
    return n;
}

} // namespace wemb_bench
