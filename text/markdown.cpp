/*
 * Turns typed marks into plain text plus entities that say where a style applies. walk_at goes
 * through a range from left to right, asks construct_at what opens at the current position, hands
 * unmarked stretches to keep and calls itself for styled content. keep alone adds to the text, its
 * UTF-16 count and the list of kept stretches, so the three stay in step. Positions in the input
 * are bytes, while entity offsets and lengths come from the UTF-16 count.
 */
#include "text/markdown.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/text.hpp"
#include "base/utf8.hpp"

namespace wemb::markdown {

namespace {

using wemb_base::utf8::next;
using wemb_base::utf8::previous;

// Deeper nesting than this is kept as written; no message a person types comes near it.
constexpr int kMaxDepth = 64;

// Entity offsets and lengths are signed 32-bit numbers; values are cut to this limit before the
// cast.
constexpr std::size_t kMaxUnits = std::numeric_limits<std::int32_t>::max();

// Byte positions in the input: the content is [content_start, content_end), and `resume` is the
// first byte after the closing mark. `url` is a view into the input, which must outlive it.
struct Construct {
    std::string_view type;
    std::size_t content_start = 0;
    std::size_t content_end = 0;
    std::size_t resume = 0;
    std::string_view url;
};

// What the scanner finds at a position: a construct, nothing, or nothing with the other rules barred
// (three backticks that open no code block).
struct Found {
    std::optional<Construct> construct;
    bool barred = false;
};

bool white_at(std::string_view text, std::size_t at) {
    const auto code = next(text, at);
    return code.valid && wemb_base::is_white_space(code.value);
}

bool white_before(std::string_view text, std::size_t at) {
    const auto code = previous(text, at);
    return code.valid && wemb_base::is_white_space(code.value);
}

bool has_white(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto code = next(text, at);
        if (code.valid && wemb_base::is_white_space(code.value)) {
            return true;
        }
        at += code.size;
    }
    return false;
}

// The first occurrence of `what` at or after `from` that ends by `end`.
std::size_t find_within(std::string_view input, std::string_view what, std::size_t from, std::size_t end) {
    const std::size_t at = input.find(what, from);
    // The search itself runs on past `end`, so this test is what stops nested content from pairing
    // with a mark that belongs outside it.
    return at == std::string_view::npos || at + what.size() > end ? std::string_view::npos : at;
}

Found code_block(std::string_view input, std::size_t at, std::size_t end) {
    const std::size_t close = find_within(input, "```", at + 3, end);
    if (close == std::string_view::npos) {
        return {std::nullopt, true};
    }
    std::size_t content_start = at + 3;
    std::size_t content_end = close;
    // One line feed is dropped at each end, so marks on lines of their own add no blank lines: in
    // "```\nx\n```" the content shrinks from [3, 6) to [4, 5). A block holding a single line feed
    // shrinks to nothing and is refused.
    if (content_start < content_end && input[content_start] == '\n') {
        ++content_start;
    }
    if (content_end > content_start && input[content_end - 1] == '\n') {
        --content_end;
    }
    if (content_start >= content_end) {
        return {std::nullopt, true};
    }
    return {Construct{"pre", content_start, content_end, close + 3, {}}, false};
}

std::optional<Construct> inline_code(std::string_view input, std::size_t at, std::size_t end) {
    const std::size_t close = find_within(input, "`", at + 1, end);
    if (close == std::string_view::npos || close == at + 1) {
        return std::nullopt;
    }
    return Construct{"code", at + 1, close, close + 1, {}};
}

std::optional<Construct> paired(std::string_view input, std::size_t at, std::size_t end,
                                std::string_view mark, std::string_view type) {
    const std::size_t after = at + mark.size();
    if (input.substr(at, mark.size()) != mark || after >= end || white_at(input, after)) {
        return std::nullopt;
    }
    // Starting one character further on guarantees content between the marks, so "****" is not an
    // empty bold.
    std::size_t from = after + next(input, after).size;
    while (true) {
        const std::size_t close = find_within(input, mark, from, end);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        if (!white_before(input, close)) {
            return Construct{type, after, close, close + mark.size(), {}};
        }
        // A mark after white space cannot close, so the search goes on. In "**a **b**" the mark at
        // 4 follows a space and the one at 7 closes, giving the content "a **b".
        from = close + mark.size();
    }
}

std::optional<Construct> link(std::string_view input, std::size_t at, std::size_t end) {
    const std::size_t middle = find_within(input, "](", at + 1, end);
    if (middle == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t close = find_within(input, ")", middle + 2, end);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    // The address ends at the first ")" after "](". An empty label, white space in the address or
    // another scheme leaves the whole thing as typed text.
    const std::string_view url = input.substr(middle + 2, close - middle - 2);
    if ((!url.starts_with("https://") && !url.starts_with("http://")) || has_white(url) || middle == at + 1) {
        return std::nullopt;
    }
    return Construct{"text_link", at + 1, middle, close + 1, url};
}

Found construct_at(std::string_view input, std::size_t at, std::size_t end) {
    // Tested before the single backtick, and the result is returned even when empty, so three
    // backticks are not tried as inline code at this position.
    if (input.substr(at, 3) == "```" && at + 3 <= end) {
        return code_block(input, at, end);
    }
    if (input[at] == '`') {
        return {inline_code(input, at, end), false};
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kMarks = {{
        {"**", "bold"},
        {"__", "italic"},
        {"~~", "strikethrough"},
        {"||", "spoiler"},
    }};
    for (const auto &[mark, type] : kMarks) {
        if (auto found = paired(input, at, end, mark, type)) {
            return {found, false};
        }
    }
    if (input[at] == '[') {
        return {link(input, at, end), false};
    }
    return {};
}

void walk_at(std::string_view input, std::size_t start, std::size_t end, Parsed &parsed, int depth) {
    if (depth >= kMaxDepth) {
        // Stops the recursion: the remaining range goes out with its marks still in it.
        keep(input, start, end, parsed);
        return;
    }
    std::size_t at = start;
    std::size_t pending = start;
    while (at < end) {
        const Found found = construct_at(input, at, end);
        if (!found.construct) {
            // Moves by a whole character, and by at least one byte, so that the loop ends. The
            // skipped bytes stay pending and are copied later in one stretch.
            at = std::min(end, at + std::max<std::size_t>(1, next(input, at).size));
            continue;
        }
        const Construct &construct = *found.construct;
        keep(input, pending, at, parsed);
        // Read after the pending text is kept, so it is the entity's offset. For "a **b** c", "a "
        // brings the count to 2 and "b" to 3, giving offset 2 and length 1.
        const std::size_t before = parsed.units;
        if (construct.type == "code" || construct.type == "pre") {
            // Code is copied without being walked, so marks inside it stay visible.
            keep(input, construct.content_start, construct.content_end, parsed);
        } else {
            walk_at(input, construct.content_start, construct.content_end, parsed, depth + 1);
        }
        const std::size_t added = parsed.units - before;
        if (added > 0) {
            // Added after the content was walked, so inner entities come before the one around
            // them.
            auto &entity = parsed.entities.emplace_back();
            entity.set_type(std::string(construct.type));
            entity.set_offset(static_cast<std::int32_t>(std::min(before, kMaxUnits)));
            entity.set_length(static_cast<std::int32_t>(std::min(added, kMaxUnits)));
            if (construct.type == "text_link") {
                entity.set_url(std::string(construct.url));
            }
        }
        at = pending = construct.resume;
    }
    keep(input, pending, end, parsed);
}

} // namespace

void keep(std::string_view input, std::size_t start, std::size_t end, Parsed &parsed) {
    end = std::min(end, input.size());
    if (start >= end) {
        return;
    }
    const std::string_view piece = input.substr(start, end - start);
    // Recorded before the append, while the text's size is still the place where this piece will
    // begin.
    parsed.kept.push_back({start, end, parsed.text.size()});
    parsed.text.append(piece);
    parsed.units += wemb_base::utf8::utf16_length(piece);
}

// Appends to `parsed`, so offsets continue from the text it already holds.
void walk(std::string_view input, std::size_t start, std::size_t end, Parsed &parsed) {
    walk_at(input, start, std::min(end, input.size()), parsed, 0);
}

Parsed parse(std::string_view input) {
    Parsed parsed;
    walk(input, 0, input.size(), parsed);
    return parsed;
}

} // namespace wemb::markdown
