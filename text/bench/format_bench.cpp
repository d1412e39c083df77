// What reading a message's formatting costs: format::parse of a hostile 1 MB message and of an ordinary
// 4 KB one, the median of many rounds in the thread's processor time (which a loaded machine disturbs
// less than the clock). The timeline's plan of the same messages is measured beside the timeline.
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"
#include "text/bench/messages.hpp"
#include "text/format.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using namespace wemb::format;

double cpu_ms() {
    return wemb_bench::thread_cpu_seconds() * 1000.0;
}

// The median time of one parse, and the spans it read.
double median_ms(const bench::Message &m, int rounds, std::size_t &spans) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double start = cpu_ms();
        const Formatting f = parse(m.text, m.entities, m.mentions, m.role_mentions);
        times.push_back(cpu_ms() - start);
        spans = f.runs.size() + f.links.size() + f.mentions.size();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const auto hostile = bench::hostile();
    const auto ordinary = bench::ordinary();
    std::size_t spans = 0;
    const double h = median_ms(hostile, 21, spans);
    char what[96], note[64];
    std::snprintf(what, sizeof what, "parse, hostile %zu KiB (%zu items)", hostile.text.size() / 1024,
                  hostile.entities.size() + hostile.mentions.size() + hostile.role_mentions.size());
    std::snprintf(note, sizeof note, "median of 21; %zu spans kept", spans);
    wemb_bench::figure(what, h, "ms", 50, wemb_bench::Aim::AtMost, note);
    const double o = median_ms(ordinary, 2001, spans);
    std::snprintf(what, sizeof what, "parse, ordinary %zu B", ordinary.text.size());
    std::snprintf(note, sizeof note, "median of 2001; %zu spans", spans);
    wemb_bench::figure(what, o, "ms", 0.2, wemb_bench::Aim::AtMost, note);
    return wemb_bench::exit_status();
}
