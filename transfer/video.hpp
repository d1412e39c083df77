// Video files decoded frame by frame through FFmpeg: the reader over an input (bytes or a stream), the
// fitted frame size, frames as BGRA turned upright by the display matrix, the sound track as float
// samples, and seeking. A source is used by one thread at a time; every call blocks.
#pragma once

#include "transfer/picture.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace wemb::video::decode {

// The most bytes one decoded frame may take; larger videos are refused before any allocation.
inline constexpr std::uint64_t kMostFrameBytes = 268'435'456;

// (width, height) with the longer side brought down to `most` (0: no limit), both sides even and at
// least 2; unchanged when it already fits.
std::pair<std::uint32_t, std::uint32_t> fitted(std::uint32_t width, std::uint32_t height, std::uint32_t most);

// Whether a width × height frame of 4 bytes a pixel stays within the limit, computed in 64 bits.
bool frame_fits(std::uint64_t width, std::uint64_t height);

// Quarter turns clockwise that a display matrix's rotation asks for (the matrix's angle is counted
// counter-clockwise in degrees); 0 for an angle that is not a number.
std::uint32_t quarter_turns(double counter_clockwise);

// The input read from a position on: a read fills the buffer as far as the input goes, however little
// the stream hands out a call; 0 only at the end. A stream's error ends a read with what it has, or
// with the error when nothing was read.
class Reader {
public:
    explicit Reader(Input input);
    std::uint64_t size() const;
    std::uint64_t position() const { return position_; }
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer);
    // Moves to `to`; positions past the end are allowed (reads there give 0).
    void seek(std::uint64_t to) { position_ = to; }

private:
    Input input_;
    std::uint64_t position_ = 0;
};

struct End {};

// A video file being decoded. The decoding lives in the media library (transfer/engine.hpp), loaded by
// the first open, so that a start pays for none of FFmpeg.
class Source {
public:
    // Opens the input's first video stream (and with `sound` its first audio stream of 1 to 8 channels)
    // with frames fitted to `most`; the text says why not (also when the media library is missing).
    static std::expected<std::unique_ptr<Source>, std::string> open(Input input, bool sound,
                                                                    std::uint32_t most);
    Source() = default;
    virtual ~Source() = default;
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;

    // Seconds; 0 when the file gives none.
    virtual double duration() const = 0;
    // The natural size in display orientation, before fitting.
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // The size of the frames handed out (fitted, upright).
    virtual std::uint32_t frame_width() const = 0;
    virtual std::uint32_t frame_height() const = 0;
    // Quarter turns clockwise applied to each decoded picture.
    virtual std::uint32_t rotation() const = 0;
    virtual bool sound() const = 0;
    virtual std::uint32_t rate() const = 0;
    virtual std::uint32_t channels() const = 0;

    // The next frame of the video track, its end, or an error.
    virtual std::expected<std::variant<Frame, End>, std::string> video() = 0;
    // Appends the next decoded sound (interleaved floats) and gives the time of its first sample; none
    // at the end of the sound track (or when it fails).
    virtual std::optional<double> audio(std::vector<float> &out) = 0;
    // Moves both tracks to `seconds` (the key frame at or before it; the frames before it still come).
    virtual std::expected<void, std::string> seek(double seconds) = 0;

    // Keeps the media library that made the source loaded while it lives (transfer/engine.hpp).
    std::shared_ptr<const void> library;
};

// Turns packed 4-byte pixels of a w × h picture by quarter turns clockwise; the size comes back in w, h.
Pixels turned(const Pixels &pixels, std::uint32_t &width, std::uint32_t &height, std::uint32_t quarters);

} // namespace wemb::video::decode
