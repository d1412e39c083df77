/*
 * Trims, changes ASCII case, compares and quotes text held in string views. The trimming functions
 * return a view into the caller's bytes, so the result lasts no longer than that buffer, while the
 * case and quoting functions build or extend a string. Only trim decodes UTF-8; the rest work byte
 * by byte and leave non-ASCII bytes as they are.
 */
#include "base/text.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <cstdio>

namespace wemb_base {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        const auto cp = utf8::next(text);
        if (!cp.valid || !is_white_space(cp.value))
            break;
        text.remove_prefix(cp.size);
    }
    while (!text.empty()) {
        // Text that was all white space is already empty here, so this loop sees a last character
        // that is not white space unless nothing is left.
        const auto cp = utf8::previous(text, text.size());
        if (!cp.valid || !is_white_space(cp.value))
            break;
        text.remove_suffix(cp.size);
    }
    return text;
}

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = ascii_lower(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = ascii_upper(c);
    return out;
}

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    // The sizes must be compared first: std::equal takes b's length from a and would read past a
    // shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

bool contains_ascii_nocase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size())
        return false;
    // An empty needle matches at offset 0, even in empty text.
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (equal_ascii_nocase(text.substr(i, needle.size()), needle))
            return true;
    }
    return false;
}

void append_debug_quoted(std::string &out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                char buf[12];
                std::snprintf(buf, sizeof buf, "\\u{%x}",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

std::string debug_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_debug_quoted(out, text);
    return out;
}

} // namespace wemb_base
