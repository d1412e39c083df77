// What reading a message's formatting costs: format::parse of a hostile 1 MB message and of an ordinary
// 4 KB one, the median of many rounds in the thread's processor time (which a loaded machine disturbs
// less than the clock). The timeline's plan of the same messages is measured beside the timeline.
#include "text/bench/messages.hpp"
#include "text/format.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using namespace wemb::format;

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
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
    std::printf("parse, hostile %zu KiB (%zu items): %.3f ms (aim: within 50 ms; %zu spans kept)\n",
                hostile.text.size() / 1024,
                hostile.entities.size() + hostile.mentions.size() + hostile.role_mentions.size(), h, spans);
    const double o = median_ms(ordinary, 2001, spans);
    std::printf("parse, ordinary %zu B: %.4f ms (aim: within 0.2 ms; %zu spans)\n", ordinary.text.size(), o,
                spans);
    return 0;
}
