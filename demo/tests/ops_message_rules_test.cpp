// The small rules the message handlers share.
#include "demo/operations/message_family.hpp"

#include <gtest/gtest.h>

namespace wemb_demo::operations::messages {
namespace {

TEST(DemoMessageRules, CursorsParseAsSignedDecimalsOrNotAtAll) {
    // Both 64-bit limits parse, while 9223372036854775808, one above INT64_MAX, gives nullopt
    // instead of a wrapped or clamped value. One leading sign is accepted; a second sign, a
    // leading space or a trailing letter rejects the whole text, so no prefix such as the 5 of
    // "5a" is used.
    const std::vector<std::pair<std::string, std::optional<Id>>> cases = {
        {"12", 12},
        {"+12", 12},
        {"-12", -12},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {" 5", std::nullopt},
        {"5a", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(parse_cursor(text), expected) << '"' << text << '"';
}

} // namespace
} // namespace wemb_demo::operations::messages
