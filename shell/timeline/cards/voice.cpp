/*
 * Turns a playback position into a progress from 0 to 1, and amplitudes with such a progress into
 * bars.
 */
#include "shell/timeline/cards/voice.hpp"

#include <algorithm>

namespace wemb::shell::timeline {

double voice_progress(double position, std::optional<double> duration) {
    // Written as a negated comparison so that a NaN duration is also refused.
    if (!duration || !(*duration > 0))
        return 0;
    return std::clamp(position / *duration, 0.0, 1.0);
}

std::vector<Bar> waveform(const std::vector<std::uint8_t> &amplitudes, double progress) {
    const std::vector<std::uint8_t> flat(40, 64);
    // A reference, so flat must live until the loop ends.
    const auto &values = amplitudes.empty() ? flat : amplitudes;
    const std::size_t n = values.size();
    std::vector<Bar> bars;
    bars.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        bars.push_back(
            Bar{float(values[i]) / 255.0f * 20.0f + 4.0f, progress >= (double(i) + 0.5) / double(n)});
    return bars;
}

} // namespace wemb::shell::timeline
