/*
 * Derives keys with HKDF-SHA-256 and seals or opens messages with AES-256-GCM through OpenSSL's
 * EVP interface. A Gcm object holds one cipher context: init loads the key schedule once, and each
 * later seal or open sets just a fresh nonce, so many segments can share one key setup. Since that
 * context is changed by every call, one object must not be used by two threads at once. Failures
 * are reported as false, without the OpenSSL reason.
 */
#include "media/crypto.hpp"

#include <array>
#include <limits>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace wemb_media::crypto {

namespace {

// Fetched once: an implicit fetch on every segment costs a provider lookup.
const EVP_CIPHER *aes_256_gcm() {
    // The static is initialised once even under concurrent first calls; a null result is kept too,
    // which is why init tests for it.
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

EVP_KDF *hkdf() {
    static EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    return kdf;
}

// EVP update calls take int lengths, so a larger size_t must be refused before the casts below.
bool fits_int(std::size_t n) {
    return n <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

EVP_CIPHER_CTX *ctx_of(void *p) {
    return static_cast<EVP_CIPHER_CTX *>(p);
}

} // namespace

// Runs HKDF's default extract-then-expand mode and fills all of out. SHA-256 limits the output to
// 255 * 32 = 8,160 bytes; a longer request fails.
bool hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<const std::uint8_t> salt,
                 std::span<const std::uint8_t> info, std::span<std::uint8_t> out) {
    if (hkdf() == nullptr) {
        return false;
    }
    EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(hkdf());
    if (ctx == nullptr) {
        return false;
    }
    // Length 0 in the parameter below makes OpenSSL measure this string, so it must stay
    // NUL-terminated.
    char digest[] = "SHA256";
    // OSSL_PARAM takes non-const pointers but only reads through them.
    std::array<OSSL_PARAM, 5> params = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t *>(ikm.data()),
                                          ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t *>(salt.data()),
                                          salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t *>(info.data()),
                                          info.size()),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = EVP_KDF_derive(ctx, out.data(), out.size(), params.data()) == 1;
    EVP_KDF_CTX_free(ctx);
    return ok;
}

Gcm::Gcm() : ctx_(EVP_CIPHER_CTX_new()) {}

Gcm::~Gcm() {
    EVP_CIPHER_CTX_free(ctx_of(ctx_));
}

bool Gcm::init(bool encrypting, std::span<const std::uint8_t, 32> key) {
    // Cleared first so that a failed re-init cannot leave seal or open running with the earlier
    // key.
    ready_ = false;
    if (ctx_ == nullptr || aes_256_gcm() == nullptr) {
        return false;
    }
    const int ok = encrypting ? EVP_EncryptInit_ex(ctx_of(ctx_), aes_256_gcm(), nullptr, key.data(), nullptr)
                              : EVP_DecryptInit_ex(ctx_of(ctx_), aes_256_gcm(), nullptr, key.data(), nullptr);
    ready_ = ok == 1;
    return ready_;
}

// Encrypts text in place, keeping its length. A nonce must not repeat under the same key, or GCM
// loses both secrecy and authenticity.
bool Gcm::seal(std::span<const std::uint8_t, 12> nonce, std::span<std::uint8_t> text,
               std::span<std::uint8_t, 16> tag, std::span<const std::uint8_t> aad) {
    EVP_CIPHER_CTX *ctx = ctx_of(ctx_);
    int n = 0;
    if (!ready_ || !fits_int(text.size()) || !fits_int(aad.size()) ||
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) != 1) {
        return false;
    }
    // A null output pointer marks the input as associated data, which must go in before any text.
    if (!aad.empty() && EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size())) != 1) {
        return false;
    }
    if (!text.empty() &&
        EVP_EncryptUpdate(ctx, text.data(), &n, text.data(), static_cast<int>(text.size())) != 1) {
        return false;
    }
    // GCM's final step emits no bytes, so this is just a valid pointer to pass; the tag can be
    // read only after it.
    std::uint8_t end[16];
    return EVP_EncryptFinal_ex(ctx, end, &n) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data()) == 1;
}

bool Gcm::open(std::span<const std::uint8_t, 12> nonce, std::span<const std::uint8_t> in,
               std::span<std::uint8_t> out, std::span<const std::uint8_t, 16> tag,
               std::span<const std::uint8_t> aad) {
    EVP_CIPHER_CTX *ctx = ctx_of(ctx_);
    int n = 0;
    if (!ready_ || in.size() != out.size() || !fits_int(in.size()) || !fits_int(aad.size()) ||
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data()) != 1) {
        return false;
    }
    if (!aad.empty() && EVP_DecryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size())) != 1) {
        return false;
    }
    // Plaintext reaches out before the tag is checked, so after a false result the caller must
    // discard what out holds.
    if (!in.empty() && EVP_DecryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) != 1) {
        return false;
    }
    // The tag is compared in constant time by the final step.
    std::uint8_t end[16];
    return EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<std::uint8_t *>(tag.data())) == 1 &&
           EVP_DecryptFinal_ex(ctx, end, &n) == 1;
}

} // namespace wemb_media::crypto
