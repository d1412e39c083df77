#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wemb_net::client {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

// Everything the connection times is here, so that tests can shorten it.
struct Config {
    // Sent in every identify, in this order.
    std::vector<std::string> capabilities{"groups",      "polls",    "calls",         "resume",
                                          "stories",     "apps",     "formatting",    "call_records",
                                          "app_present", "channels", "notifications", "stickers"};
    // Default answer deadline of a request, and that of the periodic ping.
    Duration request_timeout = std::chrono::seconds(10);
    // One attempt, from the start of opening the link until the server's ready.
    Duration open_timeout = std::chrono::seconds(12);
    // From ready, and from each ping, to the next ping; none for a link inside the process, which needs none.
    std::optional<Duration> ping_interval = std::chrono::seconds(25);
    // Answer deadline of the ping sent after a network change.
    Duration probe_timeout = std::chrono::seconds(4);
    // Deadline of app_state, whose answer nobody reads.
    Duration app_state_timeout = std::chrono::seconds(4);
    // Seed of the reconnect jitter; used with its lowest bit set.
    std::uint64_t seed = 24301;

    // Reconnect waits: the first is first_wait plus up to first_spread; then step_wait doubling per
    // attempt up to max_wait, plus up to jitter. A server's own delay is capped at max_wait.
    Duration first_wait = std::chrono::milliseconds(50);
    Duration first_spread = std::chrono::milliseconds(450);
    Duration step_wait = std::chrono::seconds(1);
    Duration max_wait = std::chrono::seconds(15);
    Duration jitter = std::chrono::milliseconds(300);
};

} // namespace wemb_net::client
