#pragma once

// UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing above U+10FFFF. An invalid
// sequence is its maximal subpart (the longest start of a well-formed sequence, or one byte), the unit
// that decoding steps over and replacement turns into one U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace wemb_base::utf8 {

inline constexpr char32_t kReplacement = U'\uFFFD';

// Whether `text` is well-formed UTF-8.
bool valid(std::string_view text);

// Whether byte `at` of `text` is its end or a byte that is not a continuation byte, so that cutting
// there splits no sequence; an offset past the end is not.
constexpr bool on_boundary(std::string_view text, std::size_t at) {
    return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

// One step of decoding.
struct CodePoint {
    char32_t value = kReplacement; // kReplacement for an invalid sequence
    std::size_t size = 0;          // bytes taken: 1 to 4, 0 only at the end of the text
    bool valid = false;
};

// The code point that starts at byte `at` of `text`; at the end of the text, size 0.
CodePoint next(std::string_view text, std::size_t at = 0);

// The code point that ends at byte `end` of `text` (reading backwards); at its start, size 0.
CodePoint previous(std::string_view text, std::size_t end);

// `text` with each invalid sequence replaced by U+FFFD; valid text comes back unchanged.
std::string replace_invalid(std::string_view text);

// Appends the UTF-8 form of `code` (a Unicode scalar value; anything else appends U+FFFD).
void append(std::string &out, char32_t code);

// The number of code points of `text`; each invalid sequence counts as one.
std::size_t length(std::string_view text);

// The first `count` code points of `text` (all of it when it has fewer).
std::string_view first(std::string_view text, std::size_t count);

// The number of UTF-16 code units of `text`; each invalid sequence counts as one (as U+FFFD).
std::size_t utf16_length(std::string_view text);

} // namespace wemb_base::utf8
