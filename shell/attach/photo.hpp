// Photos made ready to send, and the square portrait of a profile, group or community photo. Both
// decode, fit and recompress a picture; both block and run off the UI thread.
#pragma once

#include "model/store_ops.hpp"

#include <QString>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <utility>

namespace wemb::attach {

// The longest side of a photo as it is sent, and the largest photo file.
inline constexpr std::uint32_t kPhotoSide = 1600;
inline constexpr std::size_t kPhotoBytes = 2'097'152;

// The size a w × h picture is sent at: as it is up to 1600 on the longer side, else scaled so that the
// longer side is 1600, each side at least 1.
std::pair<std::uint32_t, std::uint32_t> fitted(std::uint32_t width, std::uint32_t height);

// A prepared photo: the picture upright, fitted and written as JPEG at quality 85, 70 or 55, whichever
// first gives at most 2 MiB; or the text that says why not.
std::expected<Prepared, QString> photo(std::string name, std::span<const std::uint8_t> bytes);

} // namespace wemb::attach

namespace wemb::portrait {

inline constexpr std::uint32_t kSmallest = 32;
inline constexpr std::uint32_t kLargest = 512;
inline constexpr std::size_t kMostBytes = 250'000;

// Where the square is cut from a w × h picture: its top-left corner and side.
struct Square {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t side = 0;
    bool operator==(const Square &) const = default;
};
Square centred(std::uint32_t width, std::uint32_t height);

// The square JPEG uploaded as a portrait: the centre square of the picture as stored, at most 512 on a
// side and 250,000 bytes; or the text that says why not.
std::expected<std::string, QString> square(const std::filesystem::path &path);

} // namespace wemb::portrait
