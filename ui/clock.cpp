/*
 * One process-wide pointer holds the clock in force, null meaning the system's; each scope
 * restores the one it found, so scopes must end in reverse order.
 */
#include "ui/clock.hpp"

#include <atomic>

namespace wemb::ui {

namespace {
std::atomic<store::Clock *> current{nullptr};
} // namespace

store::Clock &clock() {
    store::Clock *in_force = current.load(std::memory_order_acquire);
    return in_force != nullptr ? *in_force : *store::system_clock();
}

ClockScope::ClockScope(store::Clock &clock)
    : previous_(current.exchange(&clock, std::memory_order_acq_rel)) {}

ClockScope::~ClockScope() {
    current.store(previous_, std::memory_order_release);
}

} // namespace wemb::ui
