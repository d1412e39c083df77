#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

#include "ui/emoji.hpp"

namespace wemb::emoji {
namespace {

// A pack of (key, picture bytes) entries, laid out as the shipped one is.
std::string make_pack(const std::vector<std::pair<std::string, std::string>> &entries,
                      std::uint32_t count = ~0u) {
    auto u32 = [](std::string &out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    std::string out = "WMO1";
    u32(out, count == ~0u ? std::uint32_t(entries.size()) : count);
    std::string data;
    for (const auto &[key, picture] : entries) {
        out += char(key.size() & 0xFF);
        out += char(key.size() >> 8);
        out += key;
        u32(out, std::uint32_t(data.size()));
        u32(out, std::uint32_t(picture.size()));
        data += picture;
    }
    return out + data;
}

std::string png(QColor colour) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST(EmojiPack, ReadsAGoodPackAndRefusesADamagedOneWhole) {
    const std::string smile = png(Qt::yellow);
    const std::string good = make_pack({{"\xF0\x9F\x98\x80", smile}, {"\xE2\x9D\xA4", png(Qt::red)}});
    auto index = read_index(good);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->size(), 2u);
    EXPECT_EQ(index->at("\xF0\x9F\x98\x80"), smile);

    // The same key twice keeps the later picture.
    // The index points into the block, which must outlive it.
    const std::string twice_block = make_pack({{"a", "first"}, {"a", "second"}});
    auto twice = read_index(twice_block);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->at("a"), "second");

    std::string bad_magic = good;
    bad_magic[3] = '2';
    std::string out_of_range = make_pack({{"a", "xy"}});
    out_of_range.pop_back(); // the picture's last byte is gone
    struct Case {
        const char *what;
        std::string block;
        PackError error;
    };
    const Case cases[] = {
        {"empty", "", PackError::Short},
        {"header only in part", "WMO1\x01", PackError::Short},
        {"wrong magic", bad_magic, PackError::Magic},
        {"a count beyond the block", make_pack({{"a", "x"}}, 1000), PackError::Truncated},
        {"an index cut in a key", good.substr(0, 12), PackError::Truncated},
        {"a key that is not UTF-8", make_pack({{"\xC3\x28", "x"}}), PackError::Key},
        {"a picture past the end", out_of_range, PackError::Range},
        {"an offset near 2^32",
         [] {
             std::string p = make_pack({{"a", "x"}});
             p[8 + 2 + 1] = p[8 + 2 + 2] = p[8 + 2 + 3] = p[8 + 2 + 4] = char(0xFF);
             return p;
         }(),
         PackError::Range},
    };
    for (const auto &c : cases) {
        auto read = read_index(c.block);
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error(), c.error) << c.what;
    }
}

TEST(EmojiPack, APictureThatDoesNotDecodeIsNoneAndIsNotDecodedAgain) {
    const std::string block =
        make_pack({{"\xF0\x9F\x98\x80", "not a picture"}, {"\xF0\x9F\x98\x81", png(Qt::green)}});
    auto index = read_index(block);
    ASSERT_TRUE(index);
    Pictures pictures(*index);
    EXPECT_FALSE(pictures.image("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(pictures.image("\xF0\x9F\x98\x80"));
    EXPECT_EQ(pictures.decodes(), 1);
    auto grin = pictures.image("\xF0\x9F\x98\x81");
    ASSERT_TRUE(grin);
    EXPECT_EQ(grin->size(), QSize(64, 64));
    EXPECT_EQ(grin->format(), QImage::Format_ARGB32);
    EXPECT_EQ(grin->cacheKey(), pictures.image("\xF0\x9F\x98\x81")->cacheKey()); // kept, shared
}

TEST(EmojiPack, TheShippedPackKnowsItsEmojiAndLeavesTextCharactersAlone) {
    ASSERT_GT(index().size(), 3000u);
    struct Case {
        const char *text;
        bool picture;
    };
    const Case cases[] = {
        {"\xC2\xA9", false},                                            // © alone stays text
        {"\xC2\xA9\xEF\xB8\x8F", true},                                 // © asked for as emoji
        {"\xE2\x8C\x9A", true},                                         // ⌚ has Emoji_Presentation
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", true},                     // thumbs up, medium skin tone
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xE2\x9A\x95\xEF\xB8\x8F", true}, // man health worker
        {"1\xEF\xB8\x8F\xE2\x83\xA3", true},                            // keycap 1
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", false},                    // a country flag
        {"\xF0\x9F\x8F\xB4\xE2\x80\x8D\xE2\x98\xA0\xEF\xB8\x8F", true}, // pirate flag
        {"", false},
        {"a", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(image(c.text).has_value(), c.picture) << c.text;
}

TEST(EmojiCatalog, KeepsKnownCategoriesWithPicturesInOrder) {
    const std::string text = "Flags\t\xF0\x9F\x8E\x8C  \xF0\x9F\x9A\xA9\r\n"
                             "Nonsense\t\xF0\x9F\x98\x80\n"
                             "no tab here\n"
                             "Symbols\tX Y\n"
                             "Smileys & Emotion\t\xF0\x9F\x98\x80 Z \xF0\x9F\x98\x81";
    auto parsed = parse_catalog(text, [](std::string_view e) { return e.size() > 1; });
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].title, QStringLiteral("Флаги"));
    EXPECT_EQ(parsed[0].emoji, (std::vector<std::string>{"\xF0\x9F\x8E\x8C", "\xF0\x9F\x9A\xA9"}));
    EXPECT_EQ(parsed[1].title, QStringLiteral("Смайлы и эмоции"));
    EXPECT_EQ(parsed[1].emoji.size(), 2u);

    const auto &shipped = catalog();
    ASSERT_EQ(shipped.size(), 9u);
    EXPECT_EQ(shipped[8].title, QStringLiteral("Флаги"));
    EXPECT_EQ(shipped[8].emoji.size(), 8u);
    for (const auto &category : shipped) {
        for (const auto &e : category.emoji)
            ASSERT_TRUE(image(e)) << e;
    }
}

TEST(EmojiSwap, PlaceholdersStandWhereTheEmojiWere) {
    auto one = swap("a\xF0\x9F\x98\x80"
                    "b");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->text, "a\xE2\x80\x83\xE2\x80\x89"
                         "b");
    ASSERT_EQ(one->pictures.size(), 1u);
    EXPECT_EQ(one->pictures[0].first, 1u);
    EXPECT_EQ(one->ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 4}}));

    // Two in a row, after a multi-byte letter; a skin-tone sequence is one picture.
    auto two = swap("\xD1\x8F\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->text, "\xD1\x8F" + std::string(kPlaceholder) + std::string(kPlaceholder));
    ASSERT_EQ(two->pictures.size(), 2u);
    EXPECT_EQ(two->pictures[1].first, 8u);
    EXPECT_EQ(two->ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 4}, {6, 8}}));

    // Text without emoji, and a ZWJ sequence the pack lacks although it has both halves.
    EXPECT_FALSE(swap("plain text"));
    EXPECT_FALSE(swap("\xF0\x9F\x98\x80\xE2\x80\x8D\xF0\x9F\x98\x81"));
}

