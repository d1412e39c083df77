// The texts the message actions make: an edit's marks written back, a quote cut from a selection, the
// chats a picker lists, what the selection bar copies and which deletion it offers, and the clipboard's
// bitmap of a photo.
#include "shell/messages/clipboard_picture.hpp"
#include "shell/messages/compose_text.hpp"
#include "shell/messages/quote.hpp"
#include "shell/messages/selection_text.hpp"
#include "ui/pictures.hpp"

#include <QBuffer>
#include <QMimeData>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace wemb::shell::messages {
namespace {

using format::Kind;

// Runs and links count UTF-8 bytes, with the end exclusive, not characters. In "жирно и ссылка"
// each Cyrillic letter takes two bytes, so the bold word is 0 to 10 and the link starts at 10 + 1
// + 2 + 1 = 14.
TEST(EditText, TheFormattingComesBackAsMarks) {
    struct Case {
        const char *what;
        std::string text;
        std::vector<format::Run> runs;
        std::vector<format::Link> links;
        std::string marked;
    };
    // Kept under a name because the link's end is taken from its size, 26 bytes; a character count
    // would give 14, where the link begins.
    const std::string bold_link = "жирно и ссылка";
    // Each mark is judged on its own. In "жж" both ends of 1 to 3 fall inside a two-byte letter,
    // so neither is written; in "ab" the opening at 0 is good and only the closing at 9 is
    // dropped, which leaves "__ab". Where one run ends as another begins, the closing mark comes
    // first.
    const Case cases[] = {
        {"bold and a marked link",
         bold_link,
         {{0, 10, Kind::Bold}},
         {{"https://example.org", std::nullopt, 14, bold_link.size(), true}},
         "**жирно** и [ссылка](https://example.org)"},
        {"an address found in the text has no marks",
         "см. https://a.org",
         {},
         {{"https://a.org", std::nullopt, 6, 19, false}},
         "см. https://a.org"},
        {"code over two lines", "a\nb", {{0, 3, Kind::Code}}, {}, "```a\nb```"},
        {"code on one line", "x = 1", {{0, 5, Kind::Code}}, {}, "`x = 1`"},
        {"nested runs", "bold text", {{0, 9, Kind::Bold}, {0, 4, Kind::Italic}}, {}, "**__bold__ text**"},
        {"nested runs closing together",
         "bold text",
         {{0, 9, Kind::Bold}, {5, 9, Kind::Strikethrough}},
         {},
         "**bold ~~text~~**"},
        {"neighbours close before they open",
         "ab",
         {{0, 1, Kind::Bold}, {1, 2, Kind::Spoiler}},
         {},
         "**a**||b||"},
        {"underline and quote are lost",
         "под цитатой",
         {{0, 7, Kind::Underline}, {0, 20, Kind::Blockquote}},
         {},
         "под цитатой"},
        {"marks inside a character are dropped", "жж", {{1, 3, Kind::Bold}}, {}, "жж"},
        {"marks beyond the text are dropped", "ab", {{0, 9, Kind::Italic}}, {}, "__ab"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's `what`
    // tells which one it was.
    for (const auto &c : cases) {
        format::Formatting f;
        f.runs = c.runs;
        f.links = c.links;
        EXPECT_EQ(with_marks(c.text, f), c.marked) << c.what;
    }
}

TEST(EditText, MentionsOfPeopleAreRemembered) {
    const std::string text = "@Аня и @Боря";
    format::Formatting f;
    // Byte ranges again: "@Аня" is 1 + 6 = 7 bytes and "@Боря" is 11 to 20. Two entries cover the
    // second name, and only the one whose last field is 8 gives a slice; the one that ends in 0
    // gives none. The range 1 to 2 cuts the letter "А" in half and is dropped.
    f.mentions = {{std::nullopt, 0, 7, 5},
                  {std::optional<std::int64_t>(3), 11, 20, 0},
                  {std::nullopt, 11, 20, 8},
                  {std::nullopt, 1, 2, 9}};
    const auto slices = mention_slices(text, f);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0], (std::pair<QString, std::int64_t>{"@Аня", 5}));
    EXPECT_EQ(slices[1], (std::pair<QString, std::int64_t>{"@Боря", 8}));
}

// Positions here are UTF-16 units of a QString, unlike the byte offsets of the marks, and the end
// is exclusive. The returned position is that of the trimmed words in the whole text: the
// selection 0 to 14 of "  привет  мир " starts at 2 once its leading blanks are gone, and the
// double blank inside stays.
TEST(Quote, TheSelectionIsTrimmedCountedAndPlaced) {
    const QString hint = "Выделите слова, которые хотите процитировать.";
    const QString limit = "В цитате — до 1024 символов.";
    const QString emoji = QString::fromUtf8("😀");
    // An emoji outside the basic plane takes two units, so 600 of them measure 1200 and exceed the
    // limit of 1024, though they are only 600 characters.
    QString six_hundred;
    for (int i = 0; i < 600; ++i)
        six_hundred += emoji;
    struct Case {
        const char *what;
        QString text;
        int start, end;
        std::optional<store::Quote> quote;
        QString error;
    };
    // Ends outside the text are clamped, so -5 to 99 takes all of "да", but a start after the end
    // is refused rather than swapped. An end at 1 splits the emoji's surrogate pair; no whole
    // character is left, which gives the same hint as an empty selection.
    const Case cases[] = {
        {"blanks at the ends", "  привет  мир ", 0, 14, store::Quote{"привет  мир", 2}, {}},
        {"only blanks and line feeds", "a  \n \n b", 1, 6, std::nullopt, hint},
        {"an emoji before counts two", emoji + " да", 2, 5, store::Quote{"да", 3}, {}},
        {"exactly 1024", QString(1024, 'a'), 0, 1024, store::Quote{QString(1024, 'a'), 0}, {}},
        {"1025 is too long", QString(1025, 'a'), 0, 1025, std::nullopt, limit},
        {"600 emoji count 1200", six_hundred, 0, 1200, std::nullopt, limit},
        {"the ends are clamped", "да", -5, 99, store::Quote{"да", 0}, {}},
        {"a start after the end", "да нет", 4, 1, std::nullopt, hint},
        {"an end inside a character", emoji + "x", 0, 1, std::nullopt, hint},
    };
    for (const auto &c : cases) {
        const auto taken = take_quote(c.text, c.start, c.end);
        // A row has either a quote or an error: with `quote` empty, the result must be the
        // unexpected value holding exactly that text.
        if (c.quote)
            EXPECT_EQ(taken, *c.quote) << c.what;
        else
            EXPECT_EQ(taken, std::unexpected(c.error)) << c.what;
    }
}

store::Chat chat(std::int64_t id, QString name, bool saved = false) {
    store::Chat c;
    c.id = id;
    c.name = std::move(name);
    c.is_saved = saved;
    return c;
}

// The lists hold 2 + 40 chats and 40 archived ones, 82 in all, so the cap of 50 falls inside the
// archive: indexes 0 to 41 are the chat list, ending with id 139, and index 42 is the first
// archived chat, 200.
TEST(Picker, ChatsMatchTrimmedInAnyCaseActiveFirstAndAtMostFifty) {
    store::Lists lists;
    lists.chats.push_back(chat(1, "Saved", true));
    lists.chats.push_back(chat(2, "Борис"));
    for (int i = 0; i < 40; ++i)
        lists.chats.push_back(chat(100 + i, QStringLiteral("Группа %1").arg(i)));
    for (int i = 0; i < 40; ++i)
        lists.archived.push_back(chat(200 + i, QStringLiteral("Архив %1").arg(i)));
    // The result holds pointers to chats; reducing them to ids lets order and content be compared
    // in one step.
    auto ids = [&](const QString &query) {
        std::vector<std::int64_t> out;
        for (const auto *c : picker_chats(lists, query))
            out.push_back(c->id);
        return out;
    };
    const auto all = ids("");
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(all[41], 139) << "the chat list first";
    EXPECT_EQ(all[42], 200) << "then the archive";
    EXPECT_EQ(ids("  БО "), std::vector<std::int64_t>{2});
    EXPECT_EQ(ids("  ЗАМ "), std::vector<std::int64_t>{1}) << "the saved messages by their shown name";
    // "Архив 3" itself and "Архив 30" to "Архив 39" contain the query: 1 + 10 = 11.
    EXPECT_EQ(ids("архив 3").size(), 11u);
    EXPECT_TRUE(ids("нет такого").empty());
}

// All messages share one creation time, so tests that need an order rely on the order of the list
// passed in.
store::Message sent(std::int64_t id, std::int64_t sender, QString text) {
    store::Message m;
    m.id = id;
    m.sender_id = sender;
    m.text = std::move(text);
    m.created_at = 1767000000;
    return m;
}

TEST(SelectionBar, TheCopiedTextHeadsEachBlockWithItsSender) {
    store::Chat group = chat(5, "Курс");
    group.is_group = true;
    const store::Chat personal = chat(6, "Ира");
    // A photo without a caption: its empty text makes the copy fall back to the word "Фото".
    store::Message photo = sent(2, 9, "");
    photo.photo = store::Photo{};

    EXPECT_EQ(copied_text({sent(1, 9, "Привет")}, &group, 7), "Привет") << "one message has no header";
    // Only the shape of the time is matched, so the result does not depend on which local time the
    // fixed timestamp is printed as.
    const QString time = R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d\])";
    // The user is 7, hence "Вы". In a group the other sender has no name on the message and
    // becomes "Участник"; in the personal chat below the chat's own name stands for the other
    // side.
    const QRegularExpression two("^Вы, " + time + "\nпривет\n\nУчастник, " + time + "\nФото$");
    EXPECT_TRUE(two.match(copied_text({sent(1, 7, "привет"), photo}, &group, 7)).hasMatch())
        << copied_text({sent(1, 7, "привет"), photo}, &group, 7).toStdString();
    const QString in_chat = copied_text({sent(1, 9, "а"), sent(2, 7, "б")}, &personal, 7);
    EXPECT_TRUE(
        QRegularExpression("^Ира, " + time + "\nа\n\nВы, " + time + "\nб$").match(in_chat).hasMatch());
    // With neither a chat nor an own id the name is empty, but the header with its comma and time
    // is still written.
    const QString unknown = copied_text({sent(1, 9, "а"), sent(2, 9, "б")}, nullptr, std::nullopt);
    EXPECT_TRUE(QRegularExpression("^, " + time + "\nа\n\n, " + time + "\nб$").match(unknown).hasMatch());

    // One poll that is not anonymous blocks forwarding of the whole selection, even beside a plain
    // message. An empty selection cannot be forwarded either.
    store::Message open_poll = sent(3, 9, "");
    open_poll.poll = store::Poll{};
    open_poll.poll->anonymous = false;
    EXPECT_TRUE(may_forward({sent(1, 9, "а")}));
    EXPECT_FALSE(may_forward({sent(1, 9, "а"), open_poll}));
    EXPECT_FALSE(may_forward({}));
}

