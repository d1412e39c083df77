// A Google Benchmark main for the benchmarks that measure code against a bare counterpart: after the
// runs it prints each measured benchmark's time as a multiple of its counterpart's from the same run, so
// that a figure taken on a loaded machine still compares like with like. The ratio is of CPU time, which
// a busy machine disturbs less than wall time, unless either side is measured in real time (UseRealTime,
// for work spread over several threads); then both are taken by the clock.
#pragma once

#include <benchmark/benchmark.h>

#include "runtime/bench/figure.hpp"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wemb_bench {

// "measured / bare": the names are benchmark names with their arguments ("BareGcmOpen/1"), without
// the repetition and aggregate suffixes.
struct Ratio {
    std::string label;
    std::string measured;
    std::string bare;
    double aim = 0; // the ratio to stay within, printed beside the figure; 0 where there is none
};

// One benchmark's own time against an aim: its median (CPU time, or the clock's where it is measured in
// real time) in `unit`, "us" or "ms".
struct Timed {
    std::string label;
    std::string benchmark;
    double aim;
    std::string unit = "ms";
};

namespace detail {

// The console reporter, keeping each benchmark's times per iteration in seconds (their medians when the
// benchmark repeats).
class Keeping : public benchmark::ConsoleReporter {
public:
    Keeping() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto &entry = times[name];
            // A median outranks the single repetitions it summarises.
            if (median || !entry.median)
                entry = {run.GetAdjustedCPUTime() / unit, run.GetAdjustedRealTime() / unit,
                         !run.run_name.time_type.empty(), median};
        }
    }
    struct Times {
        double cpu = 0;
        double real = 0;
        bool real_time = false;
        bool median = false;
    };
    std::map<std::string, Times> times;
};

} // namespace detail

inline int run_with_ratios(int argc, char **argv, const std::vector<Ratio> &ratios,
                           const std::vector<Timed> &timed = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    detail::Keeping reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool header = false;
    struct Aimed {
        std::string label;
        double value;
        double aim;
        bool clock;
    };
    std::vector<Aimed> figures;
    for (const auto &ratio : ratios) {
        auto measured = reporter.times.find(ratio.measured);
        auto bare = reporter.times.find(ratio.bare);
        if (measured == reporter.times.end() || bare == reporter.times.end())
            continue;
        const bool clock = measured->second.real_time || bare->second.real_time;
        const double over = clock ? bare->second.real : bare->second.cpu;
        if (over <= 0)
            continue;
        if (!header) {
            std::printf("\nRatios within this run:\n");
            header = true;
        }
        const double value = (clock ? measured->second.real : measured->second.cpu) / over;
        std::printf("  %-46s %6.2fx %s (%s / %s)\n", ratio.label.c_str(), value, clock ? "wall" : "CPU ",
                    ratio.measured.c_str(), ratio.bare.c_str());
        if (ratio.aim > 0)
            figures.push_back({ratio.label, value, ratio.aim, clock});
    }
    for (const auto &f : figures)
        figure(f.label, f.value, "x", f.aim, Aim::AtMost, f.clock ? "wall time" : "processor time");
    for (const auto &t : timed) {
        auto found = reporter.times.find(t.benchmark);
        if (found == reporter.times.end())
            continue;
        const auto &times = found->second;
        const double scale = t.unit == "us" ? 1e6 : 1e3;
        figure(t.label, (times.real_time ? times.real : times.cpu) * scale, t.unit, t.aim, Aim::AtMost,
               times.real_time ? "wall time" : "processor time");
    }
    std::fflush(stdout);
    return exit_status();
}

} // namespace wemb_bench
