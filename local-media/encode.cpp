#include "local-media/encode.hpp"

#include "local-media/m4a.hpp"

#include <algorithm>
#include <cmath>

namespace wemb::recorder {

std::uint32_t to_encoding_rate(std::vector<float> &samples, std::uint32_t rate) {
    if (rate == 48000 || rate == 44100 || samples.empty())
        return rate == 48000 || rate == 44100 ? rate : 48000;
    const double step = double(rate) / 48000.0;
    const auto count = std::size_t(double(samples.size()) / step);
    const std::size_t last = samples.size() - 1;
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double x = double(i) * step;
        const auto j = std::min(std::size_t(x), last);
        const std::size_t k = std::min(j + 1, last);
        const double f = x - double(j);
        out[i] = float(f * samples[k] + (1 - f) * samples[j]);
    }
    samples = std::move(out);
    return 48000;
}

std::vector<std::int16_t> pcm16(const std::vector<float> &samples) {
    std::vector<std::int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Not-a-number counts as silence rather than as whatever the conversion makes of it.
        const float v = std::isnan(samples[i]) ? 0.0f : std::clamp(samples[i], -1.0f, 1.0f);
        out[i] = std::int16_t(std::clamp(v * 32767.0f, -32768.0f, 32767.0f));
    }
    return out;
}

std::vector<std::uint8_t> waveform(const std::vector<float> &levels) {
    const std::size_t n = levels.size();
    if (n == 0)
        return {};
    std::vector<std::uint8_t> out(64);
    for (std::size_t m = 0; m < 64; ++m) {
        const std::size_t s = m * n / 64;
        const std::size_t e = std::min(n, std::max((m + 1) * n / 64, s + 1));
        float peak = 0;
        for (std::size_t i = s; i < e; ++i)
            if (std::isfinite(levels[i]))
                peak = std::max(peak, std::min(std::fabs(levels[i]), 1.0f));
        out[m] = std::uint8_t(std::clamp(std::lround(std::sqrt(peak) * 255.0f), 0L, 255L));
    }
    return out;
}

Finished finish_heard(Heard heard) {
    const double seconds = double(heard.samples.size()) / double(heard.rate == 0 ? 1 : heard.rate);
    if (seconds < 0.3)
        return TooShort{};
    const std::uint32_t rate = to_encoding_rate(heard.samples, heard.rate);
    auto bytes = encode_m4a(pcm16(heard.samples), rate);
    if (!bytes)
        return bytes.error();
    return Voice{std::move(*bytes), waveform(heard.levels), std::min(seconds, 120.0)};
}

Finished Recording::finish(Recording recording) {
    return finish_heard(recording.take());
}

} // namespace wemb::recorder
