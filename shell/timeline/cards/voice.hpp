// The voice card's waveform: one bar per amplitude (40 bars of 64 when there are none), each 4 to
// 24 px high, filled once playback passes its centre.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::timeline {

struct Bar {
    float height = 4;
    bool filled = false;
    bool operator==(const Bar &) const = default;
};

// Progress 0 to 1 of a position in a duration (0 without a duration).
double voice_progress(double position, std::optional<double> duration);
std::vector<Bar> waveform(const std::vector<std::uint8_t> &amplitudes, double progress);

} // namespace wemb::shell::timeline
