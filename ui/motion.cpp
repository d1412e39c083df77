/*
 * Decides whether to animate, asking the forced value first, then the environment variable, then
 * the desktop; also computes the typing dots' opacity.
 */
#include "ui/motion.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace wemb::ui {

// The desktop's own answer (motion_desktop.cpp, kept apart from Qt's headers).
bool desktop_animations();

namespace motion {

namespace {

bool decide() {
    if (const char *set = std::getenv("WEMB_MOTION"); set != nullptr && *set != '\0') {
        // Matched exactly: any other value, such as "yes" or "ON", leaves the answer to the
        // desktop.
        if (std::strcmp(set, "0") == 0 || std::strcmp(set, "off") == 0 || std::strcmp(set, "false") == 0)
            return false;
        if (std::strcmp(set, "1") == 0 || std::strcmp(set, "on") == 0 || std::strcmp(set, "true") == 0)
            return true;
    }
    return desktop_animations();
}

// -1 while the desktop decides, else 0 or 1.
std::atomic<int> forced{-1};

} // namespace

double dot_opacity(double progress, int index) {
    double p = progress - index / 3.0;
    // Wraps negatives too: progress 0 with index 1 gives -1/3, then 2/3, where the sine is below
    // zero and the dot rests at 0.35.
    p -= std::floor(p);
    return 0.35 + 0.65 * std::max(0.0, std::sin(2 * std::numbers::pi * p));
}

bool on() {
    if (const int f = forced.load(std::memory_order_relaxed); f >= 0)
        return f == 1;
    // Decided once, at the first call that finds nothing forced.
    static const bool answer = decide();
    return answer;
}

void force(std::optional<bool> on) {
    forced.store(on ? int(*on) : -1, std::memory_order_relaxed);
}

} // namespace motion
} // namespace wemb::ui