TEST(SelectionBar, TheBulkDeletionOffersWhatTheChatAllows) {
    const store::Chat saved = chat(1, "Saved", true);
    store::Chat moderated = chat(2, "Курс");
    moderated.is_group = true;
    moderated.rights = 0x20;
    // Copied before the rights are cleared, so the two groups differ in nothing but `rights`, and
    // the rows that use them turn on that value alone.
    store::Chat member = moderated;
    member.rights = 0;
    const store::Chat personal = chat(3, "Ира");
    const std::vector<store::Message> mine{sent(1, 7, "а"), sent(2, 7, "б")};
    const std::vector<store::Message> theirs{sent(1, 9, "а")};
    struct Case {
        const char *what;
        // A reference, so the chats above must outlive the table; they are locals declared before
        // it.
        const store::Chat &chat;
        std::vector<store::Message> selected;
        std::optional<std::int64_t> me;
        DeleteChoice choice;
    };
    // The flag is true in a group either with the right or when every selected message is the
    // user's own. Without an own id no message can be recognised as the user's, so even `mine`
    // gives false. Saved messages have a label of their own and a false flag.
    const Case cases[] = {
        {"saved messages", saved, mine, 7, {"Удалить", false}},
        {"a group with the right", moderated, theirs, 7, {"Удалить у меня", true}},
        {"a group without it, all mine", member, mine, 7, {"Удалить у меня", true}},
        {"a group without it, others'", member, theirs, 7, {"Удалить у меня", false}},
        {"a personal chat, the other's", personal, theirs, 7, {"Удалить у меня", false}},
        {"own id unknown", personal, mine, std::nullopt, {"Удалить у меня", false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(delete_choice(c.chat, c.selected, c.me), c.choice) << c.what;
}

TEST(ClipboardPicture, TheBitmapIsBottomUpBlueGreenRedAlpha) {
    // This format stores red, green, blue, alpha in memory, while the bitmap wants blue first.
    // Four different colours make a swapped channel, row or column show up.
    QImage picture(2, 2, QImage::Format_RGBA8888);
    picture.setPixelColor(0, 0, QColor(255, 0, 0, 255));  // top left red
    picture.setPixelColor(1, 0, QColor(0, 255, 0, 255));  // top right green
    picture.setPixelColor(0, 1, QColor(0, 0, 255, 255));  // bottom left blue
    picture.setPixelColor(1, 1, QColor(10, 20, 30, 255)); // bottom right
    const auto bitmap = device_bitmap(picture);
    ASSERT_TRUE(bitmap);
    // A header of 40 bytes, then 2 × 2 pixels of 4 bytes.
    ASSERT_EQ(bitmap->size(), 40 + 16);
    // Reads a little-endian number by taking the highest byte first: 28 00 00 00 gives 40. The
    // cast to an unsigned byte matters because a signed char of 0xff would be sign-extended and
    // fill the upper bits.
    auto u32 = [&](int at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | std::uint8_t((*bitmap)[at + i]);
        return v;
    };
    EXPECT_EQ(u32(0), 40u);
    EXPECT_EQ(u32(4), 2u);
    // The height is positive, which in a Windows bitmap header means that the rows run from the
    // bottom up.
    EXPECT_EQ(u32(8), 2u);
    // Two 16-bit fields read as one number: the planes in the low half, the bits per pixel in the
    // high half.
    EXPECT_EQ(u32(12), 1u | (32u << 16)) << "one plane, 32 bits per pixel";
    EXPECT_EQ(u32(16), 0u);
    EXPECT_EQ(u32(20), 16u);
    for (int at = 24; at < 40; ++at)
        EXPECT_EQ((*bitmap)[at], 0);
    const QByteArray pixels = bitmap->mid(40);
    // The length is given because the bytes contain zeros, at which a plain literal would end. The
    // pixel (10, 20, 30) appears as 1e 14 0a ff.
    const QByteArray expected("\xff\x00\x00\xff"
                              "\x1e\x14\x0a\xff"
                              "\x00\x00\xff\xff"
                              "\x00\xff\x00\xff",
                              16);
    EXPECT_EQ(pixels, expected) << "the bottom row first";

    // The size is checked, overflow included, before anything is allocated.
    EXPECT_EQ(bitmap_size(100, 100), 40040u);
    EXPECT_EQ(bitmap_size(65536, 65536), std::nullopt) << "16 GiB passes the memory limit";
    EXPECT_EQ(bitmap_size(~0ull, ~0ull), std::nullopt);
    // 2^31 × 2^31 × 4 is 2^64, which wraps to 0 in 64 bits. The limit is raised to the maximum
    // here, so that only the overflow check can refuse it.
    EXPECT_EQ(bitmap_size(1ull << 31, 1ull << 31, ~0ull), std::nullopt) << "the product overflows";
    EXPECT_EQ(device_bitmap(QImage()), std::nullopt);
}

TEST(ClipboardPicture, TheImageEntryKeepsTheFileAndItsType) {
    EXPECT_EQ(image_type(std::string_view("\x89PNG\r\n\x1a\n", 8)), "image/png");
    EXPECT_EQ(image_type("RIFF\x10\0\0\0WEBPVP8"), "image/jpeg") << "a literal stops at the NUL";
    // The WEBP signature ends at byte 12, and one byte more is required: 13 bytes are recognised,
    // 12 are not. JPEG is the answer for whatever is not recognised.
    EXPECT_EQ(image_type(std::string_view("RIFF\x10\0\0\0WEBPV", 13)), "image/webp");
    EXPECT_EQ(image_type(std::string_view("RIFF\x10\0\0\0WEBP", 12)), "image/jpeg") << "too short";
    EXPECT_EQ(image_type("\xff\xd8\xff"), "image/jpeg");

    QImage picture(3, 2, QImage::Format_RGBA8888);
    picture.fill(QColor(1, 2, 3));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const auto decoded = pictures::decode(png.toStdString(), 64);
    ASSERT_TRUE(decoded);
    // The encoded file travels beside the bitmap and must come back byte for byte, not encoded
    // anew.
    const auto entries = picture_entries(png.toStdString(), device_bitmap(*decoded));
    EXPECT_EQ(entries->data("image/png"), png);
    EXPECT_EQ(entries->data(kBitmapFormat).size(), 40 + 3 * 2 * 4);
    EXPECT_EQ(entries->formats().indexOf(kBitmapFormat), 0) << "the bitmap first";

    // Without a bitmap the entry for it is left out, while the bytes are still offered under the
    // fallback type.
    const auto broken = picture_entries("not a picture", std::nullopt);
    EXPECT_FALSE(broken->hasFormat(kBitmapFormat));
    EXPECT_EQ(broken->data("image/jpeg"), "not a picture");
}

} // namespace
} // namespace wemb::shell::messages
