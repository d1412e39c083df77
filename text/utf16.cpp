#include "text/utf16.hpp"

#include <algorithm>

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

std::size_t from_byte(std::string_view text, std::size_t byte) {
    return wemb_base::utf8::utf16_length(text.substr(0, std::min(byte, text.size())));
}

} // namespace wemb::text::utf16
