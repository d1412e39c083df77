// Peer text inside the client's own: isolated names, and invisible characters written out.
#include <gtest/gtest.h>

#include "text/service.hpp"
#include "text/shown.hpp"

#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <vector>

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

// The embedding levels of `sentence` in a left-to-right paragraph, one per UTF-16 unit.
std::vector<UBiDiLevel> levels(const std::string &sentence) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(sentence);
    UErrorCode status = U_ZERO_ERROR;
    UBiDi *bidi = ubidi_openSized(text.length(), 0, &status);
    ubidi_setPara(bidi, text.getBuffer(), text.length(), UBIDI_LTR, nullptr, &status);
    std::vector<UBiDiLevel> out(std::size_t(text.length()));
    for (int i = 0; i < text.length(); ++i)
        out[std::size_t(i)] = ubidi_getLevelAt(bidi, i);
    ubidi_close(bidi);
    EXPECT_TRUE(U_SUCCESS(status));
    return out;
}

TEST(Shown, ANameCannotEscapeItsIsolation) {
    const std::string deep = [] {
        std::string s;
        for (int i = 0; i < 130; ++i)
            s += "\u2067";
        return s + "\u05D0";
    }();
    const struct {
        std::string name;
        std::string isolated;
    } cases[] = {
        // A closing isolate of its own would end the name's isolation early.
        {"Ира\u2069\u202Eзлой", "\u2068Ира\u202Eзлой\u2069"},
        {"\u2069\u2069\u202C\u202E", "\u2068\u202C\u202E\u2069"},
        // Balanced isolates stay as they are; open ones are closed inside the name, and embeddings and
        // overrides end with its isolate.
        {"\u2067\u05D0\u2069 \u202Bb\u202C", "\u2068\u2067\u05D0\u2069 \u202Bb\u202C\u2069"},
        {"\u2066\u202Ea", "\u2068\u2066\u202Ea\u2069\u2069"},
        {"\u2067\u202Ea\u2069\u202C", "\u2068\u2067\u202Ea\u2069\u202C\u2069"},
        {"bad\xff\u2069", "\u2068bad\xff\u2069"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isolated(c.name), c.isolated) << c.name;

    // Whatever the name holds, the sentence around it stays left to right: more isolates than the
    // algorithm nests included.
    for (const std::string &name : {std::string("\u2069\u202Eзлой"), std::string("\u2067\u202Eа"), deep,
                                    std::string("\u202E\u2069\u2069x")}) {
        const std::string before = "Ира добавила ";
        const std::string after = " в роль модераторов";
        const auto shown = levels(before + isolated(name) + after);
        const auto units = [](const std::string &s) { return icu::UnicodeString::fromUTF8(s).length(); };
        const auto first = std::size_t(units(before)), last = std::size_t(units(after));
        for (std::size_t i = 0; i < first; ++i)
            EXPECT_EQ(shown[i], 0) << "before the name, unit " << i;
        for (std::size_t i = shown.size() - last; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], 0) << "after the name, unit " << i;
    }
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
