// The steps of finishing a recording into a voice message that the tests look at one by one.
#pragma once

#include "local-media/m4a.hpp"
#include "local-media/recorder.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace wemb::recorder {

// Linear interpolation of samples at `rate` to 48000 Hz, given piece by piece: each output sample is
// given as soon as both inputs it lies between are there, and the end holds the last input, so that the
// pieces give exactly what the whole does.
class ToEncodingRate {
public:
    explicit ToEncodingRate(std::uint32_t rate);
    void add(std::span<const float> samples, std::vector<float> &out);
    void finish(std::vector<float> &out);

private:
    double step_;
    std::vector<float> held_; // inputs from `base_` on that later outputs still need
    std::size_t base_ = 0;
    std::size_t next_ = 0; // the next output sample
};

// Samples at 48000 or 44100 Hz stay; any other rate is brought to 48000 Hz by linear interpolation.
// The rate the samples are then at.
std::uint32_t to_encoding_rate(std::vector<float> &samples, std::uint32_t rate);
// Clamped to -1..1, scaled by 32767 and truncated.
std::vector<std::int16_t> pcm16(std::span<const float> samples);
inline std::vector<std::int16_t> pcm16(const std::vector<float> &samples) {
    return pcm16(std::span<const float>(samples));
}
// 64 bytes, each the square root of its bucket's peak level times 255; empty without levels.
std::vector<std::uint8_t> waveform(const std::vector<float> &levels);
// The encoding of a recording while it goes on, on its capture thread: the kept slices go in as they are
// kept, brought to the encoding rate and to 16 bits, so that stopping leaves only the last frames to
// code. The file is the one that encoding the kept samples at the end gives.
class RunningEncoder {
public:
    // None when the coder does not open.
    static std::unique_ptr<RunningEncoder> open(std::uint32_t rate);
    // False once coding failed.
    bool add(std::span<const float> samples);
    std::expected<std::string, QString> finish();

private:
    RunningEncoder(std::uint32_t rate, std::unique_ptr<Encoder> encoder);
    std::optional<ToEncodingRate> resampling_;
    std::unique_ptr<Encoder> encoder_;
    std::vector<float> resampled_;
    bool failed_ = false;
};

// What the kept capture gives: nothing under 0.3 s, else the encoded voice message or a failure text.
// The running encoder's file where the capture had one, else the samples encoded now.
Finished finish_heard(Heard heard);

} // namespace wemb::recorder
