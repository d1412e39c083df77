// The community tools' own rules as tables: what each form sends, the log's pages and rows, a banned
// person's row.
#include "shell/communities/rules.hpp"
#include "text/i18n.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::order {
namespace {

QString repeated(const QString &piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(RulesEditor, TrimsCountsCodePointsAndNotesTheTextAsTyped) {
    const QString long_note = "Не больше 2000 знаков.";
    struct Case {
        const char *label;
        QString typed;
        std::optional<QString> sent;
        bool noted_long;
    };
    const QString two_thousand = repeated(QStringLiteral("ж"), 2000);
    const QString faces = repeated(QStringLiteral("😀"), 2000);
    for (const Case &c : {
             Case{"2000 Cyrillic letters", two_thousand, two_thousand, false},
             Case{"2001 letters", two_thousand + "ж", std::nullopt, true},
             Case{"2000 and trailing blanks", two_thousand + "   ", two_thousand, true},
             Case{"2000 pictographs of two UTF-16 units", faces, faces, false},
             Case{"blanks and line breaks remove the rules", " \n \n\t", QString(), false},
             Case{"trimmed at both ends", "  1. Без спама\n", "1. Без спама", false},
         }) {
        const auto op = rules_request(402, c.typed);
        ASSERT_EQ(op.has_value(), c.sent.has_value()) << c.label;
        if (op) {
            EXPECT_EQ(op->space_edit().space_id(), 402) << c.label;
            ASSERT_TRUE(op->space_edit().has_rules()) << c.label;
            EXPECT_EQ(QString::fromStdString(op->space_edit().rules()), *c.sent) << c.label;
            EXPECT_FALSE(op->space_edit().has_title() || op->space_edit().has_notify()) << c.label;
        }
        EXPECT_EQ(rules_note(c.typed) == long_note, c.noted_long) << c.label;
    }
}

} // namespace
} // namespace wemb::shell::order
