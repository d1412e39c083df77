// Small RAII wrappers over OpenSSL's EVP for the primitives the container and the media cache use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace wemb_media::crypto {

// HKDF-SHA-256 (RFC 5869); false when OpenSSL refuses.
bool hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out);

// One AES-256-GCM context with its key schedule set once; every seal or open sets a new 12-byte nonce.
class Gcm {
public:
    Gcm();
    Gcm(const Gcm &) = delete;
    Gcm &operator=(const Gcm &) = delete;
    ~Gcm();

    bool init(bool encrypting, std::span<const std::uint8_t, 32> key);
    // Encrypts `text` in place and writes the 16-byte tag.
    bool seal(std::span<const std::uint8_t, 12> nonce, std::span<std::uint8_t> text,
              std::span<std::uint8_t, 16> tag, std::span<const std::uint8_t> aad = {});
    // Decrypts `in` into `out` (same length, may be the same bytes) and checks the tag in constant time.
    bool open(std::span<const std::uint8_t, 12> nonce, std::span<const std::uint8_t> in,
              std::span<std::uint8_t> out, std::span<const std::uint8_t, 16> tag,
              std::span<const std::uint8_t> aad = {});

private:
    void *ctx_;
    bool ready_ = false;
};

} // namespace wemb_media::crypto
