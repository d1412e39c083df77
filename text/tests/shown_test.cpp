// Peer text inside the client's own: isolated names, and invisible characters written out.
#include <gtest/gtest.h>

#include "text/service.hpp"
#include "text/shown.hpp"

namespace wemb::text {
namespace {

TEST(Shown, InvisibleAndControlCharactersAreWrittenOut) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"https://example.com/\u202Emoc.elgoog", "https://example.com/<U+202E>moc.elgoog"},
        {"invoice\u202Efdp.exe", "invoice<U+202E>fdp.exe"},
        {"a\u2066b\u2069c\u200Fd\u061Ce", "a<U+2066>b<U+2069>c<U+200F>d<U+061C>e"},
        {"zero\u200Bwidth\uFEFF\u00AD", "zero<U+200B>width<U+FEFF><U+00AD>"},
        {"tag\U000E0041\U000E007F", "tag<U+E0041><U+E007F>"},
        {"line\nbreak\x7f\u0085", "line<U+000A>break<U+007F><U+0085>"},
        {"Привет, 😀 мир", "Привет, 😀 мир"},
        {"bad\xff byte", "bad\xff byte"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(visible(c.text), c.shown) << c.text;
    }
}

TEST(Shown, NamesInSentencesAreIsolated) {
    EXPECT_EQ(isolated("Ира"), "\u2068Ира\u2069");
    EXPECT_EQ(isolated(""), "");
    // A right-to-left override in a name ends with the name: the sentence after it keeps its order.
    service::Service added;
    added.type = "add";
    added.users = {1};
    added.names = {{1, "\u202Eгелo"}};
    EXPECT_EQ(service::describe(added, "\u202EИра", 2, 3),
              "\u2068\u202EИра\u2069 добавил(а) \u2068\u202Eгелo\u2069");
}

TEST(Shown, TitlesKeepToOneLine) {
    const struct {
        std::string name;
        std::string title;
    } cases[] = {
        {"Учёба", "Учёба"},
        {"Учёба\nи работа", "Учёба и работа"},
        {"a\r\nb\rc\vd\fe", "a b c d e"},
        {"a\u0085b\u2028c\u2029d", "a b c d"},
        {"\n\n\nмного\n\r\n\u2028строк\n", " много строк "},
        {"bad\xff\nbyte", "bad\xff byte"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(one_line(c.name), c.title) << c.name;
    EXPECT_EQ(line_break("a\r\n", 1), 2u);
    EXPECT_EQ(line_break("a\u2028", 1), 3u);
    EXPECT_EQ(line_break("a\u2029", 1), 3u);
    EXPECT_EQ(line_break("a\u0085", 1), 2u);
    // Characters that share a line break's lead byte.
    EXPECT_EQ(line_break("a\u00a0", 1), 0u);
    EXPECT_EQ(line_break("a\u2026", 1), 0u);
    EXPECT_EQ(line_break("a\xe2", 1), 0u);
    EXPECT_EQ(line_break("ab", 1), 0u);
    EXPECT_EQ(line_break("a", 1), 0u);
}

} // namespace
} // namespace wemb::text
