#include <gtest/gtest.h>

#include "text/format.hpp"

namespace wemb::format {
namespace {

using Json = nlohmann::json;

const Json kNone = nullptr;

Formatting entities(std::string_view text, const Json &list) {
    return parse(text, list, kNone, kNone);
}

std::vector<std::string> urls(const Formatting &formatting) {
    std::vector<std::string> out;
    for (const auto &link : formatting.links) {
        out.push_back(link.url);
    }
    return out;
}

TEST(Format, EntityRangesInUtf16UnitsBecomeByteRangesOnCharacterBoundaries) {
    const std::string text = "😀 word"; // the emoji is 2 units and 4 bytes
    const struct {
        Json entity;
        std::optional<format::Run> run;
    } cases[] = {
        {{{"type", "bold"}, {"offset", 3}, {"length", 4}}, format::Run{5, 9, Kind::Bold}},
        // Inside the surrogate pair: the start moves past the emoji.
        {{{"type", "italic"}, {"offset", 1}, {"length", 3}}, format::Run{4, 6, Kind::Italic}},
        {{{"type", "code"}, {"offset", 0}, {"length", 1}}, format::Run{0, 4, Kind::Code}},
        {{{"type", "pre"}, {"offset", 3}, {"length", 400}}, format::Run{5, 9, Kind::Code}},
        {{{"type", "spoiler"}, {"offset", 0}, {"length", 18446744073709551615ull}},
         format::Run{0, 9, Kind::Spoiler}},
        {{{"type", "underline"}, {"offset", 7}, {"length", 1}}, std::nullopt},
        {{{"type", "blockquote"}, {"offset", 2}, {"length", 0}}, std::nullopt},
        {{{"type", "strikethrough"}, {"offset", -1}, {"length", 2}}, std::nullopt},
        {{{"type", "bold"}, {"offset", 1.5}, {"length", 2}}, std::nullopt},
        {{{"type", "bold"}, {"offset", "1"}, {"length", 2}}, std::nullopt},
        {{{"type", "bold"}, {"length", 2}}, std::nullopt},
        {{{"type", "Bold"}, {"offset", 0}, {"length", 2}}, std::nullopt},
        {{{"type", 1}, {"offset", 0}, {"length", 2}}, std::nullopt},
        {{{"type", "mention"}, {"offset", 0}, {"length", 2}}, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto formatting = entities(text, Json::array({c.entity}));
        if (c.run) {
            ASSERT_EQ(formatting.runs.size(), 1u) << c.entity;
            EXPECT_EQ(formatting.runs[0], *c.run) << c.entity;
        } else {
            EXPECT_TRUE(formatting.runs.empty()) << c.entity;
        }
    }
    EXPECT_EQ(entities(text, Json::object()).runs.size(), 0u);
    EXPECT_EQ(entities(text, Json::array({1, "x", nullptr})).runs.size(), 0u);
}

TEST(Format, MentionsRoleMentionsFirstAndOnlyWhenTheyNameSomeone) {
    const std::string text = "@Ира @Олег @модераторы";
    const Json mentions = Json::array({
        {{"offset", 0}, {"length", 4}, {"user_id", "12"}},
        {{"offset", 5}, {"length", 5}, {"role_id", 0}, {"user_id", 7}},
        {{"offset", 5}, {"length", 5}},                      // names nobody
        {{"offset", 11}, {"length", 11}, {"role_id", "+3"}}, // a role through the mention list
        {{"offset", 0}, {"length", 0}, {"user_id", 5}},      // empty
        {{"offset", 0}, {"length", 4}, {"user_id", 1.5}},    // unreadable id
        {{"offset", 0}, {"length", 4}, {"user_id", "-4"}},   // a negative id still names someone
    });
    const Json roles = Json::array({
        {{"offset", 11}, {"length", 11}, {"role_id", 9}},
        {{"offset", 11}, {"length", 11}, {"role_id", -9}},
        {{"offset", 11}, {"length", 11}},
    });
    const std::vector<MentionSpan> expected = {
        {9, 18, 39, 0}, {std::nullopt, 0, 7, 12}, {std::nullopt, 8, 17, 7},
        {3, 18, 39, 0}, {std::nullopt, 0, 7, -4},
    };
    EXPECT_EQ(parse(text, kNone, mentions, roles).mentions, expected);
}

TEST(Format, TextLinksOpenOnlyHttpAndKeepAShownTextThatHidesTheAddress) {
    const std::string text = "WWW.Example.com/ и сюда и ftp";
    const Json list = Json::array({
        {{"type", "text_link"}, {"offset", 0}, {"length", 16}, {"url", "https://example.com"}},
        {{"type", "text_link"}, {"offset", 19}, {"length", 4}, {"url", "http://example.org/a"}},
        {{"type", "text_link"}, {"offset", 26}, {"length", 3}, {"url", "ftp://example.org"}},
        {{"type", "text_link"}, {"offset", 26}, {"length", 3}, {"url", "HTTPS://example.org"}},
        {{"type", "text_link"}, {"offset", 26}, {"length", 3}},
    });
    const auto formatting = entities(text, list);
    ASSERT_EQ(formatting.links.size(), 2u);
    EXPECT_EQ(formatting.links[0].url, "https://example.com");
    EXPECT_EQ(formatting.links[0].shown, std::nullopt);
    EXPECT_EQ(formatting.links[1].url, "http://example.org/a");
    EXPECT_EQ(formatting.links[1].shown, "сюда");
    EXPECT_TRUE(formatting.links[0].own_target && formatting.links[1].own_target);
    EXPECT_FALSE(entities("см. https://a.org", Json::array()).links.at(0).own_target) << "a found address";
    EXPECT_TRUE(formatting.runs.empty());

    EXPECT_FALSE(concealed("  HTTP://www.Пример.рф///  ", "https://пример.РФ"));
    EXPECT_TRUE(concealed("пример.рф/a", "https://пример.рф"));
}

TEST(Format, AddressesWithASchemeAndTheirLastMarks) {
    const struct {
        std::string text;
        std::vector<std::string> urls;
    } cases[] = {
        {"see https://example.com/a_(b).", {"https://example.com/a_(b)"}},
        {"(see https://example.com/x).", {"https://example.com/x"}},
        {"«https://example.com/путь»!", {"https://example.com/путь"}},
        {"<http://a.b/c>\"d\"", {"http://a.b/c"}},
        {"https://example.com/?q=1…", {"https://example.com/?q=1"}},
        {"xhttps://a.bc and http://d.ef?", {"https://a.bc", "http://d.ef"}},
        {"https:// http://localhost https://.", {}},
        {"http://a.b\u00A0http://c.d", {"http://a.b", "http://c.d"}},
        {"HTTPS://example.com", {}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> found;
        for (const auto &link : find_links(c.text)) {
            found.push_back(link.url);
            EXPECT_EQ(c.text.substr(link.start, link.end - link.start), link.url);
        }
        EXPECT_EQ(found, c.urls) << c.text;
    }
}

TEST(Format, BareDomains) {
    const struct {
        std::string text;
        std::vector<std::string> urls;
    } cases[] = {
        {"(example.com)", {"http://example.com"}},
        {"«пример.рф», 'a-b.io/x?y'", {"http://пример.рф", "http://a-b.io/x?y"}},
        {"example.com:8080/path and example.com:80a", {"http://example.com:8080/path"}},
        {"mail a@b.com or https://c.de", {}},
        {"example.COM x.a x.abcdefg a.b1 3.14 -a.com a-.com a..com .com", {}},
        {"sub.domain.travel!", {"http://sub.domain.travel"}},
        {"e.g. read.me", {"http://read.me"}},
        // Words part at any white space; a broken byte parts nothing and makes no domain.
        {"a.io\u00A0b.io\tc.io\u3000d.io\n\xff"
         "e.io f.io\xff",
         {"http://a.io", "http://b.io", "http://c.io", "http://d.io"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> found;
        for (const auto &link : find_domains(c.text)) {
            found.push_back(link.url);
            EXPECT_EQ("http://" + c.text.substr(link.start, link.end - link.start), link.url);
        }
        EXPECT_EQ(found, c.urls) << c.text;
    }
    EXPECT_EQ(without_last_mark("f(a)).", 0, 6), 4u);
    EXPECT_EQ(without_last_mark("?!.", 0, 3), 0u);
}

TEST(Format, FoundLinksGiveWayToEntityLinksAndMentionsButNotToRuns) {
    const std::string text = "https://a.bc exa.org site.com end.io";
    const Json list = Json::array({
        {{"type", "text_link"}, {"offset", 13}, {"length", 3}, {"url", "https://example.org"}},
        {{"type", "bold"}, {"offset", 30}, {"length", 6}},
    });
    const Json mentions = Json::array({{{"offset", 21}, {"length", 4}, {"user_id", 5}}});
    const nlohmann::ordered_json none = nullptr;
    const auto formatting = parse(text, list, mentions, Json(nullptr));
    EXPECT_EQ(urls(formatting),
              (std::vector<std::string>{"https://example.org", "https://a.bc", "http://end.io"}));
    // The same lists as ordered JSON read the same.
    const auto ordered = parse(text, nlohmann::ordered_json(list), nlohmann::ordered_json(mentions), none);
    EXPECT_EQ(ordered, formatting);
}

TEST(Format, EmptyTextHasNoFormattingWhateverTheListsHold) {
    const Json list = Json::array({{{"type", "bold"}, {"offset", 0}, {"length", 1}}});
    const Json mentions = Json::array({{{"offset", 0}, {"length", 1}, {"user_id", 5}}});
    EXPECT_EQ(parse("", list, mentions, mentions), Formatting{});
}

TEST(Format, OffsetsGivenInAnyOrderConvertAsEachOnItsOwn) {
    // Two-unit emoji, two-byte letters and ASCII; ranges that start inside a pair and run past the end.
    const std::string text = "a😀бв 😀😀 где ok";
    const std::pair<int, int> ranges[] = {{9, 4}, {0, 1}, {2, 30}, {1, 1}, {5, 3}, {3, 0}, {12, 2}, {6, 1}};
    Json list = Json::array();
    for (const auto &[offset, length] : ranges) {
        list.push_back({{"type", "bold"}, {"offset", offset}, {"length", length}});
    }
    std::vector<format::Run> one_by_one;
    for (const auto &item : list) {
        const auto alone = entities(text, Json::array({item}));
        one_by_one.insert(one_by_one.end(), alone.runs.begin(), alone.runs.end());
    }
    EXPECT_EQ(entities(text, list).runs, one_by_one);
}

TEST(Format, ListsAndAddressesBeyondTheBoundStayPlainText) {
    // The parser's bound on each kind of span.
    constexpr std::size_t kMaxSpans = 1000;
    std::string text;
    for (std::size_t i = 0; i < kMaxSpans + 500; ++i) {
        text += "a.io ";
    }
    Json runs = Json::array();
    Json mentions = Json::array();
    Json roles = Json::array();
    for (std::size_t i = 0; i < kMaxSpans + 500; ++i) {
        // In no order: the list's order decides what is kept.
        const std::size_t at = (kMaxSpans + 499 - i) * 5;
        runs.push_back({{"type", "bold"}, {"offset", at}, {"length", 4}});
        mentions.push_back({{"user_id", 5}, {"offset", at}, {"length", 1}});
        if (i < 700) {
            roles.push_back({{"role_id", 3}, {"offset", at + 2}, {"length", 1}});
        }
    }
    const auto formatting = parse(text, runs, mentions, roles);
    ASSERT_EQ(formatting.runs.size(), kMaxSpans);
    EXPECT_EQ(formatting.runs.front().start, (kMaxSpans + 499) * 5);
    EXPECT_EQ(formatting.runs.back().start, 500u * 5);
    ASSERT_EQ(formatting.mentions.size(), kMaxSpans);
    EXPECT_TRUE(formatting.mentions[699].role_id);
    EXPECT_EQ(formatting.mentions[700].user_id, 5);
    EXPECT_EQ(parse(text, kNone, kNone, kNone).links.size(), kMaxSpans) << "found domains";

    // Marked links and found addresses share the bound.
    Json links = Json::array();
    for (int i = 0; i < 600; ++i) {
        links.push_back({{"type", "text_link"}, {"offset", i * 5}, {"length", 4}, {"url", "https://b.io"}});
    }
    const auto both = parse(text + "https://x.io", links, kNone, kNone);
    ASSERT_EQ(both.links.size(), kMaxSpans);
    EXPECT_TRUE(both.links[599].own_target);
    EXPECT_EQ(both.links[600].url, "https://x.io") << "found addresses take the room left";
}

TEST(Format, AConcealedLinksShownTextIsCutOnACharacter) {
    std::string text;
    for (int i = 0; i < 1000; ++i) {
        text += "я";
    }
    const Json list =
        Json::array({{{"type", "text_link"}, {"offset", 0}, {"length", 1000}, {"url", "https://a.io"}}});
    const auto formatting = entities(text, list);
    ASSERT_EQ(formatting.links.size(), 1u);
    ASSERT_TRUE(formatting.links[0].shown);
    EXPECT_EQ(*formatting.links[0].shown, text.substr(0, 1024) + "\u2026");
}

} // namespace
} // namespace wemb::format
