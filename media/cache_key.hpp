// The media cache's record key, derived from the account's database key.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "media/container.hpp"

namespace wemb_media {

// Changing either text makes every record file written before unreadable.
inline constexpr std::string_view cache_key_salt = "wemb-media-cache-salt-v1";
inline constexpr std::string_view cache_key_info = "wemb-mc-v1";
static_assert(cache_key_salt.size() == 24 && cache_key_info.size() == 10);

// HKDF-SHA-256 of the database key with the two texts above, 32 bytes for AES-256-GCM.
Result<SecretKey> derive_cache_key(std::span<const std::uint8_t, key_size> database_key);

} // namespace wemb_media
