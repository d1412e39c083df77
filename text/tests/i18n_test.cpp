#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/i18n.hpp"
#include "text/refusal.hpp"

namespace wemb::i18n {
namespace {

// Tests that switch the language put it back, whatever they assert.
class English : public ::testing::Test {
protected:
    void SetUp() override { NOW = Lang::English; }
    void TearDown() override { NOW = Lang::Russian; }
};

TEST(PhraseTableReader, ReadsPairsByItsLineRules) {
    const struct {
        const char *what;
        std::string table;
        std::vector<std::pair<std::string, std::string>> pairs;
    } cases[] = {
        {"plain pairs", "да\tyes\nнет\tno\n", {{"да", "yes"}, {"нет", "no"}}},
        {"CR-LF line ends", "да\tyes\r\nнет\tno\r\n", {{"да", "yes"}, {"нет", "no"}}},
        {"last line without a line end", "да\tyes\nнет\tno", {{"да", "yes"}, {"нет", "no"}}},
        {"comment only in the first column", "# да\tyes\n #\tblank\n", {{" #", "blank"}}},
        {"empty lines", "\n\r\nда\tyes\n\n", {{"да", "yes"}}},
        {"no TAB or nothing after it", "да\nнет\t\n", {}},
        {"split at the first TAB", "да\ta\tb\n", {{"да", "a\tb"}}},
        {"leading TAB gives the empty text", "\tempty\n", {{"", "empty"}}},
        {"nothing trimmed", " и \t and \n", {{" и ", " and "}}},
        {"a later pair wins", "да\tyes\nда\tsure\n", {{"да", "sure"}}},
        {"escapes", "а\\nб\tx\\ty\n", {{"а\nб", "x\ty"}}},
        {"escapes one after another", "к\t\\\\n \\\\\\\\ \\\\t\n", {{"к", "\\\n \\\\ \\\t"}}},
        {"CR only before the line feed", "да\tyes\r", {{"да", "yes\r"}}},
    };
    for (const auto &c : cases) {
        const Catalog catalog = read_table(c.table);
        EXPECT_EQ(catalog.size(), c.pairs.size()) << c.what;
        for (const auto &[russian, english] : c.pairs) {
            const auto found = catalog.find(russian);
            ASSERT_NE(found, catalog.end()) << c.what << ": " << russian;
            EXPECT_EQ(found->second, english) << c.what;
        }
    }
}

TEST(Fill, PlaceholdersBracesAndWidths) {
    const struct {
        std::string pattern;
        std::vector<Arg> args;
        std::string filled;
    } cases[] = {
        {"{a0} КБ", {{"a0", 12}}, "12 КБ"},
        // A text that could turn the sentence goes in isolated; left-to-right texts, the program's own
        // texts, integers and an isolate as they are.
        {"{a0} и {a1}", {{"a0", "Ира"}, {"a1", "Олег"}}, "Ира и Олег"},
        {"{a0} печатает", {{"a0", "\u202EИра"}}, "\u2068\u202EИра\u2069 печатает"},
        {"{a0} и {a1}", {{"a0", "שרה"}, {"a1", "Олег"}}, "\u2068שרה\u2069 и Олег"},
        {"{a0} ждёт", {{"a0", "١٢"}}, "\u2068١٢\u2069 ждёт"},
        {"{a0} и {a1}", {{"a0", Own{"12 мая"}}, {"a1", "\u2068Ира\u2069"}}, "12 мая и \u2068Ира\u2069"},
        {"{a0}", {{"a0", "\u2068a\u2069b\u2068c\u2069"}}, "\u2068\u2068a\u2069b\u2068c\u2069\u2069"},
        {"[{a0}]", {{"a0", ""}}, "[]"},
        {"{missing} стоит", {{"a0", 1}}, "{missing} стоит"},
        {"{missing:02}", {}, "{missing:02}"},
        {"{{name}}", {{"name", "x"}}, "{name}"},
        {"{{{name}}}", {{"name", Own{"x"}}}, "{x}"},
        {"a } b", {}, "a } b"},
        {"a {name b", {{"name", "x"}}, "a {name b"},
        {"{}", {}, "{}"},
        {"0:{left:02}", {{"left", 7}}, "0:07"},
        {"0:{left:02}", {{"left", 12}}, "0:12"},
        {"0:{left:02}", {{"left", 123}}, "0:123"},
        {"{a0:03}", {{"a0", Own{"ж"}}}, "00ж"},
        {"{a0:0+4}", {{"a0", 5}}, "0005"},
        {"{a0:5}", {{"a0", 7}}, "7"},
        {"{a0:0}", {{"a0", 7}}, "7"},
        {"{a0:0x}", {{"a0", 7}}, "7"},
        {"{a0:02}", {{"a0", -3}}, "-3"},
        {"{a0}", {{"a0", -42}}, "-42"},
        {"{a0}", {{"a0", 18446744073709551615ull}}, "18446744073709551615"},
        {"{a0}/{a0}", {{"a0", Own{"first"}}, {"a0", Own{"second"}}}, "first/first"},
        {"{A0}", {{"a0", 1}}, "{A0}"},
        {"", {{"a0", 1}}, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fill(c.pattern, c.args), c.filled) << c.pattern;
    }
}

TEST(Tr, RussianReturnsItsInputEvenForATableText) {
    NOW = Lang::Russian;
    const std::string text = "Отмена";
    EXPECT_EQ(tr(text).data(), text.data());
}

TEST_F(English, TranslatesTableTextsAndKeepsTheRest) {
    EXPECT_EQ(tr("Отмена"), "Cancel");
    EXPECT_EQ(tr(" и "), " and ");
    // The table lists the bare conjunction as a row of its own (the sign-up consent row uses it).
    EXPECT_EQ(tr("и"), "and");
    const std::string unknown = "Такого текста в таблице нет";
    EXPECT_EQ(tr(unknown).data(), unknown.data());
    EXPECT_EQ(fill(tr("Отправить снова через 0:{left:02}"), {{"left", 7}}), "Send again in 0:07");
}

TEST_F(English, SwitchingBackShowsRussianAgain) {
    EXPECT_EQ(tr("Вчера"), "Yesterday");
    apply(choose(std::nullopt, Lang::Russian));
    EXPECT_EQ(tr("Вчера"), "Вчера");
    apply(Lang::English);
    EXPECT_EQ(tr("Вчера"), "Yesterday");
}

// A server's Russian refusal in the English look: its translation, else the phrase of its code, else
// nothing (the caller's own text); words in another script stay as the server wrote them.
TEST_F(English, RefusalsSpeakTheInterfacesLanguage) {
    const struct {
        std::int32_t code;
        std::string message;
        std::string shown;
    } cases[] = {
        {403, "Сначала примите правила сообщества.", "Accept the community's rules first."},
        {403, "Такой отказ в таблице не записан.", "You do not have the rights for this."},
        {404, "Неизвестно что.", "Not found."},
        {429, "Подождите.", "Too many requests. Try again later."},
        {400, "Неверный запрос.", ""},
        {403, "Not yours.", "Not yours."},
        {403, "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(refusal(c.code, c.message), c.shown) << c.message;
    }
    NOW = Lang::Russian;
    EXPECT_EQ(refusal(403, "Такой отказ в таблице не записан."), "Такой отказ в таблице не записан.");
}

TEST(Language, LocaleNamesAndChoices) {
    const struct {
        std::string_view locale;
        Lang lang;
    } cases[] = {
        {"ru_RU.UTF-8", Lang::Russian}, {"uk-UA", Lang::Russian}, {"UZ-Latn-UZ", Lang::Russian},
        {"be", Lang::Russian},          {"az_AZ", Lang::Russian}, {"en_GB.UTF-8", Lang::English},
        {"de-DE", Lang::English},       {"C", Lang::English},     {"", Lang::English},
        {"r", Lang::English},           {"POSIX", Lang::English}, {"kk_KZ", Lang::Russian},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Lang::from_locale(c.locale), c.lang) << c.locale;
    }
    EXPECT_EQ(choose(Lang::English, Lang::Russian), Lang::English);
    EXPECT_EQ(choose(std::nullopt, Lang::Russian), Lang::Russian);
    EXPECT_EQ(Lang::parse("en"), Lang::English);
    EXPECT_EQ(Lang::parse("ru"), Lang::Russian);
    EXPECT_EQ(Lang::parse("EN"), std::nullopt);
    EXPECT_EQ(Lang(Lang::English).code(), "en");
}

} // namespace
} // namespace wemb::i18n
