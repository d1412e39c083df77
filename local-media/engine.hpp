// The entries of the media libraries (transfer/engine.hpp) that local media uses: voice files and the
// sticker maker's picture fitting in FFmpeg's, the output device and the microphone in the sound
// devices'.
#pragma once

#include "local-media/m4a.hpp"
#include "local-media/output.hpp"
#include "local-media/recorder.hpp"
#include "transfer/engine.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wemb::local_media_engine {

// Mono 16-bit samples as AAC in an M4A file; none when the coder fails.
using EncodeM4a = std::optional<std::string>(const std::vector<std::int16_t> &pcm, std::uint32_t rate);
inline constexpr const char *kEncodeM4a = "wemb_m4a_encode";

// A coder of mono 16-bit samples at `rate` into an M4A file as they come; none when it does not open.
using OpenEncoder = std::unique_ptr<recorder::Encoder>(std::uint32_t rate);
inline constexpr const char *kOpenEncoder = "wemb_m4a_encoder";

using ProbeM4a = std::optional<recorder::Probe>(const std::string &bytes);
inline constexpr const char *kProbeM4a = "wemb_m4a_probe";

using OpenM4a = std::unique_ptr<recorder::Decoder>(std::string bytes, int rate, int channels);
inline constexpr const char *kOpenM4a = "wemb_m4a_open";

using OpenOutput = std::unique_ptr<sound::Output>(int rate, int channels);
inline constexpr const char *kOpenOutput = "wemb_sound_output";

using WatchDevices = std::unique_ptr<sound::DeviceWatch>(std::function<void()> changed);
inline constexpr const char *kWatchDevices = "wemb_sound_watch";

// The default microphone, open; none when there is none or it does not open.
using OpenMicrophone = std::unique_ptr<recorder::Input>();
inline constexpr const char *kOpenMicrophone = "wemb_microphone";

// A Lanczos fit of a width × height RGBA picture into to_width × to_height packed rows.
using Lanczos = bool(const std::uint8_t *from, int from_stride, std::uint32_t width, std::uint32_t height,
                     std::uint8_t *to, std::uint32_t to_width, std::uint32_t to_height);
inline constexpr const char *kLanczos = "wemb_lanczos";

} // namespace wemb::local_media_engine
