// The clock of the UI's own motion (springs, toasts), which have no context to be handed one: the
// system's clock unless a test put a virtual one in force.
#pragma once

#include <chrono>

#include "ui-tools/clock.hpp"

namespace wemb::ui {

using Millis = std::chrono::milliseconds;

// The clock in force.
store::Clock &clock();

// Puts `clock` in force for its own lifetime, then the previous clock again.
class ClockScope {
public:
    explicit ClockScope(store::Clock &clock);
    ~ClockScope();
    ClockScope(const ClockScope &) = delete;
    ClockScope &operator=(const ClockScope &) = delete;

private:
    store::Clock *previous_;
};

} // namespace wemb::ui
