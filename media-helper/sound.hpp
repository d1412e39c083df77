#pragma once

// The helper's own sound over PulseAudio: the level meter and the echo test (mono, 48 kHz), and the
// computer's sound for a share: one monitor stream per playing stream of another program, mixed into
// 10 ms stereo frames.

#include "media-helper/devices.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

namespace wemb_media {

inline constexpr std::size_t kLevelSamples = 960; // 20 ms
inline constexpr std::size_t kEchoLimit = 9600;   // 200 ms

// The level of some samples in dB of full scale, -100 for silence and below.
float level_of(std::span<const std::int16_t> samples);

// Appends to a present echo buffer and keeps its newest kEchoLimit samples.
void push_echo_samples(EchoBuffer &echo, std::span<const std::int16_t> samples);

DeviceThread start_pulse_meter(std::optional<std::string> device, wemb_runtime::Sender<float> levels,
                               std::shared_ptr<EchoBuffer> echo);
DeviceThread start_pulse_echo(std::optional<std::string> device, std::shared_ptr<EchoBuffer> echo);

// Hands 960 interleaved stereo samples every 10 ms, of what every process outside `root`'s tree plays,
// to `frames` on a thread of its own ("wemb-loopback") until `stop` is set.
void start_pulse_loopback(pid_t root, std::function<void(std::span<const std::int16_t>)> frames,
                          std::shared_ptr<std::atomic<bool>> stop);

} // namespace wemb_media
