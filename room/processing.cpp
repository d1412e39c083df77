#include "room/processing.hpp"

#include "room/pulse.hpp"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>

namespace wemb_room {
namespace {

// A played frame waits at most this long for the microphone frame it is the reference of.
constexpr std::size_t kHeldSamples = 10 * kAudioFrame;
// The speakers' backlog and the microphone's fragment; the canceller also finds the delay itself.
constexpr int kStreamDelayMs = 70;

struct Switches {
    bool echo = false, noise = false, gain = false;
    bool operator==(const Switches &) const = default;
};

} // namespace

struct SoundProcessing::State {
    std::shared_ptr<AudioChoice> choice;
    std::unique_ptr<webrtc::AudioProcessing> apm;
    Switches applied;
    std::mutex mutex;                                        // guards played
    std::map<const void *, std::deque<std::int16_t>> played; // each playback's samples not yet used

    void apply(const Switches &now) {
        if (now == applied)
            return;
        apm->echo_cancellation()->Enable(now.echo);
        apm->noise_suppression()->Enable(now.noise);
        apm->gain_control()->Enable(now.gain);
        applied = now;
    }
};

SoundProcessing::SoundProcessing(std::shared_ptr<AudioChoice> choice) : state_(std::make_unique<State>()) {
    state_->choice = std::move(choice);
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    // The experimental gain control steers an analog microphone volume, which this module leaves alone.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    state_->apm.reset(webrtc::AudioProcessing::Create(config));
    auto &apm = *state_->apm;
    apm.high_pass_filter()->Enable(true);
    apm.echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    apm.noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm.gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    apm.gain_control()->set_target_level_dbfs(3);
    apm.gain_control()->set_compression_gain_db(9);
    apm.gain_control()->enable_limiter(true);
}

SoundProcessing::~SoundProcessing() = default;

void SoundProcessing::played(const void *source, std::span<const std::int16_t> samples) {
    std::lock_guard lock(state_->mutex);
    auto &held = state_->played[source];
    held.insert(held.end(), samples.begin(), samples.end());
    if (held.size() > kHeldSamples)
        held.erase(held.begin(), held.begin() + std::ptrdiff_t(held.size() - kHeldSamples));
}

void SoundProcessing::ended(const void *source) {
    std::lock_guard lock(state_->mutex);
    state_->played.erase(source);
}

void SoundProcessing::captured(std::span<std::int16_t> frame) {
    if (frame.size() != kAudioFrame)
        return;
    auto &s = *state_;
    Switches now;
    {
        std::lock_guard lock(s.choice->mutex);
        now = {s.choice->echo_cancellation, s.choice->noise_suppression, s.choice->auto_gain};
    }
    {
        // While nothing plays there is no echo to take out, and the canceller's buffering would only hold
        // the voice back (about 8 ms); it steps in with the first played frame.
        std::lock_guard lock(s.mutex);
        now.echo = now.echo && !s.played.empty();
    }
    s.apply(now);
    if (!now.echo && !now.noise && !now.gain)
        return;

    const webrtc::StreamConfig mono(kAudioRate, 1);
    if (now.echo) {
        // The speakers' next 10 ms: every playback's samples mixed; silence where none played.
        std::array<float, kAudioFrame> far{};
        {
            std::lock_guard lock(s.mutex);
            for (auto &[source, held] : s.played) {
                const auto n = std::min(held.size(), kAudioFrame);
                for (std::size_t i = 0; i < n; ++i)
                    far[i] += float(held[i]) / 32768.0f;
                held.erase(held.begin(), held.begin() + std::ptrdiff_t(n));
            }
        }
        for (auto &v : far)
            v = std::clamp(v, -1.0f, 1.0f);
        float *far_channel = far.data();
        s.apm->ProcessReverseStream(&far_channel, mono, mono, &far_channel);
        s.apm->set_stream_delay_ms(kStreamDelayMs);
    }
    std::array<float, kAudioFrame> near;
    for (std::size_t i = 0; i < kAudioFrame; ++i)
        near[i] = float(frame[i]) / 32768.0f;
    float *near_channel = near.data();
    if (s.apm->ProcessStream(&near_channel, mono, mono, &near_channel) != webrtc::AudioProcessing::kNoError)
        return; // the frame goes out as it came
    for (std::size_t i = 0; i < kAudioFrame; ++i)
        frame[i] = std::int16_t(std::clamp(std::lround(near[i] * 32768.0f), -32768L, 32767L));
}

} // namespace wemb_room
