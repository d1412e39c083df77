// What the call engine's benchmarks share: timing many runs of one step and printing the median and
// the best beside the aim.
#pragma once

#include "runtime/bench/figure.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace wemb::calls::bench {

struct Figures {
    double median;
    double best;
};

template <class F> Figures measure(int rounds, F &&once) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        once();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front()};
}

inline void print(const char *what, Figures figures, double aim) {
    char note[48];
    std::snprintf(note, sizeof note, "median, best %.1f us", figures.best);
    wemb_bench::figure(what, figures.median, "us", aim, wemb_bench::Aim::AtMost, note);
}

[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

} // namespace wemb::calls::bench
