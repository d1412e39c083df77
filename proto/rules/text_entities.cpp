/*
 * Maps positions counted in UTF-16 units onto a UTF-8 text and uses that map to clamp or check
 * what lies over it. A function that needs positions first builds one boundary table for its text,
 * then finds each position there by binary search, so a long list of runs still decodes the text
 * once. Clamping is the shared core: the reading functions keep the shrunk span, while the strict
 * ones accept a span only if clamping leaves it unchanged. A quote given with an offset goes
 * through the strict byte lookup, and one without an offset is a plain substring search.
 */
#include "proto/rules/text_entities.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <array>

#include <boost/url/parse.hpp>
#include <unicode/utf8.h>

namespace wemb_proto::rules::text {

namespace {

// Where each code point starts, in bytes and in UTF-16 units, with the end of the text last.
struct Boundary {
    std::size_t byte = 0;
    std::int64_t unit = 0;
};

// The table is never empty: an empty text still gets its end entry, so front() and back() are
// valid for callers. Both fields rise together, which the binary searches rely on. For "a"
// followed by an emoji of four bytes the entries are (0,0), (1,1) and (5,3).
std::vector<Boundary> boundaries(std::string_view text) {
    std::vector<Boundary> out;
    out.reserve(text.size() + 1);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    std::int64_t unit = 0;
    while (at < length) {
        out.push_back({static_cast<std::size_t>(at), unit});
        UChar32 c = 0;
        // U8_NEXT moves `at` past at least one byte and gives a negative `c` for an ill-formed
        // sequence, so the loop ends on broken input too, and such a sequence counts as one unit.
        U8_NEXT(bytes, at, length, c);
        unit += (c > 0xFFFF) ? 2 : 1;
    }
    out.push_back({text.size(), unit});
    return out;
}

// The first boundary at or after `unit`, and the last one at or before it.
const Boundary &boundary_at_or_after(const std::vector<Boundary> &all, std::int64_t unit) {
    auto it = std::lower_bound(all.begin(), all.end(), unit,
                               [](const Boundary &b, std::int64_t u) { return b.unit < u; });
    return it == all.end() ? all.back() : *it;
}

// With boundaries at units 0, 1 and 3, unit 2 lies inside a surrogate pair: this returns the entry
// at 1, its counterpart the one at 3.
const Boundary &boundary_at_or_before(const std::vector<Boundary> &all, std::int64_t unit) {
    auto it = std::upper_bound(all.begin(), all.end(), unit,
                               [](std::int64_t u, const Boundary &b) { return u < b.unit; });
    return it == all.begin() ? all.front() : *(it - 1);
}

// The end is taken from the raw offset, so a part before the text is cut off and not shifted:
// offset -2 with length 3 leaves {0, 1}. With boundaries 0, 1, 3, 4, offset 2 and length 2 give
// {3, 1}, while offset 1 and length 1 cover half a pair and give nothing.
std::optional<Span> clamp_on(const std::vector<Boundary> &all, std::int64_t offset, std::int64_t length) {
    if (length <= 0) {
        return std::nullopt;
    }
    const std::int64_t total = all.back().unit;
    const std::int64_t begin = std::clamp<std::int64_t>(offset, 0, total);
    // Saturating: offset + length may not fit when both come from the wire as int32 widened.
    const std::int64_t end = std::clamp<std::int64_t>(offset + length, 0, total);
    const std::int64_t first = boundary_at_or_after(all, begin).unit;
    const std::int64_t last = boundary_at_or_before(all, end).unit;
    // A span wholly outside the text ends here, since both its ends clamp to the same edge.
    if (last <= first) {
        return std::nullopt;
    }
    return Span{static_cast<std::int32_t>(first), static_cast<std::int32_t>(last - first)};
}

bool takes_url(std::string_view type) {
    return type == "text_link";
}
bool takes_language(std::string_view type) {
    return type == "pre";
}

} // namespace

std::string cut_utf16(std::string_view text, std::size_t limit) {
    const auto all = boundaries(text);
    const auto &at = boundary_at_or_before(all, static_cast<std::int64_t>(limit));
    return std::string(text.substr(0, at.byte));
}

std::optional<Span> clamp_span(std::string_view text, std::int64_t offset, std::int64_t length) {
    return clamp_on(boundaries(text), offset, length);
}

std::optional<std::pair<std::size_t, std::size_t>> byte_range(std::string_view text, Span span) {
    const auto all = boundaries(text);
    const auto clamped = clamp_on(all, span.offset, span.length);
    // Comparing with the clamped span turns clamping into a check: a span that is empty, sticks
    // out or splits a pair is refused. After it both ends are known boundaries, so the lookups
    // below are exact.
    if (!clamped || *clamped != span) {
        return std::nullopt;
    }
    return std::pair{boundary_at_or_after(all, span.offset).byte,
                     boundary_at_or_after(all, static_cast<std::int64_t>(span.offset) + span.length).byte};
}

bool is_entity_type(std::string_view type) {
    // Matching is exact, case included. A kind absent from this list is dropped on reading and
    // refused on sending.
    static constexpr std::array<std::string_view, 9> kTypes = {
        "bold", "italic", "underline", "strikethrough", "spoiler", "code", "pre", "text_link", "blockquote"};
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

bool is_openable_link(std::string_view url) {
    const auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed) {
        return false;
    }
    const auto scheme = parsed->scheme_id();
    return (scheme == boost::urls::scheme::http || scheme == boost::urls::scheme::https) &&
           parsed->has_authority() && !parsed->encoded_host().empty();
}

std::vector<v1::TextEntity>
readable_entities(std::string_view text, const google::protobuf::RepeatedPtrField<v1::TextEntity> &runs) {
    const auto all = boundaries(text);
    std::vector<v1::TextEntity> out;
    for (const auto &run : runs) {
        if (!is_entity_type(run.type())) {
            continue;
        }
        const auto span = clamp_on(all, run.offset(), run.length());
        if (!span) {
            continue;
        }
        if (takes_url(run.type()) && (!run.has_url() || !is_openable_link(run.url()))) {
            continue;
        }
        // The copy carries over the fields not touched below and leaves the input as it was.
        v1::TextEntity kept = run;
        kept.set_offset(span->offset);
        kept.set_length(span->length);
        if (!takes_url(run.type())) {
            kept.clear_url();
        }
        if (!takes_language(run.type())) {
            kept.clear_language();
        }
        out.push_back(std::move(kept));
    }
    return out;
}

std::vector<v1::Mention> readable_mentions(std::string_view text,
                                           const google::protobuf::RepeatedPtrField<v1::Mention> &mentions) {
    const auto all = boundaries(text);
    std::vector<v1::Mention> out;
    for (const auto &mention : mentions) {
        // A zero user id means no member, while a role counts by presence, whatever its value.
        if (mention.user_id() == 0 && !mention.has_role_id()) {
            continue;
        }
        const auto span = clamp_on(all, mention.offset(), mention.length());
        if (!span) {
            continue;
        }
        v1::Mention kept = mention;
        kept.set_offset(span->offset);
        kept.set_length(span->length);
        out.push_back(std::move(kept));
    }
    return out;
}

std::vector<v1::RoleMention>
readable_role_mentions(std::string_view text,
                       const google::protobuf::RepeatedPtrField<v1::RoleMention> &mentions) {
    const auto all = boundaries(text);
    std::vector<v1::RoleMention> out;
    for (const auto &mention : mentions) {
        const auto span = clamp_on(all, mention.offset(), mention.length());
        if (!span) {
            continue;
        }
        v1::RoleMention kept = mention;
        kept.set_offset(span->offset);
        kept.set_length(span->length);
        out.push_back(std::move(kept));
    }
    return out;
}

std::expected<v1::QuoteInput, RuleError> quote_input(std::string_view replied_text, std::string_view words,
                                                     std::optional<std::int32_t> offset) {
    const std::size_t units = wemb_base::utf8::utf16_length(words);
    if (units == 0) {
        return std::unexpected(RuleError{"quote is empty"});
    }
    // This bound also keeps the narrowing of `units` to int32 below within range.
    if (units > kMaxQuoteUnits) {
        return std::unexpected(RuleError{"quote is longer than 1024 UTF-16 units"});
    }
    if (offset) {
        const auto range = byte_range(replied_text, Span{*offset, static_cast<std::int32_t>(units)});
        // The range spans as many UTF-16 units as `words` has, so comparing bytes settles whether
        // the same text stands there.
        if (!range || replied_text.substr(range->first, range->second - range->first) != words) {
            return std::unexpected(RuleError{"quote does not stand at its offset in the replied text"});
        }
    } else if (replied_text.find(words) == std::string_view::npos) {
        return std::unexpected(RuleError{"quote is not in the replied text"});
    }
    v1::QuoteInput quote;
    quote.set_text(std::string(words));
    // Without an offset the quote goes out without one; the place where the search found the words
    // is not filled in.
    if (offset) {
        quote.set_offset(*offset);
    }
    return quote;
}

std::expected<void, RuleError>
check_outgoing_entities(std::string_view text,
                        const google::protobuf::RepeatedPtrField<v1::TextEntity> &runs) {
    if (static_cast<std::size_t>(runs.size()) > kMaxEntities) {
        return std::unexpected(RuleError{"more than 100 formatting runs"});
    }
    const auto all = boundaries(text);
    for (const auto &run : runs) {
        if (!is_entity_type(run.type())) {
            return std::unexpected(RuleError{"unknown formatting kind: " + run.type()});
        }
        const auto span = clamp_on(all, run.offset(), run.length());
        // Where reading would shrink a run, sending refuses it, a run of zero length included.
        if (!span || span->offset != run.offset() || span->length != run.length()) {
            return std::unexpected(RuleError{"formatting run outside the text or inside a character"});
        }
        // The first test works both ways: a "text_link" must have a url, and any other kind must
        // not, not even an empty one.
        if (takes_url(run.type()) != run.has_url() || (run.has_url() && !is_openable_link(run.url()))) {
            return std::unexpected(RuleError{"text link without an http or https address"});
        }
        if (run.has_language() && !takes_language(run.type())) {
            return std::unexpected(RuleError{"language on a run that is not a code block"});
        }
    }
    return {};
}

} // namespace wemb_proto::rules::text
