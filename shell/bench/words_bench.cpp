// What a message's formatted words cost on the UI thread: format::parse and plan_words of a hostile 1 MB
// message and of an ordinary 4 KB one, the median of many rounds in the thread's processor time.
#include "runtime/bench/figure.hpp"
#include "shell/timeline/words.hpp"
#include "text/bench/messages.hpp"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using namespace wemb;

// Only differences between two readings taken on the same thread mean anything; time the thread
// spends waiting, or work done on other threads, is not counted.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// In milliseconds, with `both` measured from the same start as `parse` and so including it. The
// two medians are picked separately, so their difference need not be the median cost of planning.
struct Figures {
    double parse = 0;
    double both = 0;
    std::size_t runs = 0;
};

// Needs at least one round, since the medians are read from the vectors without a check for empty
// ones. Each round works on the same message, and `runs` keeps the count of the last.
Figures median(const format::bench::Message &m, int rounds) {
    const shell::timeline::WordsStyle style{
        QColor("#111111"), QColor("#222222"), QColor("#333333"), QColor("#0000ff"), {}};
    std::vector<double> parses, boths;
    Figures out;
    for (int i = 0; i < rounds; ++i) {
        const double start = cpu_ms();
        const auto f = format::parse(m.text, m.entities, m.mentions, m.role_mentions);
        const double parsed = cpu_ms();
        const auto plan = shell::timeline::plan_words(m.text, f, true, 7, nullptr, style);
        const double planned = cpu_ms();
        parses.push_back(parsed - start);
        boths.push_back(planned - start);
        out.runs = std::size_t(plan.runs.size());
    }
    std::sort(parses.begin(), parses.end());
    std::sort(boths.begin(), boths.end());
    // After sorting, the middle element is the median for an odd count: 11 rounds take index 5,
    // and 2001 take index 1000.
    out.parse = parses[parses.size() / 2];
    out.both = boths[boths.size() / 2];
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const auto hostile = format::bench::hostile();
    const auto ordinary = format::bench::ordinary();
    const Figures h = median(hostile, 11);
    std::printf("parse and plan, hostile %zu KiB: %.3f ms (aim: within 50 ms; parse %.3f ms, %zu runs)\n",
                hostile.text.size() / 1024, h.both, h.parse, h.runs);
    const Figures o = median(ordinary, 2001);
    std::printf("parse and plan, ordinary %zu B: %.4f ms (aim: within 0.2 ms; parse %.4f ms, %zu runs)\n",
                ordinary.text.size(), o.both, o.parse, o.runs);
    return wemb_bench::exit_status();
}
