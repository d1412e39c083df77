#include <gtest/gtest.h>

#include "text/markdown.hpp"

namespace wemb::markdown {
namespace {

struct Entity {
    std::string type;
    std::int32_t offset = 0;
    std::int32_t length = 0;
    std::string url;
    bool operator==(const Entity &) const = default;
};

std::vector<Entity> entities_of(const Parsed &parsed) {
    std::vector<Entity> out;
    for (const auto &entity : parsed.entities) {
        EXPECT_FALSE(entity.has_language());
        EXPECT_EQ(entity.has_url(), entity.type() == "text_link");
        out.push_back({entity.type(), entity.offset(), entity.length(), entity.url()});
    }
    return out;
}

std::ostream &operator<<(std::ostream &out, const Entity &entity) {
    return out << entity.type << "(" << entity.offset << "," << entity.length << ")" << entity.url;
}

TEST(Markdown, MarksBecomeEntitiesOverThePlainText) {
    const struct {
        std::string input;
        std::string text;
        std::vector<Entity> entities;
    } cases[] = {
        {"**a**", "a", {{"bold", 0, 1, ""}}},
        {"** a**", "** a**", {}},
        {"**a **", "**a **", {}},
        {"__a__", "a", {{"italic", 0, 1, ""}}},
        {"*a* _b_ ****", "*a* _b_ ****", {}},
        {"*****", "*", {{"bold", 0, 1, ""}}},
        {"~~s~~ ||p||", "s p", {{"strikethrough", 0, 1, ""}, {"spoiler", 2, 1, ""}}},
        {"**a __b__ c**", "a b c", {{"italic", 2, 1, ""}, {"bold", 0, 5, ""}}},
        {"**a **b** c**", "a **b c**", {{"bold", 0, 5, ""}}},
        {"``", "``", {}},
        {"`**a**`", "**a**", {{"code", 0, 5, ""}}},
        {"```\nx\n```", "x", {{"pre", 0, 1, ""}}},
        {"```x```y`", "xy`", {{"pre", 0, 1, ""}}},
        {"``````", "``````", {}},
        // No code block; the backtick pair around the line feed is inline code.
        {"```\n```", "``\n``", {{"code", 2, 1, ""}}},
        {"```a", "```a", {}},
        {"[word](https://example.com)", "word", {{"text_link", 0, 4, "https://example.com"}}},
        {"[word](example.com)", "[word](example.com)", {}},
        {"[word](https://a b)", "[word](https://a b)", {}},
        {"[](https://a.b)", "[](https://a.b)", {}},
        {"[**b**](http://x.y)", "b", {{"bold", 0, 1, ""}, {"text_link", 0, 1, "http://x.y"}}},
        {"[a [b](https://x.y) c)", "a [b c)", {{"text_link", 0, 4, "https://x.y"}}},
        {"😀 **a** 𝄞`c`", "😀 a 𝄞c", {{"bold", 3, 1, ""}, {"code", 7, 1, ""}}},
        {"**Привет**, мир", "Привет, мир", {{"bold", 0, 6, ""}}},
        {"e\u0301**e\u0301**", "e\u0301e\u0301", {{"bold", 2, 2, ""}}},
        {"plain text", "plain text", {}},
        {"", "", {}},
    };
    for (const auto &c : cases) {
        const Parsed parsed = parse(c.input);
        EXPECT_EQ(parsed.text, c.text) << c.input;
        EXPECT_EQ(entities_of(parsed), c.entities) << c.input;
    }
}

TEST(Markdown, KeptStretchesMapTheInputOntoTheOutput) {
    EXPECT_TRUE(parse("").kept.empty());
    EXPECT_EQ(parse("plain").kept, (std::vector<Kept>{{0, 5, 0}}));
    EXPECT_EQ(parse("a**b**c").kept, (std::vector<Kept>{{0, 1, 0}, {3, 4, 1}, {6, 7, 2}}));
    // A mention picked at input bytes 9..14 of "**hi** @Иван" lands at 3..8 of "hi @Иван".
    const Parsed parsed = parse("**hi** @Ива");
    ASSERT_EQ(parsed.kept.size(), 2u);
    EXPECT_EQ(parsed.kept[1], (Kept{6, 14, 2}));
    EXPECT_EQ(parsed.text.substr(parsed.kept[1].output), " @Ива");
}

TEST(Markdown, LongAndDenseInputs) {
    std::string input;
    for (int i = 0; i < 2000; ++i) {
        input += "**b** __i__ `c` [l](https://x.y) ";
    }
    const Parsed parsed = parse(input);
    EXPECT_EQ(parsed.entities.size(), 8000u);
    EXPECT_EQ(parsed.units, parsed.text.size());
    const auto &last = parsed.entities.back();
    EXPECT_EQ(last.type(), "text_link");
    EXPECT_EQ(last.offset() + last.length() + 1, static_cast<std::int32_t>(parsed.text.size()));
}

} // namespace
} // namespace wemb::markdown
