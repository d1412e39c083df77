// The benchmarks' window and their wait for a drawn frame of it.
#pragma once

#include "runtime/bench/process.hpp"
#include "ui/bench/frames.hpp"

#include <QCoreApplication>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace wemb::shell::bench {

// The benchmarks' window: offscreen on the software renderer, motion off, and no update timer between
// frames (the platform's would hold each asked-for frame back 5 ms: the figures are the work). Called
// before the application is made.
inline void offscreen_software() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("WEMB_MOTION", "0");
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

using ui::bench::next_frame;

// The ids of this process's threads now.
inline std::set<pid_t> threads() {
    std::set<pid_t> out;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task", ec))
        out.insert(pid_t(std::stoi(entry.path().filename().string())));
    return out;
}

// Processor seconds of this process less those of the given threads: the demo videos' painters, which
// stand for the call helper, are not the window's work.
inline double cpu_seconds_without(const std::set<pid_t> &others) {
    double total = wemb_bench::cpu_seconds(::getpid());
    for (const pid_t t : others)
        total -= wemb_bench::thread_cpu_seconds(t);
    return total;
}

// The frame time of each tick that drew, and the window's share of a core over the run.
struct Frames {
    std::vector<double> ms;
    double core_percent = 0;

    double at(double share) const {
        return ms[std::min(ms.size() - 1, std::size_t(double(ms.size()) * share))];
    }
};

// Advances the shell's clock in 33 ms ticks of real time until `count` ticks drew a frame: the time from
// the tick (the view's own poll of its videos, which `sender`'s `signal` reports when it found frames)
// to the drawn frame; a tick whose poll found nothing draws nothing and is not counted. The clock runs
// the events after each timer, so the frame is often drawn before it returns.
template <typename Clock, typename Sender, typename Signal>
Frames run_ticks(QQuickWindow &window, Clock &clock, Sender *sender, Signal signal, int count,
                 const std::set<pid_t> &painters) {
    using Steady = std::chrono::steady_clock;
    bool polled = false;
    int swaps = 0;
    auto a = QObject::connect(sender, signal, [&] { polled = true; });
    auto b = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++swaps; });
    Frames out;
    const double cpu = cpu_seconds_without(painters);
    const auto start = Steady::now();
    auto tick = start;
    for (int ticks = 0; int(out.ms.size()) < count; ++ticks) {
        if (ticks > 4 * count) {
            std::fprintf(stderr, "the videos' frames stopped coming\n");
            std::exit(1);
        }
        tick += std::chrono::milliseconds(33);
        std::this_thread::sleep_until(tick);
        polled = false;
        swaps = 0;
        const auto begin = Steady::now();
        clock.advance(std::chrono::milliseconds(33));
        if (!polled)
            continue;
        if (swaps == 0)
            next_frame(window);
        out.ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - begin).count());
    }
    const double wall = std::chrono::duration<double>(Steady::now() - start).count();
    out.core_percent = 100 * (cpu_seconds_without(painters) - cpu) / wall;
    QObject::disconnect(a);
    QObject::disconnect(b);
    std::sort(out.ms.begin(), out.ms.end());
    return out;
}

} // namespace wemb::shell::bench
