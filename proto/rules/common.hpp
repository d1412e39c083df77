// Small helpers that the rules of several record families share.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <google/protobuf/struct.pb.h>

namespace wemb_proto::rules {

// A rule that a value breaks; `text` is either the user-facing sentence or a short English reason.
struct RuleError {
    std::string text;
    bool operator==(const RuleError &) const = default;
};

// True when `text` holds nothing but Unicode white space.
bool is_blank(std::string_view text);

// Unicode lower case (full case mapping, root locale).
std::string unicode_lower(std::string_view text);

// A decimal signed 64-bit number with an optional leading "+" or "-": "+42" is 42. An empty text, a
// sign alone, any other character and a value outside the int64 range give nothing.
std::optional<std::int64_t> parse_decimal_id(std::string_view text);

// A number of a free-form payload: a JSON number is cut to its whole part and clamped to the int64
// range (NaN counts as missing); a text is read as a decimal id; anything else is missing.
std::optional<std::int64_t> payload_number(const google::protobuf::Value &value);

// A random version-4 UUID in its 36-character lower-case hyphenated form.
std::string new_uuid_v4();

// True for exactly that form (8-4-4-4-12 lower-case hex digits, version 4, RFC 4122 variant).
bool is_uuid_v4(std::string_view text);

// `now` plus `term` seconds, capped at the largest uint32 moment.
std::uint32_t moment_after(std::uint32_t now, std::uint64_t term);

// A path segment, or a path under a fixed prefix, that is safe to put into a URL path as it is: no
// "..", no "%2e" in any case, no backslash, "?", "#", "//" and no control characters. An empty text
// is not safe.
bool is_safe_path_text(std::string_view text);

// One path segment (a stored file name): a safe path text without "/" or "%2f".
bool is_safe_path_segment(std::string_view text);

// A server-given name that may stand in a URL path or a file name as it is: 1 to 128 characters, each
// an ASCII letter, digit, "_" or "-".
bool is_plain_name(std::string_view text);

// The serving side's memory of creation keys: what each person's non-empty `client_request_id` made,
// so that a repeat answers with the first result instead of making a second one. Keys are kept per
// person: someone else's request that happens to carry the same key is not a repeat.
class CreationKeys {
public:
    // What `person` made under `key`; nothing for an empty or unknown key.
    std::optional<std::int64_t> made(std::int64_t person, std::string_view key) const;
    // Remembers the first thing made under a non-empty key; an empty key is never remembered.
    void remember(std::int64_t person, std::string_view key, std::int64_t made);

private:
    std::map<std::pair<std::int64_t, std::string>, std::int64_t> made_;
};

} // namespace wemb_proto::rules
