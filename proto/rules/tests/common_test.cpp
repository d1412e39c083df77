/*
 * Pins the shared helpers for numbers, keys, text, moments and paths at the edges of their ranges.
 * Each test hands literal input to free functions and compares the answer, so no state passes from
 * one test to another. Looped checks stream the input into the failure message, which shows the
 * entry that broke.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "proto/rules/common.hpp"

namespace wemb_proto::rules {
namespace {

// The whole text has to be one decimal with at most one sign. Both int64 limits parse, while
// 12345678901234567890 lies above the upper limit and gives nullopt, not a clamped value.
TEST(DecimalId, ReadsSignedDecimalsAndRefusesTheRest) {
    const struct {
        std::string_view text;
        std::optional<std::int64_t> id;
    } cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-7", -7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"4x", std::nullopt},
        {"+-5", std::nullopt},
        {" 5", std::nullopt},
        {"12345678901234567890", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse_decimal_id(c.text), c.id) << c.text;
    }
}

TEST(PayloadNumber, TruncatesClampsAndTreatsNanAsMissing) {
    auto number = [](double v) {
        google::protobuf::Value value;
        value.set_number_value(v);
        return payload_number(value);
    };
    EXPECT_EQ(number(12.9), 12);
    EXPECT_EQ(number(-12.9), -12);
    // A double beyond the int64 range goes to the nearer limit, because a plain cast of it is
    // undefined behaviour in C++. NaN has no nearer limit and so counts as missing.
    EXPECT_EQ(number(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(number(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(number(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(number(std::nan("")), std::nullopt);
    google::protobuf::Value text;
    text.set_string_value("-15");
    EXPECT_EQ(payload_number(text), -15);
    google::protobuf::Value flag;
    flag.set_bool_value(true);
    EXPECT_EQ(payload_number(flag), std::nullopt);
}

TEST(Uuid, NewKeysHaveTheVersionFourFormAndDiffer) {
    const auto a = new_uuid_v4();
    const auto b = new_uuid_v4();
    EXPECT_TRUE(is_uuid_v4(a)) << a;
    EXPECT_NE(a, b);
    EXPECT_FALSE(is_uuid_v4("6F9619FF-8B86-4011-B42D-00C04FC964FF")); // upper case
    EXPECT_FALSE(is_uuid_v4("6f9619ff-8b86-1011-b42d-00c04fc964ff")); // version 1
    EXPECT_FALSE(is_uuid_v4("6f9619ff8b864011b42d00c04fc964ff"));
}

TEST(Text, BlankIsUnicodeWhiteSpaceAndLowerCaseIsUnicode) {
    EXPECT_TRUE(is_blank(" \u3000 "));
    EXPECT_FALSE(is_blank(" x "));
    EXPECT_EQ(unicode_lower("ЁЖ Ab"), "ёж ab");
}

TEST(Moment, AddsAndCapsAtTheLastUint32Second) {
    EXPECT_EQ(moment_after(1000, 60), 1060u);
    // 4294967000 + 86400 = 4295053400 exceeds the uint32 maximum of 4294967295. Wrapping would
    // give 86104, a moment far in the past.
    EXPECT_EQ(moment_after(4294967000u, 86400), 4294967295u);
}

TEST(PathText, RefusesEverythingThatCouldLeaveItsPlace) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length of "/a\0b"; a view built from the bare literal would end
    // at the NUL and test "/a".
    for (const std::string_view bad : {""sv, "/a/../b"sv, "/a/%2e%2e/b"sv, "/a/%2E/b"sv, "/a\\b"sv, "/a?b"sv,
                                       "/a#b"sv, "/a//b"sv, "/a\nb"sv, "/a\0b"sv, "/a\x7f"sv}) {
        EXPECT_FALSE(is_safe_path_text(bad)) << bad;
    }
    EXPECT_TRUE(is_safe_path_text("/stickers/upload/abc"));
    EXPECT_TRUE(is_safe_path_segment("3f2a.b"));
    EXPECT_FALSE(is_safe_path_segment("a/b"));
    EXPECT_FALSE(is_safe_path_segment("a%2Fb"));
}

} // namespace
} // namespace wemb_proto::rules
