// Pictures made ready for sending: decoding under a memory limit (turned upright by their orientation
// mark, or as stored), 8-bit RGB, cropping, Lanczos resampling and baseline JPEG. Pure, safe on any
// thread, blocking.
#pragma once

#include "transfer/picture.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wemb::attach {

// What a decoded picture may take in memory at most.
inline constexpr std::uint64_t kDecodeLimit = 536'870'912;

struct DecodeOptions {
    std::uint64_t limit = kDecodeLimit;
    // Turn the pixels as the picture's orientation mark says; off: as stored.
    bool upright = true;
    // A file name whose extension names the format when the content carries no known signature.
    std::string_view name;
};

// Whether a width × height picture of 4 bytes a pixel stays within `limit`, without overflow.
bool within_limit(std::uint64_t width, std::uint64_t height, std::uint64_t limit);

// Decodes the first frame of a picture file; the text says why not. A picture whose pixels would pass
// the limit is refused before they are allocated.
std::expected<Picture, std::string> decode_with(std::span<const std::uint8_t> bytes,
                                                const DecodeOptions &options);

// 8-bit RGB, row after row.
struct Rgb {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// The colour channels as they are: alpha is dropped, nothing is blended.
Rgb rgb_of(const Picture &picture);
// The w × h part whose top-left corner is (x, y); the part must lie inside the picture.
Rgb crop(const Rgb &picture, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
// Resampled to width × height with the Lanczos filter of 3 lobes.
Rgb lanczos3(const Rgb &picture, std::uint32_t width, std::uint32_t height);

// A baseline JFIF file: Y, Cb and Cr at full resolution, the standard tables scaled by the quality in
// the usual way, the standard Huffman tables, no other segments. The text is the encoder's own.
std::expected<std::string, std::string> baseline_jpeg(const Rgb &picture, int quality);

// The first encoding, quality by quality, whose length is at most `most`: which quality gave it and the
// bytes; none when even the last is longer. An encoder error ends the tries with its text.
struct Encoded {
    int quality = 0;
    std::string bytes;
};
using Encode = std::function<std::expected<std::string, std::string>(int quality)>;
std::expected<std::optional<Encoded>, std::string> first_within(std::span<const int> qualities,
                                                                std::size_t most, const Encode &encode);

} // namespace wemb::attach
