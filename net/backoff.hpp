#pragma once

#include "net/config.hpp"

#include <cstdint>

namespace wemb_net::client {

// The reconnect wait with its jitter generator (xorshift64*, never seeded with 0).
class Backoff {
public:
    explicit Backoff(std::uint64_t seed) : rng_(seed | 1) {}

    // Advances the generator; a value in [0, 1).
    double unit();

    // The wait before the next attempt after `attempt` earlier ones; advances the generator.
    Duration wait(std::uint32_t attempt, const Config &config);

    std::uint64_t state() const { return rng_; }

private:
    std::uint64_t rng_;
};

} // namespace wemb_net::client
