/*
 * Turns recorded float samples into a voice message: resampled where needed to a rate the encoder
 * is opened with, converted to 16-bit, encoded, and returned with a 64-value waveform and a
 * length. RunningEncoder does the encoding piece by piece while samples arrive; finish_heard uses
 * its result and encodes the whole recording again when that gives none. Resampling keeps its
 * position between calls, so the pieces join without seams.
 */
#include "local-media/encode.hpp"

#include "local-media/m4a.hpp"
#include "ui-tools/text.hpp"

#include <algorithm>
#include <cmath>

namespace wemb::recorder {

using store::text::tr;

ToEncodingRate::ToEncodingRate(std::uint32_t rate) : step_(double(rate) / 48000.0) {}

// Linear interpolation over a stream. base_ is the absolute index of held_[0] and next_ the next
// output's index. From 24000 Hz step_ is 0.5: four inputs give outputs 0 to 5 here, and output 6,
// at input 3, waits for input 4 or finish().
void ToEncodingRate::add(std::span<const float> samples, std::vector<float> &out) {
    held_.insert(held_.end(), samples.begin(), samples.end());
    const std::size_t arrived = base_ + held_.size();
    // The whole gives floor(n / step) samples, each from inputs j and j + 1 where both are there.
    const auto count = std::size_t(double(arrived) / step_);
    for (; next_ < count; ++next_) {
        const double x = double(next_) * step_;
        const auto j = std::size_t(x);
        if (j + 1 >= arrived)
            break;
        const double f = x - double(j);
        out.push_back(float(f * held_[j + 1 - base_] + (1 - f) * held_[j - base_]));
    }
    // Inputs before the next output's first are needed no more; the last input always stays, for the end.
    const std::size_t keep_from = std::min(std::size_t(double(next_) * step_), arrived - 1);
    if (keep_from > base_) {
        held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(keep_from - base_));
        base_ = keep_from;
    }
}

// Gives the outputs still owed, repeating the last input where its right neighbour is missing: for
// four inputs at 24000 Hz these are outputs 6 and 7, making 8 in all.
void ToEncodingRate::finish(std::vector<float> &out) {
    const std::size_t arrived = base_ + held_.size();
    if (arrived == 0)
        return;
    const auto count = std::size_t(double(arrived) / step_);
    const std::size_t last = arrived - 1;
    for (; next_ < count; ++next_) {
        const double x = double(next_) * step_;
        const auto j = std::min(std::size_t(x), last);
        const std::size_t k = std::min(j + 1, last);
        const double f = x - double(j);
        out.push_back(float(f * held_[k - base_] + (1 - f) * held_[j - base_]));
    }
}

std::uint32_t to_encoding_rate(std::vector<float> &samples, std::uint32_t rate) {
    if (rate == 48000 || rate == 44100 || samples.empty())
        return rate == 48000 || rate == 44100 ? rate : 48000;
    ToEncodingRate resampling(rate);
    std::vector<float> out;
    out.reserve(std::size_t(double(samples.size()) * 48000.0 / double(rate)) + 1);
    resampling.add(samples, out);
    resampling.finish(out);
    samples = std::move(out);
    return 48000;
}

std::vector<std::int16_t> pcm16(std::span<const float> samples) {
    std::vector<std::int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Not-a-number counts as silence rather than as whatever the conversion makes of it.
        const float v = std::isnan(samples[i]) ? 0.0f : std::clamp(samples[i], -1.0f, 1.0f);
        // Full scale is symmetric, -32767 to 32767, and the cast drops the fraction: 0.5 becomes
        // 16383.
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
        // At least one level per bar: with 10 levels the first seven bars all read level 0.
        const std::size_t e = std::min(n, std::max((m + 1) * n / 64, s + 1));
        float peak = 0;
        for (std::size_t i = s; i < e; ++i)
            if (std::isfinite(levels[i]))
                peak = std::max(peak, std::min(std::fabs(levels[i]), 1.0f));
        // The square root lifts quiet levels: a peak of 0.25 gives 128.
        out[m] = std::uint8_t(std::clamp(std::lround(std::sqrt(peak) * 255.0f), 0L, 255L));
    }
    return out;
}

RunningEncoder::RunningEncoder(std::uint32_t rate, std::unique_ptr<Encoder> encoder)
    : encoder_(std::move(encoder)) {
    if (rate != 48000 && rate != 44100)
        resampling_.emplace(rate);
}

std::unique_ptr<RunningEncoder> RunningEncoder::open(std::uint32_t rate) {
    if (rate == 0)
        return nullptr;
    auto encoder = Encoder::open(rate == 48000 || rate == 44100 ? rate : 48000);
    if (!encoder)
        return nullptr;
    return std::unique_ptr<RunningEncoder>(new RunningEncoder(rate, std::move(encoder)));
}

bool RunningEncoder::add(std::span<const float> samples) {
    // One failure is final, since a skipped piece would leave a gap in the sound.
    if (failed_)
        return false;
    if (resampling_) {
        resampled_.clear();
        resampling_->add(samples, resampled_);
        samples = resampled_;
    }
    failed_ = !encoder_->add(pcm16(samples));
    return !failed_;
}

std::expected<std::string, QString> RunningEncoder::finish() {
    if (resampling_ && !failed_) {
        resampled_.clear();
        resampling_->finish(resampled_);
        failed_ = !encoder_->add(pcm16(resampled_));
    }
    std::optional<std::string> bytes;
    if (!failed_)
        bytes = encoder_->finish();
    // Set even on success: the encoder is finished, so later add() and finish() calls report
    // failure.
    failed_ = true;
    if (!bytes)
        return std::unexpected(tr("Не удалось записать голосовое сообщение"));
    return std::move(*bytes);
}

Finished finish_heard(Heard heard) {
    const double seconds = double(heard.samples.size()) / double(heard.rate == 0 ? 1 : heard.rate);
    if (seconds < 0.3)
        return TooShort{};
    std::expected<std::string, QString> bytes = std::unexpected(QString());
    if (heard.encoder)
        bytes = heard.encoder->finish();
    // Either there was no running encoder or it failed; the samples kept in heard allow a full
    // second try.
    if (!bytes) {
        const std::uint32_t rate = to_encoding_rate(heard.samples, heard.rate);
        bytes = encode_m4a(pcm16(heard.samples), rate);
    }
    if (!bytes)
        return bytes.error();
    // The stated length is capped at 120 s; the samples are not cut here.
    return Voice{std::move(*bytes), waveform(heard.levels), std::min(seconds, 120.0)};
}

Finished Recording::finish(Recording recording) {
    recording.settle();
    return finish_heard(recording.take());
}

} // namespace wemb::recorder
