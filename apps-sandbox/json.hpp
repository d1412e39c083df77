#pragma once

// Reading JSON that pages and services send: the text read within bounds, a member that may be
// missing, an integer that must fit.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace wemb::apps {

using Json = nlohmann::ordered_json;

// Levels of arrays and objects in a page's message, its envelope's own included: copying, comparing and
// writing a value recurse once a level.
inline constexpr int kPageLevels = 64;
// A service's answer carries a page's values inside a few levels of its own.
inline constexpr int kAnswerLevels = 128;

// The most keys of one object: the value of a text with more is none.
inline constexpr std::size_t kMostKeys = 65'536;

// The value of a JSON text; none when it is no JSON, nests deeper than `levels` or has an object of more
// than kMostKeys keys (found while reading, before anything of that depth or size is built). An object's
// keys are found by a hash keyed for the process, however many it has and whatever they are; a
// repeated key gives its last value in the place of its first. An escaped half of a surrogate pair that
// stands alone (a cut emoji) reads as U+FFFD instead of failing the whole text.
std::optional<Json> read_json(std::string_view text, int levels);

// The member of an object, or null when it is missing or `object` is no object.
inline const Json &member(const Json &object, std::string_view key) {
    static const Json kNull;
    if (!object.is_object())
        return kNull;
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// A JSON integer that fits a signed 64-bit number; none for fractions, texts and larger numbers.
inline std::optional<std::int64_t> signed_integer(const Json &value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <=
                       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(value.get<std::uint64_t>()))
                   : std::nullopt;
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

} // namespace wemb::apps
