// Formatted words: segments at every edge on a character boundary, their style from what covers them,
// the click targets (spoilers first, mentions that may be written to, links and concealed links), the
// emoji placeholders and the spoilers that hide them.
#include "shell/timeline/warning.hpp"
#include "shell/timeline/words.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::timeline {
namespace {

using format::Kind;

const WordsStyle kStyle{QColor("#111111"),
                        QColor("#222222"),
                        QColor("#333333"),
                        QColor("#0000ff"),
                        {QColor("#a00000"), QColor("#00a000"), QColor("#0000a0"), QColor("#a0a000"),
                         QColor("#00a0a0"), QColor("#a000a0"), QColor("#a0a0a0")}};

WordsPlan plan(std::string_view text, const format::Formatting &f, bool hide = true,
               std::optional<std::int64_t> me = 7, const std::vector<store::CommunityRole> *roles = nullptr) {
    return plan_words(text, f, hide, me, roles, kStyle);
}

// The run that starts at `start`.
const ui::TextRun *run_at(const WordsPlan &p, int start) {
    for (const auto &r : p.runs)
        if (r.start == start)
            return &r;
    return nullptr;
}

TEST(Words, PlainTextHasNoRunsAndNothingToClick) {
    const WordsPlan p = plan("просто текст", {});
    EXPECT_TRUE(p.plain);
    EXPECT_TRUE(p.runs.isEmpty());
    EXPECT_TRUE(p.clickable.empty());
    EXPECT_EQ(p.text, "просто текст");
}

TEST(Words, SegmentsCombineTheirRunsAndDropEdgesInsideACharacter) {
    // "жирный курсив": "ж" is two bytes; an underline starting at byte 1 starts only at the next edge.
    format::Formatting f;
    f.runs = {{0, 12, Kind::Bold}, {6, 25, Kind::Italic}, {1, 4, Kind::Underline}};
    const WordsPlan p = plan("жирный курсив", f);
    ASSERT_FALSE(p.plain);
    ASSERT_NE(run_at(p, 0), nullptr);
    EXPECT_EQ(run_at(p, 0)->length, 4) << "0..4: the underline's edge at 1 is dropped, 4 stays";
    EXPECT_FALSE(run_at(p, 0)->underline) << "the underline does not cover all of 0..4";
    const ui::TextRun *both = run_at(p, 6);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->weight, 600);
    EXPECT_TRUE(both->italic);
    EXPECT_EQ(run_at(p, 12)->weight, 400);
    EXPECT_TRUE(run_at(p, 12)->italic);
}

TEST(Words, CodeQuotesAndMentionsTakeTheirLook) {
    // "код цитата @Ира": code 0..6, blockquote 7..19, mention 20..27 (bold over the mention's first half).
    format::Formatting f;
    f.runs = {{0, 6, Kind::Code}, {7, 19, Kind::Blockquote}, {20, 23, Kind::Bold}};
    f.mentions = {{std::nullopt, 20, 27, 42}};
    const WordsPlan p = plan("код цитата @Ира", f);
    EXPECT_TRUE(run_at(p, 0)->code);
    EXPECT_EQ(run_at(p, 0)->color, kStyle.text);
    EXPECT_TRUE(run_at(p, 7)->italic);
    EXPECT_EQ(run_at(p, 7)->color, kStyle.muted);
    EXPECT_EQ(run_at(p, 20)->weight, 600) << "bold inside a mention stays bold";
    EXPECT_EQ(run_at(p, 23)->weight, 500);
    EXPECT_EQ(run_at(p, 23)->color, kStyle.link);
    EXPECT_TRUE(run_at(p, 23)->mention);
    EXPECT_EQ(target_at(p, 23), (Target{Target::Kind::Person, {}, {}, 42}));
}

TEST(Words, MentionsThatCannotBeWrittenToAreNotClickableEvenInsideALink) {
    std::vector<store::CommunityRole> roles(2);
    roles[0].id = 5;
    roles[0].color = 2;
    roles[1].id = 6;
    // "@я @роль @без @ноль": own mention, coloured role, colourless role, user id 0; a link over all.
    const std::string_view text = "@я @роль @без @ноль";
    format::Formatting f;
    f.mentions = {{std::nullopt, 0, 3, 7}, {5, 4, 13, 0}, {6, 14, 21, 0}, {std::nullopt, 22, 31, 0}};
    f.links = {{"https://example.org", std::nullopt, 0, text.size()}};
    const WordsPlan p = plan(text, f, true, 7, &roles);
    for (int start : {0, 4, 14, 22}) {
        EXPECT_FALSE(target_at(p, start)) << start;
        ASSERT_NE(run_at(p, start), nullptr) << start;
        EXPECT_EQ(run_at(p, start)->weight, 500);
        EXPECT_TRUE(run_at(p, start)->link.isEmpty());
    }
    EXPECT_EQ(run_at(p, 4)->color, kStyle.people[2]);
    EXPECT_EQ(run_at(p, 14)->color, kStyle.link) << "a role without a colour";
    EXPECT_EQ(run_at(plan(text, f, true, 7, nullptr), 4)->color, kStyle.link) << "no community open";
    // The blanks between them belong to the link alone.
    EXPECT_EQ(target_at(p, 3), (Target{Target::Kind::Link, "https://example.org", {}, 0}));
}

