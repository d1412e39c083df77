#include "proto/rules/text_entities.hpp"

#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace wemb_proto::rules::text {
namespace {

// One emoji outside the BMP (two units), a blank and two Latin letters.
const std::string kEmojiText = "\xF0\x9F\x98\x80 ab";

TEST(TextUnits, CountsUtf16AndCutsOnlyBetweenCodePoints) {
    EXPECT_EQ(wemb_base::utf8::utf16_length(kEmojiText), 5u);
    EXPECT_EQ(wemb_base::utf8::utf16_length("\xD0\x96"), 1u); // Cyrillic Zhe, two bytes
    EXPECT_EQ(cut_utf16(kEmojiText, 1), "");                  // would split the pair
    EXPECT_EQ(cut_utf16(kEmojiText, 2), "\xF0\x9F\x98\x80");
    EXPECT_EQ(cut_utf16("\xD0\x96\xD0\x96", 1), "\xD0\x96");
    EXPECT_EQ(cut_utf16("abc", 10), "abc");
}

TEST(TextUnits, ClampSpans) {
    struct Case {
        std::int64_t offset, length;
        std::optional<Span> expected;
    };
    const Case cases[] = {
        {3, 2, Span{3, 2}},   // the two letters
        {3, 100, Span{3, 2}}, // past the end: clamped
        {-2, 4, Span{0, 2}},  // before the start: clamped
        {1, 4, Span{2, 3}},   // starts inside the pair: moves past it
        {0, 1, std::nullopt}, // ends inside the pair: nothing left
        {5, 1, std::nullopt}, // outside the text
        {0, 0, std::nullopt}, {2147483647, 2147483647, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(clamp_span(kEmojiText, c.offset, c.length), c.expected) << c.offset << "+" << c.length;
    }
    const auto bytes = byte_range(kEmojiText, Span{3, 2});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(kEmojiText.substr(bytes->first, bytes->second - bytes->first), "ab");
    EXPECT_EQ(bytes->first, 5u); // UTF-8 bytes differ from the units
    EXPECT_FALSE(byte_range(kEmojiText, Span{1, 2}));
}

TEST(Links, OnlyHttpAndHttpsInAnyCase) {
    EXPECT_TRUE(is_openable_link("https://example.org/a"));
    EXPECT_TRUE(is_openable_link("HTTP://example.org"));
    EXPECT_TRUE(is_openable_link("HtTpS://example.org"));
    for (const char *bad : {"javascript:alert(1)", "file:///etc/passwd", "ftp://x.org", "example.org",
                            "https://", "http:/x", "", "data:text/html,x"}) {
        EXPECT_FALSE(is_openable_link(bad)) << bad;
    }
}

TEST(Entities, ReadableRunsDropWhatCannotBeDrawn) {
    google::protobuf::RepeatedPtrField<v1::TextEntity> runs;
    auto add = [&](std::string type, int offset, int length) {
        auto *run = runs.Add();
        run->set_type(std::move(type));
        run->set_offset(offset);
        run->set_length(length);
        return run;
    };
    add("bold", 3, 9);                                      // clamped to the letters
    add("underline", 1, 1);                                 // inside the pair: dropped
    add("mention", 0, 2);                                   // not a run kind
    add("text_link", 0, 2)->set_url("javascript:alert(1)"); // unsafe link: dropped
    add("text_link", 3, 2)->set_url("https://example.org");
    add("italic", 0, 2)->set_url("https://example.org"); // url cleared on other kinds
    add("pre", 0, 5)->set_language("cpp");
    const auto kept = readable_entities(kEmojiText, runs);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].type(), "bold");
    EXPECT_EQ(kept[0].length(), 2);
    EXPECT_EQ(kept[1].url(), "https://example.org");
    EXPECT_FALSE(kept[2].has_url());
    EXPECT_EQ(kept[3].language(), "cpp");
}

TEST(Entities, MentionsAreClampedAndNeedATarget) {
    google::protobuf::RepeatedPtrField<v1::Mention> mentions;
    auto *member = mentions.Add();
    member->set_user_id(7);
    member->set_offset(3);
    member->set_length(50);
    auto *nobody = mentions.Add();
    nobody->set_offset(0);
    nobody->set_length(2);
    auto *role = mentions.Add();
    role->set_role_id(0); // a role of id 0 is still a role
    role->set_offset(0);
    role->set_length(2);
    const auto kept = readable_mentions(kEmojiText, mentions);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].length(), 2);
    EXPECT_TRUE(kept[1].has_role_id());
}

TEST(Entities, OutgoingRunsAreChecked) {
    google::protobuf::RepeatedPtrField<v1::TextEntity> runs;
    auto *ok = runs.Add();
    ok->set_type("bold");
    ok->set_offset(3);
    ok->set_length(2);
    EXPECT_TRUE(check_outgoing_entities(kEmojiText, runs));
    ok->set_length(3);
    EXPECT_FALSE(check_outgoing_entities(kEmojiText, runs)); // past the end
    ok->set_length(2);
    runs.Add()->set_type("text_link"); // no url
    EXPECT_FALSE(check_outgoing_entities(kEmojiText, runs));
    runs.RemoveLast();
    for (int i = 1; i < 101; ++i) {
        *runs.Add() = *ok;
    }
    EXPECT_FALSE(check_outgoing_entities(kEmojiText, runs)); // 101 runs
}

TEST(Quotes, LimitAndPlace) {
    const std::string replied = std::string(1024, 'a') + "b";
    EXPECT_TRUE(quote_input(replied, std::string(1024, 'a'), 0));
    EXPECT_FALSE(quote_input(replied, replied, 0)); // 1025 units
    EXPECT_FALSE(quote_input(replied, "", std::nullopt));
    EXPECT_FALSE(quote_input(replied, "c", std::nullopt)); // not in the text
    EXPECT_TRUE(quote_input(replied, "ab", 1023));
    EXPECT_FALSE(quote_input(replied, "ab", 5)); // not at its offset
    const auto quote = quote_input(kEmojiText, "ab", 3);
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->offset(), 3);
}

} // namespace
} // namespace wemb_proto::rules::text
