// Reading and building the runs, mentions and quotes that lie over a text. Positions count UTF-16
// code units; every function here works on the UTF-8 text that the records carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::text {

constexpr std::size_t kMaxEntities = 100;
constexpr std::size_t kMaxQuoteUnits = 1024;

// The first `limit` UTF-16 code units of `text`, cut before a code point that would not fit whole.
std::string cut_utf16(std::string_view text, std::size_t limit);

struct Span {
    std::int32_t offset = 0;
    std::int32_t length = 0;
    bool operator==(const Span &) const = default;
};

// The part of [offset, offset + length) that lies inside `text`, shrunk to whole code points (a start
// inside a surrogate pair moves past it, an end inside one moves before it); nothing when no unit
// remains.
std::optional<Span> clamp_span(std::string_view text, std::int64_t offset, std::int64_t length);

// The byte range [first, second) of `text` that a span which fits whole code points covers.
std::optional<std::pair<std::size_t, std::size_t>> byte_range(std::string_view text, Span span);

// One of the nine run kinds.
bool is_entity_type(std::string_view type);

// A link that the client may open: an absolute http or https address (scheme in any case) with a host.
bool is_openable_link(std::string_view url);

// The runs of `text` as the client draws them: unknown kinds dropped, spans clamped as `clamp_span`
// says (runs with nothing left dropped), a "text_link" without an openable `url` dropped, and `url`
// and `language` cleared on the kinds that do not take them.
std::vector<v1::TextEntity> readable_entities(std::string_view text,
                                              const google::protobuf::RepeatedPtrField<v1::TextEntity> &runs);

// Mentions and role mentions clamped in the same way; a mention that names neither a member nor a
// role is dropped.
std::vector<v1::Mention> readable_mentions(std::string_view text,
                                           const google::protobuf::RepeatedPtrField<v1::Mention> &mentions);
std::vector<v1::RoleMention>
readable_role_mentions(std::string_view text,
                       const google::protobuf::RepeatedPtrField<v1::RoleMention> &mentions);

// A quote of a replied message: the words must be found in `replied_text` (at `offset` when given,
// which must start a code point) and take 1 to 1024 UTF-16 units.
std::expected<v1::QuoteInput, RuleError> quote_input(std::string_view replied_text, std::string_view words,
                                                     std::optional<std::int32_t> offset);

// The runs of a text that the user composed, checked before they are sent: at most 100, each of a
// known kind, inside `text` on whole code points, with an openable `url` exactly on "text_link".
std::expected<void, RuleError>
check_outgoing_entities(std::string_view text,
                        const google::protobuf::RepeatedPtrField<v1::TextEntity> &runs);

} // namespace wemb_proto::rules::text
