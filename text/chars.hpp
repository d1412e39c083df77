// Character classes the link and mention scanners share.
#pragma once

#include <unicode/uchar.h>

namespace wemb::text::chars {

// A Unicode alphabetic or numeric character.
inline bool alphanumeric(char32_t c) {
    const auto code = static_cast<UChar32>(c);
    return u_isUAlphabetic(code) || (U_GET_GC_MASK(code) & U_GC_N_MASK) != 0;
}

// A letter or digit of any script, or "_".
inline bool word(char32_t c) {
    return c == U'_' || alphanumeric(c);
}

// A lower-case letter: ASCII a to z or a lower-case letter of another script.
inline bool lower_letter(char32_t c) {
    return (c >= U'a' && c <= U'z') ||
           (c > 0x7F && u_isULowercase(static_cast<UChar32>(c)) && u_isUAlphabetic(static_cast<UChar32>(c)));
}

} // namespace wemb::text::chars
