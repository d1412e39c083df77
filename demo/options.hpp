#pragma once

#include "demo/state.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wemb_demo {

// How a demo server is made.
struct DemoOptions {
    // A fixed demo time in Unix seconds; none: the real clock.
    std::optional<std::uint32_t> clock;
    std::chrono::nanoseconds answer_delay{};
    std::chrono::nanoseconds read_delay{};
    std::chrono::nanoseconds reply_delay{};
    bool with_group = true;
    bool with_calls = true;
    DemoScenario scenario = DemoScenario::Normal;
};

// "empty" and "error" name their scenarios; any other word is the normal world.
DemoScenario scenario_from_word(std::string_view word);

} // namespace wemb_demo
