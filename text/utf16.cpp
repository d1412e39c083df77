#include "text/utf16.hpp"

#include <algorithm>
#include <numeric>

#include "base/utf8.hpp"

namespace wemb::text::utf16 {

std::size_t to_byte(std::string_view text, std::size_t units) {
    std::size_t passed = 0;
    std::size_t at = 0;
    while (at < text.size() && passed < units) {
        const auto code = wemb_base::utf8::next(text, at);
        passed += code.value > 0xFFFF ? 2 : 1;
        at += code.size;
    }
    return at;
}

std::vector<std::size_t> to_bytes(std::string_view text, std::span<const std::uint64_t> units) {
    std::vector<std::size_t> order(units.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return units[a] < units[b]; });
    std::vector<std::size_t> bytes(units.size());
    std::uint64_t passed = 0;
    std::size_t at = 0;
    for (const std::size_t i : order) {
        while (at < text.size() && passed < units[i]) {
            const auto code = wemb_base::utf8::next(text, at);
            passed += code.value > 0xFFFF ? 2 : 1;
            at += code.size;
        }
        bytes[i] = at;
    }
    return bytes;
}

std::size_t from_byte(std::string_view text, std::size_t byte) {
    return wemb_base::utf8::utf16_length(text.substr(0, std::min(byte, text.size())));
}

} // namespace wemb::text::utf16
