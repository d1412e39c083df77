#pragma once

// Reading JSON that pages and services send: a member that may be missing, an integer that must fit.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace wemb::apps {

using Json = nlohmann::ordered_json;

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
