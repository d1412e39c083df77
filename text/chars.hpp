// Character classes the link and mention scanners, the shown peer texts and the file name rules share.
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

// A control character: C0, DEL or C1.
inline bool control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// An invisible format character (general category Cf): the bidirectional controls, zero-width marks,
// the byte order mark, tags.
inline bool format(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR;
}

// What a file name the client makes or takes may not hold: controls and the bidirectional embeddings,
// overrides and isolates, which would show the name in another order than it is stored.
inline bool refused_in_file_name(char32_t c) {
    return control(c) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace wemb::text::chars
