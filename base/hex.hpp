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

// The value of a digit of either case, or -1 for any other character.
constexpr int value_of(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The lower-case digit of `value` (0 to 15).
constexpr char digit(unsigned value) {
    return "0123456789abcdef"[value & 0xF];
}

// Two lower-case digits a byte.
std::string encode(std::string_view bytes);
std::string encode(std::span<const std::uint8_t> bytes);

// `value` in exactly `digits` lower-case digits, with leading zeros (higher digits are cut off).
std::string of_number(std::uint64_t value, std::size_t digits);

// The bytes of an even number of digits, or nothing.
std::optional<std::string> decode(std::string_view text);

} // namespace wemb_base::hex
