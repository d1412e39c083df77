#include "proto/rules/common.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace wemb_proto::rules {

namespace {

// Byte offsets of the first and one past the last code point that is not white space.
std::pair<std::size_t, std::size_t> blank_bounds(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = length;
    std::int32_t end = 0;
    std::int32_t at = 0;
    while (at < length) {
        const std::int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) {
            if (begin == length) {
                begin = start;
            }
            end = at;
        }
    }
    if (begin == length) {
        return {0, 0};
    }
    return {static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
}

bool contains_ci(std::string_view text, std::string_view lower_needle) {
    if (lower_needle.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i + lower_needle.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < lower_needle.size() && same; ++j) {
            char c = text[i + j];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            same = c == lower_needle[j];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string trim(std::string_view text) {
    const auto [begin, end] = blank_bounds(text);
    return std::string(text.substr(begin, end - begin));
}

bool is_blank(std::string_view text) {
    const auto [begin, end] = blank_bounds(text);
    return begin == end;
}

std::size_t code_points(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::size_t count = 0;
    for (std::int32_t at = 0; at < length; ++count) {
        U8_FWD_1(bytes, at, length);
    }
    return count;
}

std::string first_code_points(std::string_view text, std::size_t limit) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    for (std::size_t count = 0; count < limit && at < length; ++count) {
        U8_FWD_1(bytes, at, length);
    }
    return std::string(text.substr(0, static_cast<std::size_t>(at)));
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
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
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0x0f]);
    }
    return out;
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
           !contains_ci(text, "%2e");
}

bool is_safe_path_segment(std::string_view text) {
    return is_safe_path_text(text) && text.find('/') == std::string_view::npos && !contains_ci(text, "%2f");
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
