// The steps of finishing a recording into a voice message that the tests look at one by one.
#pragma once

#include "local-media/recorder.hpp"

#include <cstdint>
#include <vector>

namespace wemb::recorder {

// Samples at 48000 or 44100 Hz stay; any other rate is brought to 48000 Hz by linear interpolation.
// The rate the samples are then at.
std::uint32_t to_encoding_rate(std::vector<float> &samples, std::uint32_t rate);
// Clamped to -1..1, scaled by 32767 and truncated.
std::vector<std::int16_t> pcm16(const std::vector<float> &samples);
// 64 bytes, each the square root of its bucket's peak level times 255; empty without levels.
std::vector<std::uint8_t> waveform(const std::vector<float> &levels);
// What the kept capture gives: nothing under 0.3 s, else the encoded voice message or a failure text.
Finished finish_heard(Heard heard);

} // namespace wemb::recorder
