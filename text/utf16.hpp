// Offsets in UTF-16 code units, as the server counts them, and byte offsets of the UTF-8 text that the
// client keeps. An invalid UTF-8 sequence counts as one unit, as its replacement character would (the
// length of a whole text is wemb_base::utf8::utf16_length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace wemb::text::utf16 {

// The byte offset at which `units` UTF-16 units have been passed: an offset inside a character (the
// second unit of a surrogate pair) moves to that character's end, one past the text gives its end.
std::size_t to_byte(std::string_view text, std::size_t units);

// to_byte of each of `units`, given in any order, in one pass over the text; the results in their order.
std::vector<std::size_t> to_bytes(std::string_view text, std::span<const std::uint64_t> units);

// The UTF-16 units before byte `byte` (a character boundary; a larger one counts the whole text).
std::size_t from_byte(std::string_view text, std::size_t byte);

} // namespace wemb::text::utf16
