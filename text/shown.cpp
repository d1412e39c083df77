#include "text/shown.hpp"

#include "base/utf8.hpp"
#include "text/chars.hpp"

#include <cstdio>

namespace wemb::text {

std::string isolated(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    std::string out;
    out.reserve(text.size() + 6);
    out += "\u2068";
    out += text;
    out += "\u2069";
    return out;
}

std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto code = wemb_base::utf8::next(text, at);
        if (code.valid && (chars::control(code.value) || chars::format(code.value))) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "<U+%04X>", static_cast<unsigned>(code.value));
            out += escaped;
        } else {
            out += text.substr(at, code.size);
        }
        at += code.size;
    }
    return out;
}

} // namespace wemb::text
