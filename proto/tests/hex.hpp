// Hexadecimal byte strings for the tests: "08 01" <-> "\x08\x01".
#pragma once

#include "base/hex.hpp"
#include "base/text.hpp"

#include <stdexcept>
#include <string>
#include <string_view>

namespace wemb_proto::testing {

// The bytes of the hex digits in `text`; anything else (spaces) is skipped.
inline std::string hex(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (wemb_base::hex::is_digit(c))
            digits += c;
    }
    auto bytes = wemb_base::hex::decode(digits);
    if (!bytes)
        throw std::invalid_argument("odd number of hex digits");
    return std::move(*bytes);
}

// Upper-case digits, a space between bytes.
inline std::string to_hex(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += wemb_base::ascii_upper(wemb_base::hex::encode(bytes.substr(i, 1)));
    }
    return out;
}

} // namespace wemb_proto::testing
