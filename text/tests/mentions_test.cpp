#include <gtest/gtest.h>

#include "text/mentions.hpp"

namespace wemb::mentions {
namespace {

struct Record {
    std::int64_t user = 0;
    std::optional<std::int64_t> role;
    std::int32_t offset = 0;
    std::int32_t length = 0;
    bool operator==(const Record &) const = default;
};

std::vector<Record> found(std::string_view text, const std::vector<Pick> &picks) {
    std::vector<Record> out;
    for (const auto &mention : find(text, picks)) {
        out.push_back({mention.user_id(),
                       mention.has_role_id() ? std::optional(mention.role_id()) : std::nullopt,
                       mention.offset(), mention.length()});
    }
    return out;
}

TEST(Mentions, WholeWordsLongestFirstNeverOverlapping) {
    const struct {
        std::string text;
        std::vector<Pick> picks;
        std::vector<Record> records;
    } cases[] = {
        {"привет, @Ира!", {{"@Ира", 7}}, {{7, std::nullopt, 8, 4}}},
        {"@Ира и снова @Ира", {{"@Ира", 7}}, {{7, std::nullopt, 0, 4}, {7, std::nullopt, 13, 4}}},
        {"текст без имени", {{"@Ира", 7}}, {}},
        {"@Ирада @Ира_ @Ира2 @Ира", {{"@Ира", 7}}, {{7, std::nullopt, 19, 4}}},
        {"a@Ира", {{"@Ира", 7}}, {}},
        {"@Анна Петрова и @Анна",
         {{"@Анна", 1}, {"@Анна Петрова", 2}},
         {{2, std::nullopt, 0, 13}, {1, std::nullopt, 16, 5}}},
        {"@модераторы", {{"@модераторы", -42}}, {{0, 42, 0, 11}}},
        {"😀 @Ира", {{"@Ира", 7}}, {{7, std::nullopt, 3, 4}}},
        {"@Ира", {{"@Ира", 7}, {"@Ира", 8}}, {{7, std::nullopt, 0, 4}}},
        {"@Ира", {{"", 7}, {"@Ира", 0}}, {}},
        {"@Ира", {}, {}},
        {"Ира,Ира", {{"Ира", 3}}, {{3, std::nullopt, 0, 3}, {3, std::nullopt, 4, 3}}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(found(c.text, c.picks), c.records) << c.text;
    }
}

TEST(Mentions, AtMostTheFiftyLeftmost) {
    std::string text;
    for (int i = 0; i < 60; ++i) {
        text += "@Ира ";
    }
    const auto records = find(text, {{"@Ира", 7}});
    ASSERT_EQ(records.size(), kMaxMentions);
    EXPECT_EQ(records.front().offset(), 0);
    EXPECT_EQ(records.back().offset(), 49 * 5);
}

} // namespace
} // namespace wemb::mentions
