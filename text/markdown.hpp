// The composer's formatting marks turned into plain text and text entities before a message is sent:
// "**bold**", "__italic__", "~~strikethrough~~", "||spoiler||", `code`, ```code blocks``` and
// [text](https://address) links. Marks nest; inside code nothing is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.hpp"

namespace wemb::markdown {

// Where a stretch of the input landed in the output, so that positions taken on the input (picked
// mentions) can be moved onto the result.
struct Kept {
    std::size_t start = 0;  // in the input
    std::size_t end = 0;    // in the input
    std::size_t output = 0; // in `text`
    bool operator==(const Kept &) const = default;
};

struct Parsed {
    std::string text;
    // Offsets and lengths in UTF-16 units of `text`; an outer construct follows those nested in it.
    std::vector<wemb_proto::v1::TextEntity> entities;
    // In output order, never overlapping.
    std::vector<Kept> kept;
    // UTF-16 units of `text` so far.
    std::size_t units = 0;
};

// Scans input[start, end) and appends its plain text, entities and stretches to `parsed`.
void walk(std::string_view input, std::size_t start, std::size_t end, Parsed &parsed);

// Copies input[start, end) to the output as it is, recording the stretch; nothing for an empty range.
void keep(std::string_view input, std::size_t start, std::size_t end, Parsed &parsed);

// The whole conversion of one text.
Parsed parse(std::string_view input);

} // namespace wemb::markdown
