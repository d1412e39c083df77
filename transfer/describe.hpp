// What an uploaded attachment's descriptor says besides its object: kind, type, name and the display
// hints, read from the metadata stored with the queued attachment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "proto/records.hpp"

namespace wemb::media {

// The metadata text as JSON; null when it is absent or not valid JSON.
nlohmann::json metadata_of(const std::optional<std::string> &text);

// Fills kind, mime, name, width, height, duration_ms and waveform of a descriptor. A photo job is
// a photo whatever its metadata says.
void describe(wemb_proto::v1::MediaFile &file, const nlohmann::json &meta, bool photo);

// Whether an upload makes a thumbnail, and of which kind.
enum class Thumbnail { None, Photo, Video };
Thumbnail thumbnail_of(const nlohmann::json &meta, bool photo);

// The size a picture of w × h takes to fit a 320 × 320 box, the aspect ratio kept (a smaller picture
// grows); each side at least 1.
std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint64_t width, std::uint64_t height);

// The largest thumbnail JPEG that is sent.
inline constexpr std::size_t largest_thumbnail = 262'144;

} // namespace wemb::media
