// Checks a reader makes on an encrypted file's descriptor before it uses it, and the storage's limits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "proto/records.hpp"

namespace wemb_proto::rules::media {

constexpr std::uint64_t kMaxContentSize = 2147483648ULL; // 2 GiB
constexpr std::size_t kMaxPlaceholderBytes = 1024;

// The descriptor as the client uses it, or nothing when it is no usable file: `kind` one of "photo",
// "video", "voice", "file", `object` a version-4 UUID, `size` 1 to 2 GiB, `key` and `sha256` 32 bytes.
// Parts that fail their own bounds are dropped from the copy rather than failing the file: a thumbnail
// that is itself unusable (and any thumbnail inside a thumbnail), a placeholder over 1 KB, and a
// waveform that is not 64 levels of 0 to 255.
std::optional<v1::MediaFile> usable_media_file(const v1::MediaFile &file);

// The announced size limit of a kind ("photo", "voice", "video", "file"); nothing when the server did
// not announce one (no limits, or 0) or the kind is unknown.
std::optional<std::uint64_t> size_limit(const v1::MediaLimits *limits, std::string_view kind);

// Whether content of `size` bytes of `kind` may be sent; without an announced limit the server decides.
bool within_limit(const v1::MediaLimits *limits, std::string_view kind, std::uint64_t size);

// Whether an object of `size` bytes goes in parts: only above `single_upload`, when that is announced.
bool uploads_in_parts(const v1::MediaLimits *limits, std::uint64_t size);

} // namespace wemb_proto::rules::media
