#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/error.hpp"

namespace wemb_store {

// The raw 32-byte database key of one account; wiped when dropped.
class Key {
public:
    static constexpr std::size_t size = 32;

    explicit Key(const std::array<std::uint8_t, size> &bytes) : bytes_(bytes) {}
    Key(const Key &other) : bytes_(other.bytes_) {}
    Key &operator=(const Key &other);
    ~Key();

    // 32 bytes from the system's cryptographic random source.
    static Result<Key> generate();

    const std::array<std::uint8_t, size> &bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, size> bytes_;
};

// Overwrites memory so that the compiler cannot drop the stores.
void wipe(void *data, std::size_t size);

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// <folder>/account-<SHA-256 hex of the id>/core.db
std::filesystem::path database_path(const std::filesystem::path &folder, std::string_view account_id);

} // namespace wemb_store
