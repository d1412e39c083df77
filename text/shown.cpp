#include "text/shown.hpp"

#include "base/utf8.hpp"
#include "text/chars.hpp"

#include <unicode/uchar.h>

#include <cstdio>

namespace wemb::text {

std::string isolated(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // The isolates the value opens and has not closed yet. A closing isolate of its own beyond them would
    // close the isolate around it; embeddings and overrides end with the isolate and need no count.
    std::size_t open = 0;
    std::string out;
    out.reserve(text.size() + 6);
    out += "\u2068";
    for (std::size_t at = 0; at < text.size();) {
        const auto code = wemb_base::utf8::next(text, at);
        const std::string_view bytes = text.substr(at, code.size);
        at += code.size;
        if (code.valid && (code.value == U'\u2066' || code.value == U'\u2067' || code.value == U'\u2068')) {
            ++open;
        } else if (code.valid && code.value == U'\u2069') {
            if (open == 0)
                continue;
            --open;
        }
        out += bytes;
    }
    // What the value left open is closed inside it, so that the last PDI closes this isolate.
    for (; open > 0; --open)
        out += "\u2069";
    out += "\u2069";
    return out;
}

bool turns_direction(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto code = wemb_base::utf8::next(text, at);
        at += code.size;
        if (!code.valid)
            continue;
        switch (u_charDirection(static_cast<UChar32>(code.value))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_ARABIC_NUMBER:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
            return true;
        default:
            break;
        }
    }
    return false;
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

std::size_t line_break(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return 0;
    const std::string_view rest = text.substr(at);
    // Called for each byte of a message: the lead byte rules out all but a few.
    switch (static_cast<unsigned char>(rest[0])) {
    case '\r':
        return rest.starts_with("\r\n") ? 2 : 1;
    case '\n':
    case '\v':
    case '\f':
        return 1;
    case 0xC2:
        return rest.starts_with("\u0085") ? 2 : 0;
    case 0xE2:
        return rest.starts_with("\u2028") || rest.starts_with("\u2029") ? 3 : 0;
    default:
        return 0;
    }
}

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool broken = false;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t n = line_break(text, at)) {
            if (!broken)
                out += ' ';
            broken = true;
            at += n;
            continue;
        }
        broken = false;
        out += text[at++];
    }
    return out;
}

} // namespace wemb::text
