/*
 * One HKDF-SHA-256 call writes straight into a fresh SecretKey; salt and info are fixed texts, so
 * equal database keys give equal cache keys, and a failed derivation returns an error.
 */
#include "media/cache_key.hpp"

#include "media/crypto.hpp"

namespace wemb_media {

Result<SecretKey> derive_cache_key(std::span<const std::uint8_t, key_size> database_key) {
    const auto bytes = [](std::string_view text) {
        return std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
    };
    SecretKey key;
    if (!crypto::hkdf_sha256(database_key, bytes(cache_key_salt), bytes(cache_key_info),
                             key.mutable_bytes())) {
        return std::unexpected(MediaError::message("the key derivation failed"));
    }
    return key;
}

} // namespace wemb_media
