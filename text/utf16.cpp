#include "text/utf16.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <unicode/utf8.h>

namespace wemb::text::utf16 {

namespace {

// Walks the characters of `text` up to byte `end`, calling `step(units_so_far, byte)` before each;
// stops early when it returns true.
template <class Step> std::size_t walk(std::string_view text, std::size_t end, Step step) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    // ICU indexes with 32 bits; no text of the client comes near that.
    const auto length = static_cast<std::int32_t>(
        std::min({end, text.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())}));
    std::size_t units = 0;
    std::int32_t at = 0;
    while (at < length) {
        if (step(units, static_cast<std::size_t>(at))) {
            return static_cast<std::size_t>(at);
        }
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        units += c > 0xFFFF ? 2 : 1;
    }
    step(units, static_cast<std::size_t>(at));
    return static_cast<std::size_t>(at);
}

} // namespace

std::size_t length(std::string_view text) {
    return from_byte(text, text.size());
}

std::size_t to_byte(std::string_view text, std::size_t units) {
    return walk(text, text.size(), [units](std::size_t passed, std::size_t) { return passed >= units; });
}

std::size_t from_byte(std::string_view text, std::size_t byte) {
    std::size_t counted = 0;
    walk(text, byte, [&counted](std::size_t passed, std::size_t) {
        counted = passed;
        return false;
    });
    return counted;
}

} // namespace wemb::text::utf16
