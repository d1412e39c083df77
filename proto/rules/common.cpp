#include "proto/rules/common.hpp"

#include "base/hex.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <span>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace wemb_proto::rules {

bool is_blank(std::string_view text) {
    return wemb_base::trim(text).empty();
}

std::string unicode_lower(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::optional<std::int64_t> parse_decimal_id(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt; // "+-5"
        }
    }
    if (text.empty() || text == "-") {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> payload_number(const google::protobuf::Value &value) {
    switch (value.kind_case()) {
    case google::protobuf::Value::kNumberValue: {
        const double number = value.number_value();
        if (std::isnan(number)) {
            return std::nullopt;
        }
        const double whole = std::trunc(number);
        // 2^63 is exactly representable; anything at or above it does not fit.
        constexpr double kTop = 9223372036854775808.0;
        if (whole >= kTop) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (whole <= -kTop) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return static_cast<std::int64_t>(whole);
    }
    case google::protobuf::Value::kStringValue:
        return parse_decimal_id(value.string_value());
    default:
        return std::nullopt;
    }
}

std::string new_uuid_v4() {
    // Not a secret, only a unique key: the system's entropy source is enough.
    std::random_device source;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = source();
        for (std::size_t j = 0; j < 4; ++j) {
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    const std::span<const std::uint8_t> all(bytes);
    return wemb_base::hex::encode(all.subspan(0, 4)) + "-" + wemb_base::hex::encode(all.subspan(4, 2)) + "-" +
           wemb_base::hex::encode(all.subspan(6, 2)) + "-" + wemb_base::hex::encode(all.subspan(8, 2)) + "-" +
           wemb_base::hex::encode(all.subspan(10, 6));
}

bool is_uuid_v4(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    const char variant = text[19];
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

std::uint32_t moment_after(std::uint32_t now, std::uint64_t term) {
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint32_t>::max();
    const std::uint64_t sum = static_cast<std::uint64_t>(now) + std::min(term, kLast);
    return static_cast<std::uint32_t>(std::min(sum, kLast));
}

bool is_safe_path_text(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\' || c == '?' || c == '#') {
            return false;
        }
    }
    return text.find("..") == std::string_view::npos && text.find("//") == std::string_view::npos &&
           !wemb_base::contains_ascii_nocase(text, "%2e");
}

bool is_safe_path_segment(std::string_view text) {
    return is_safe_path_text(text) && text.find('/') == std::string_view::npos &&
           !wemb_base::contains_ascii_nocase(text, "%2f");
}

bool is_plain_name(std::string_view text) {
    if (text.empty() || text.size() > 128) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

std::optional<std::int64_t> CreationKeys::made(std::int64_t person, std::string_view key) const {
    if (key.empty()) {
        return std::nullopt;
    }
    const auto found = made_.find({person, std::string(key)});
    if (found == made_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void CreationKeys::remember(std::int64_t person, std::string_view key, std::int64_t made) {
    if (!key.empty()) {
        made_.try_emplace({person, std::string(key)}, made);
    }
}

} // namespace wemb_proto::rules
