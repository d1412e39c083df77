/*
 * Turns bytes and numbers into hexadecimal text and back, using the digit helpers of the header.
 */
#include "base/hex.hpp"

namespace wemb_base::hex {

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        // The high half goes first; digit masks to four bits, so the low half needs no mask.
        out += digit(b >> 4);
        out += digit(b);
    }
    return out;
}

std::string encode(std::string_view bytes) {
    return encode(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

std::string of_number(std::uint64_t value, std::size_t digits) {
    std::string out(digits, '0');
    // Fills from the right: 0x12345 in four digits gives "2345", and unused places keep their '0'.
    for (auto at = out.rbegin(); value != 0 && at != out.rend(); ++at, value >>= 4)
        *at = digit(static_cast<unsigned>(value));
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value_of(text[i]), low = value_of(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "4a" gives 4 << 4 | 10, that is 0x4a.
        out += static_cast<char>(high << 4 | low);
    }
    return out;
}

} // namespace wemb_base::hex
