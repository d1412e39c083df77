// File cards: icons, sub-lines and the safe name a file is saved under.
#include "shell/timeline/cards/files.hpp"
#include "text/phrases.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::timeline {
namespace {

using K = store::FileKind;

// Cleaning can leave nothing usable: "dir/" has no part after its last separator, "..." is all
// dots, and "nul.txt" has a device name Windows reserves before its first dot. Each then takes its
// kind's default, while "console.txt" stays because the whole stem must match.
TEST(Files, SafeNamesKeepTheBaseNameOrFallBackToTheKindsDefault) {
    struct Case {
        const char *name;
        K kind;
        const char *saved;
    } cases[] = {{"отчёт.pdf", K::File, "отчёт.pdf"},
                 {"", K::File, "file"},
                 {"", K::Voice, "voice.m4a"},
                 {"", K::VideoMessage, "video.mp4"},
                 {"../../.bashrc", K::File, "bashrc"},
                 {"C:\\Windows\\system32\\evil.dll", K::File, "evil.dll"},
                 {"dir/", K::Video, "video.mp4"},
                 {"...", K::File, "file"},
                 {"a\x01"
                  "b\nc.txt",
                  K::File, "abc.txt"},
                 {"what?<>.txt", K::File, "what___.txt"},
                 {"CON", K::File, "file"},
                 {"nul.txt", K::File, "file"},
                 {"com1.tar.gz", K::Voice, "voice.m4a"},
                 {"console.txt", K::File, "console.txt"},
                 {"name. . ", K::File, "name"},
                 // C1 controls, direction controls and format characters, also beyond U+FFFF (tags).
                 {"a\u0085b\u009F.txt", K::File, "ab.txt"},
                 {"invoice\u202Efdp.exe", K::File, "invoicefdp.exe"},
                 {"x\U000E0041\U000E007Fy\u2066.pdf", K::File, "xy.pdf"},
                 {"\u200B\uFEFF", K::File, "file"}};
    for (const auto &c : cases)
        EXPECT_EQ(safe_name(QString::fromUtf8(c.name), c.kind), QString::fromUtf8(c.saved)) << c.name;

    // Cut to 255 bytes on a character, keeping the extension.
    const QString cyrillic = QString(300, QChar(u'я'));
    // The limit counts UTF-8 bytes, not characters: ".pdf" takes 4 of the 255, and the 251 left
    // hold 125 two-byte letters, 254 bytes in all.
    EXPECT_EQ(safe_name(cyrillic + ".pdf", K::File), QString(125, QChar(u'я')) + ".pdf");
    EXPECT_EQ(safe_name(cyrillic, K::File), QString(127, QChar(u'я')));
    const QString emoji = QString::fromUtf8("😀").repeated(100);
    // Only the last suffix survives the cut: ".gz" leaves 252 bytes, exactly 63 four-byte emoji.
    // Each is a surrogate pair in a QString, so the cut must not fall between its halves.
    EXPECT_EQ(safe_name(emoji + ".tar.gz", K::File), QString::fromUtf8("😀").repeated(63) + ".gz");
    const QString long_extension = "a." + QString(300, QChar(u'b'));
    // An extension too long to keep is itself cut: 2 bytes for "a." and 253 for the rest.
    EXPECT_EQ(safe_name(long_extension, K::File), "a." + QString(253, QChar(u'b')));
}

// The type is matched without regard to case or to parameters after ";", and an unknown one gives
// jpg. A name without an extension, such as "IMG_0042", gains the type's.
TEST(Files, APhotoSavesUnderItsOwnNameOrTheExtensionOfItsType) {
    const struct {
        const char *name, *mime, *saved;
    } cases[] = {{"", "", "photo.jpg"},
                 {"", "image/png", "photo.png"},
                 {"", "IMAGE/WebP; q=1", "photo.webp"},
                 {"", "image/gif", "photo.gif"},
                 {"", "application/x-evil", "photo.jpg"},
                 {"Лекция 3.png", "image/png", "Лекция 3.png"},
                 {"../../.profile.gif", "image/gif", "profile.gif"},
                 {"IMG_0042", "image/heic", "IMG_0042.heic"},
                 {"CON", "image/png", "photo.png"},
                 {"...", "", "photo.jpg"}};
    for (const auto &c : cases) {
        store::Photo photo;
        photo.name = QString::fromUtf8(c.name);
        photo.mime = QString::fromUtf8(c.mime);
        EXPECT_EQ(photo_name(photo), QString::fromUtf8(c.saved)) << c.name << " " << c.mime;
    }
    store::Photo long_name;
    long_name.name = QString(300, QChar(u'я'));
    long_name.mime = QStringLiteral("image/png");
    // The added extension counts towards the limit too: 250 bytes of letters plus 4.
    EXPECT_EQ(photo_name(long_name), QString(125, QChar(u'я')) + ".png") << "cut, keeping the extension";
}

// U+202E reverses the text after it, so this name would read as if it ended in "exe.pdf". The
// title spells the character out, whereas safe_name drops it.
TEST(Files, ANamesInvisibleCharactersAreShownWrittenOut) {
    store::FileCard card;
    card.name = QString::fromUtf8("invoice\u202Efdp.exe");
    EXPECT_EQ(card.title(), "invoice<U+202E>fdp.exe");
    card.name = QString::fromUtf8("отчёт\u200B.pdf");
    EXPECT_EQ(card.title(), QString::fromUtf8("отчёт<U+200B>.pdf"));
}

TEST(Files, SubLinesAndIcons) {
    store::FileCard card;
    // With neither size nor duration the line is empty, without a stray separator.
    EXPECT_EQ(file_subline(card, false), "");
    card.size = 2048;
    EXPECT_EQ(file_subline(card, false), "2 КБ");
    card.duration = 187.4;
    // 187.4 s rounds to 187, which is 3 × 60 + 7.
    EXPECT_EQ(file_subline(card, false), "3:07 · 2 КБ");
    // Saving replaces the whole line, though size and duration are still set.
    EXPECT_EQ(file_subline(card, true), "Сохранение…");
    EXPECT_EQ(text::duration(-3), "0:00");
    // Rounding comes before the split into minutes, so 59.5 carries over to 1:00 and never shows
    // as 0:60.
    EXPECT_EQ(text::duration(59.5), "1:00");
    EXPECT_EQ(kind_icon(K::File), "file");
    EXPECT_EQ(kind_icon(K::VideoMessage), "video");
    EXPECT_EQ(kind_icon(K::Voice), "mic");
}

} // namespace
} // namespace wemb::shell::timeline
