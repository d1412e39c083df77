/*
 * Computes reconnect waits that double up to a limit, with a random share added from a generator
 * that each call to wait() advances once.
 */
#include "net/backoff.hpp"

#include <algorithm>
#include <cmath>

namespace wemb_net::client {
namespace {

double seconds(Duration d) {
    return static_cast<double>(d.count()) / 1e9;
}

Duration from_seconds(double s) {
    // Nearest nanosecond; the wide product keeps the rounding honest for waits of many seconds.
    return Duration(std::llround(static_cast<long double>(s) * 1e9L));
}

} // namespace

double Backoff::unit() {
    std::uint64_t x = rng_;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    rng_ = x;
    // The top 53 bits fit a double exactly, so the scaled value stays below 1.
    return static_cast<double>((x * 0x2545F4914F6CDD1DULL) >> 11) * 0x1p-53;
}

Duration Backoff::wait(std::uint32_t attempt, const Config &config) {
    double u = unit();
    if (attempt == 0)
        return from_seconds(u * seconds(config.first_spread) + seconds(config.first_wait));
    // Attempt 1 waits step_wait and attempt 4 eight times that; the jitter comes on top of
    // max_wait.
    int doublings = static_cast<int>(std::min<std::uint32_t>(attempt - 1, 62));
    double base = std::min(std::ldexp(seconds(config.step_wait), doublings), seconds(config.max_wait));
    return from_seconds(u * seconds(config.jitter) + base);
}

} // namespace wemb_net::client
