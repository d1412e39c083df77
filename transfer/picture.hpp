// Pictures and video frames as the media layer needs them: decoding a picture file, the first frame of
// a video, and JPEG encoding of either.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace wemb::attach {

// A decoded picture: 8-bit RGBA, row after row.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Decodes a picture file of any of the usual formats, turned upright by its orientation mark and under
// the decoding memory limit; the text says why not.
std::expected<Picture, std::string> decode(std::span<const std::uint8_t> bytes);

// The picture scaled to w × h and encoded as JPEG at the quality (1 to 100); nothing when it cannot be.
std::optional<std::string> jpeg(const Picture &picture, std::uint32_t width, std::uint32_t height,
                                int quality);

} // namespace wemb::attach

namespace wemb::video {

// A seekable byte source; read_at gives 0 only at the end.
class Stream {
public:
    virtual ~Stream() = default;
    virtual std::uint64_t size() = 0;
    virtual std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                            std::span<std::uint8_t> buffer) = 0;
};

// What the video player reads: a file's whole bytes, or a stream.
using Input = std::variant<std::string, std::shared_ptr<Stream>>;

// Pixel bytes whose growing leaves the new bytes unset: a frame's writer fills every one, and zeroing 8 MB
// first for each frame of a 1080p video costs as much as converting it.
template <class T> struct Unset : std::allocator<T> {
    template <class U> struct rebind { using other = Unset<U>; };
    Unset() = default;
    template <class U> Unset(const Unset<U> &) noexcept {}
    template <class U> void construct(U *at) noexcept { ::new (static_cast<void *>(at)) U; }
    template <class U, class... A> void construct(U *at, A &&...args) {
        ::new (static_cast<void *>(at)) U(std::forward<A>(args)...);
    }
};
using Pixels = std::vector<std::uint8_t, Unset<std::uint8_t>>;

// One video frame: 32-bit pixels in the order blue, green, red, alpha (always 255), row after row;
// `time` is its presentation time in seconds.
struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Pixels bgra;
    double time = 0;
};

// A video's first frame, scaled so that its longer side fits `most` (each side even, at least 2), with
// its length in seconds (0 when the file gives none) and its natural size in display orientation.
struct Probe {
    Frame frame;
    double duration = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Nothing when the input holds no readable video. Blocking.
std::optional<Probe> probe_input(Input input, std::uint32_t most);

// The frame as JPEG at the quality, alpha dropped; nothing when the pixels are fewer than the size says.
std::optional<std::string> jpeg(const Frame &frame, int quality);

} // namespace wemb::video
