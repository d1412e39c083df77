// Reading ids out of the chat core's JSON records, where 64-bit numbers may come as JSON integers or
// as decimal strings.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "proto/rules/common.hpp"

namespace wemb::json {

// A JSON integer that fits in 64 signed bits, or a string of decimal digits with an optional leading
// "+" or "-" that fits; anything else (fractions, other strings, other types) is no number.
template <class Json> std::optional<std::int64_t> number(const Json &value) {
    if (value.is_number_unsigned()) {
        const auto unsigned_value = value.template get<std::uint64_t>();
        if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(unsigned_value);
    }
    if (value.is_number_integer()) {
        return value.template get<std::int64_t>();
    }
    if (value.is_string()) {
        return wemb_proto::rules::parse_decimal_id(value.template get_ref<const std::string &>());
    }
    return std::nullopt;
}

// A JSON integer from 0 to `largest`.
template <class Json>
std::optional<std::uint64_t> unsigned_at_most(const Json &value, std::uint64_t largest) {
    std::optional<std::uint64_t> read;
    if (value.is_number_unsigned()) {
        read = value.template get<std::uint64_t>();
    } else if (value.is_number_integer() && value.template get<std::int64_t>() >= 0) {
        read = static_cast<std::uint64_t>(value.template get<std::int64_t>());
    }
    if (read && *read > largest) {
        return std::nullopt;
    }
    return read;
}

} // namespace wemb::json
