#pragma once

// Hexadecimal text of bytes and numbers: lower case when written, either case when read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wemb_base::hex {

constexpr bool is_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Two lower-case digits a byte.
std::string encode(std::string_view bytes);
std::string encode(std::span<const std::uint8_t> bytes);

// `value` in exactly `digits` lower-case digits, with leading zeros (higher digits are cut off).
std::string of_number(std::uint64_t value, std::size_t digits);

// The bytes of an even number of digits, or nothing.
std::optional<std::string> decode(std::string_view text);

} // namespace wemb_base::hex
