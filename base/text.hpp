#pragma once

// Small text helpers: white space at the ends, ASCII case, and the quoted form of a text in debug
// output and error texts.

#include <string>
#include <string_view>

namespace wemb_base {

// Unicode White_Space (the property, not a locale's idea of it).
bool is_white_space(char32_t code);

// ' ', '\t', '\n', '\f' and '\r' (WHATWG's ASCII white space; '\v' is not one).
constexpr bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A character of an HTTP token (RFC 9110), such as a header name: ASCII letters, digits and
// "!#$%&'*+-.^_`|~".
constexpr bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// `text` without Unicode white space at either end; an invalid UTF-8 sequence is not white space.
std::string_view trim(std::string_view text);
// `text` without ASCII white space at either end.
std::string_view trim_ascii(std::string_view text);

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// Only A to Z and a to z change; every other byte stays.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Equal when ASCII letters are compared without case.
bool equal_ascii_nocase(std::string_view a, std::string_view b);
// Whether `needle` occurs in `text`, ASCII letters compared without case.
bool contains_ascii_nocase(std::string_view text, std::string_view needle);

// `text` in double quotes with backslash escapes for the quote, the backslash, \n, \r, \t, \0 and
// \u{..} for the other control characters; other bytes as they are.
std::string debug_quoted(std::string_view text);
void append_debug_quoted(std::string &out, std::string_view text);

} // namespace wemb_base
