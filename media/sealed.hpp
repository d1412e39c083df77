// Descriptors of sealed media objects, as messages and stories carry them, and the process-wide
// registry of their keys. Every value comes from another client and is checked against fixed bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/container.hpp"

namespace wemb::sealed {

inline constexpr std::uint64_t largest_file = std::uint64_t{1} << 31;
inline constexpr std::uint64_t largest_thumbnail = 262'144;

// The secret part of a descriptor: what opening the stored object needs.
struct Sealed {
    wemb_media::SecretKey key;
    wemb_media::Digest sha256{};
    std::uint64_t size = 0;
};

// What the store keeps of a descriptor; never the key or the digest.
struct MediaFile {
    std::string object;
    std::string kind;
    std::optional<std::string> name;
    std::optional<std::string> mime;
    std::vector<std::uint8_t> waveform;
    std::optional<std::string> thumbnail;
    std::uint64_t size = 0;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::uint32_t> duration_ms;
    bool round = false;
};

struct Object {
    std::string object;
    Sealed sealed;
};

// Reads one attachment; nothing when any rule is broken. Records the object and its thumbnail.
std::optional<MediaFile> parse(const nlohmann::json &attachment);
std::optional<MediaFile> parse(const nlohmann::ordered_json &attachment);

// The object id (canonical), key, digest and size of a descriptor whose size is at most `largest`.
std::optional<Object> object_of(const nlohmann::json &value, std::uint64_t largest);
std::optional<Object> object_of(const nlohmann::ordered_json &value, std::uint64_t largest);

// A copy of the registered secrets of an object.
std::optional<Sealed> sealed(std::string_view object);

// Empties the registry; every key is wiped.
void forget();

// Whether a storage link may be fetched: https only, no user information, a host from the list.
bool allowed(std::string_view link, std::span<const std::string> hosts);

// A UUID in any usual text form, as 36 lower-case characters with hyphens.
std::optional<std::string> canonical_uuid(std::string_view text);

} // namespace wemb::sealed