TEST(Words, SpoilersHideTheirTextAndEmojiUntilRevealed) {
    // "тайна 😀 и ссылка": spoiler over "тайна 😀", a link inside it.
    const std::string text = "тайна 😀 и ссылка";
    format::Formatting f;
    f.runs = {{0, 15, Kind::Spoiler}, {0, 15, Kind::Underline}};
    f.links = {{"https://example.org", std::string("тайна"), 0, 10}};
    const WordsPlan hidden = plan(text, f);
    ASSERT_FALSE(hidden.runs.isEmpty());
    EXPECT_TRUE(hidden.runs[0].spoiler);
    EXPECT_EQ(hidden.runs[0].color, kStyle.faint);
    EXPECT_TRUE(hidden.runs[0].underline) << "an underline run keeps its line";
    EXPECT_EQ(target_at(hidden, 0), (Target{Target::Kind::Spoiler, {}, {}, 0}));
    for (const auto &c : hidden.clickable)
        EXPECT_EQ(c.target.kind, Target::Kind::Spoiler) << c.start;
    // The emoji's picture stays covered while hidden (if the pack has it).
    EXPECT_TRUE(hidden.pictures.empty());

    f.runs.pop_back();
    const WordsPlan once_hidden = plan(text, f);
    EXPECT_FALSE(once_hidden.runs[0].underline) << "no link underline on a hidden spoiler";

    const WordsPlan shown = plan(text, f, false);
    EXPECT_FALSE(shown.runs[0].spoiler);
    EXPECT_TRUE(shown.runs[0].underline);
    EXPECT_EQ(target_at(shown, 0), (Target{Target::Kind::Concealed, "https://example.org", "тайна", 0}));
}

TEST(Words, EmojiPlaceholdersMoveTheRunsAfterThem) {
    // "👍🏽 жирно": the two-character emoji (8 bytes) becomes the 6-byte placeholder when the pack
    // has it.
    const std::string text = "👍🏽 жирно";
    format::Formatting f;
    f.runs = {{9, 19, Kind::Bold}, {4, 19, Kind::Italic}};
    const WordsPlan p = plan(text, f);
    if (p.pictures.empty())
        GTEST_SKIP() << "the emoji pack has no picture for this emoji";
    ASSERT_EQ(p.pictures.size(), 1u);
    EXPECT_EQ(p.pictures[0].offset, 0);
    ASSERT_NE(run_at(p, 7), nullptr) << "byte 9 of the source is byte 7 of the shown text";
    EXPECT_EQ(run_at(p, 7)->weight, 600);
    // A run that starts inside the emoji sequence starts at its placeholder.
    ASSERT_NE(run_at(p, 0), nullptr);
    EXPECT_TRUE(run_at(p, 0)->italic);
    EXPECT_EQ(run_at(p, 0)->length, 7);
}

TEST(Words, WhereLinksOrMentionsOverlapTheFirstListedWins) {
    // "one two three four": link A over "two three", link B (listed second) over "one two"; mentions
    // the same way round over "three four" and "four".
    const std::string_view text = "one two three four";
    format::Formatting f;
    f.links = {{"https://a.io", std::nullopt, 4, 13}, {"https://b.io", std::nullopt, 0, 7}};
    f.mentions = {{std::nullopt, 8, 18, 41}, {std::nullopt, 14, 18, 42}};
    f.runs = {{0, 18, Kind::Bold}, {4, 8, Kind::Italic}, {0, 4, Kind::Bold}};
    const WordsPlan p = plan(text, f);
    EXPECT_EQ(target_at(p, 0), (Target{Target::Kind::Link, "https://b.io", {}, 0}));
    EXPECT_EQ(target_at(p, 4), (Target{Target::Kind::Link, "https://a.io", {}, 0}));
    EXPECT_EQ(target_at(p, 8), (Target{Target::Kind::Person, {}, {}, 41}));
    EXPECT_EQ(target_at(p, 14), (Target{Target::Kind::Person, {}, {}, 41}));
    EXPECT_TRUE(run_at(p, 4)->italic);
    EXPECT_FALSE(run_at(p, 8)->italic) << "the italic run ended";
    for (const auto &r : p.runs)
        EXPECT_EQ(r.weight, 600) << r.start << ": one bold run ending leaves the other";
}

TEST(LinkWarning, TheAddressAndTheTextShowTheirDirectionControls) {
    // U+202E would show "https://example.com/\u202Emoc.elgoog" as an address that reads "google.com".
    const QString text = link_warning(QString::fromUtf8("банк\u2067"),
                                      QString::fromUtf8("https://example.com/\u202Emoc.elgoog"));
    EXPECT_EQ(text, QString::fromUtf8("Текст ссылки (банк<U+2067>) отличается от её назначения "
                                      "(https://example.com/<U+202E>moc.elgoog). Всё равно открыть?"));
}

} // namespace
} // namespace wemb::shell::timeline
