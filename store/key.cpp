/*
 * Creates, holds and wipes an account's raw database key, and derives the database path from a
 * hash of the account id.
 */
#include "store/key.hpp"

#include "base/hex.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace wemb_store {

Key &Key::operator=(const Key &other) {
    bytes_ = other.bytes_;
    return *this;
}

Key::~Key() {
    wipe(bytes_.data(), bytes_.size());
}

Result<Key> Key::generate() {
    std::array<std::uint8_t, size> buffer{};
    if (RAND_priv_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        wipe(buffer.data(), buffer.size());
        char text[256] = "the random source failed";
        // Zero means OpenSSL has queued no error, so the default text stays.
        if (auto code = ERR_get_error(); code != 0) {
            ERR_error_string_n(code, text, sizeof text);
        }
        return fail(StoreError::io(text));
    }
    // The key takes its own copy, so the buffer must be wiped too; the destructor wipes only the
    // object's array.
    Key key(buffer);
    wipe(buffer.data(), buffer.size());
    return key;
}

void wipe(void *data, std::size_t size) {
    OPENSSL_cleanse(data, size);
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return wemb_base::hex::encode(std::span<const std::uint8_t>(digest, length));
}

// The id enters the path only as a hash, so "a/b" adds no folder level: the name has 8 + 64 = 72
// characters.
std::filesystem::path database_path(const std::filesystem::path &folder, std::string_view account_id) {
    return folder / ("account-" + sha256_hex(account_id)) / "core.db";
}

} // namespace wemb_store
