// Voice messages as files: AAC in an MPEG-4 audio file, written and read in memory through FFmpeg, so
// that no temporary file ever holds a recording. The coding is done by the media library
// (local-media/engine.hpp), loaded at the first use.
#pragma once

#include <QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wemb::recorder {

// Encodes mono 16-bit samples at `rate` (48000 or 44100 Hz) as AAC at 96 kbit/s in an M4A file.
std::expected<std::string, QString> encode_m4a(const std::vector<std::int16_t> &pcm, std::uint32_t rate);

// Encodes mono 16-bit samples at `rate` as `encode_m4a` does, as they come: the file is the same as
// encoding them all at once.
class Encoder {
public:
    // None when the coder does not open (or the media library is missing).
    static std::unique_ptr<Encoder> open(std::uint32_t rate);
    Encoder() = default;
    virtual ~Encoder() = default;
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // Codes the whole frames of what has come; the rest waits for more. False once coding failed.
    virtual bool add(std::span<const std::int16_t> pcm) = 0;
    // Codes what waits, drains the coder and closes the file: its bytes, or none when coding failed.
    virtual std::optional<std::string> finish() = 0;

    // Keeps the media library that made the coder loaded while it lives (transfer/engine.hpp).
    std::shared_ptr<const void> library;
};

// What a file's first audio stream is.
struct Probe {
    std::string codec;
    int channels = 0;
    int rate = 0;
    double seconds = 0;
};
std::expected<Probe, QString> probe(const std::string &bytes);

// Decodes a voice file piece by piece into interleaved 32-bit floats at a given rate and channel count.
class Decoder {
public:
    // None when the bytes are not an MPEG-4 file with an audio stream whose first frame decodes (or the
    // media library is missing). `rate` and `channels` of what `more` gives; 0 keeps the file's own.
    static std::unique_ptr<Decoder> open(std::string bytes, int rate = 0, int channels = 0);
    Decoder() = default;
    virtual ~Decoder() = default;
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Appends the next decoded samples to `out`; false once the stream has ended (or fails).
    virtual bool more(std::vector<float> &out) = 0;

    // Keeps the media library that made the decoder loaded while it lives (transfer/engine.hpp).
    std::shared_ptr<const void> library;
};

} // namespace wemb::recorder