// The swap as asking every grapheme cluster would make it: what the swap must equal, however it skips.
Swap every_cluster(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    UText *utext = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    clusters->setText(utext, status);
    Swap out;
    std::int32_t start = clusters->first();
    for (std::int32_t end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        const auto cluster = text.substr(std::size_t(start), std::size_t(end - start));
        if (auto picture = image(cluster)) {
            out.pictures.emplace_back(out.text.size(), *picture);
            out.ranges.emplace_back(std::size_t(start), cluster.size());
            out.text += kPlaceholder;
        } else {
            out.text += cluster;
        }
    }
    utext_close(utext);
    return out;
}

TEST(EmojiSwap, FindsEveryClusterWithAPictureWhateverSurroundsIt) {
    // Every emoji of the catalogue between ASCII, two-byte letters and keycap-like digits.
    std::string catalogue;
    for (const auto &category : catalog())
        for (const auto &e : category.emoji)
            catalogue += "1" + e + "\xD1\x8F" + e + "a ";
    const std::string cases[] = {
        catalogue,
        "a1\xEF\xB8\x8F\xE2\x83\xA3"
        "b #\xEF\xB8\x8F\xE2\x83\xA3*\xEF\xB8\x8F\xE2\x83\xA3",                             // keycaps
        "1\xE2\x83\xA3 \xC2\xA9\xEF\xB8\x8F \xC2\xA9 \xC2\xAE\xEF\xB8\x8F",                 // no FE0F, ©, ®
        "\xD0\x9F\xD1\x80\xD0\xB8\xF0\x9F\x98\x80\xE2\x80\x94\xD1\x8F\xF0\x9F\x98\x80",     // Cyrillic, dash
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9", // regional
                                                                                            // letters
        "\xF0\x9F\x98\x80\xCC\x81x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xE2\x80\x8D", // marks after emoji
        "\xD8\x80"
        "a\xF0\x9F\x98\x80\r\n\xF0\x9F\x98\x80", // prepend, CR LF
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 "
        "\xE2\x9D\xA4\xEF\xB8\x8F", // family, heart
        "\xE2\x8C\x9A",
    };
    for (const auto &text : cases) {
        const Swap expected = every_cluster(text);
        const auto got = swap(text);
        ASSERT_EQ(got.has_value(), !expected.pictures.empty()) << text;
        if (!got)
            continue;
        EXPECT_EQ(got->text, expected.text) << text;
        EXPECT_EQ(got->ranges, expected.ranges) << text;
        ASSERT_EQ(got->pictures.size(), expected.pictures.size()) << text;
        for (std::size_t i = 0; i < got->pictures.size(); ++i) {
            EXPECT_EQ(got->pictures[i].first, expected.pictures[i].first) << text;
            EXPECT_TRUE(got->pictures[i].second == expected.pictures[i].second) << text;
        }
    }
}

} // namespace
} // namespace wemb::emoji
