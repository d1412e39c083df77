// The community tools' own rules as tables: what each form sends, the log's pages and rows, a banned
// person's row.
#include "shell/communities/automod.hpp"
#include "shell/communities/rules.hpp"
#include "shell/communities/self_roles.hpp"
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

TEST(SelfRoles, KeepsRolesThatCannotBeTakenAndSendsTheChosenAscending) {
    auto role = [](std::int64_t id, bool offered) {
        store::CommunityRole r;
        r.id = id;
        r.self_assignable = offered;
        return r;
    };
    store::Community community;
    community.roles = {role(9, true), role(7, false), role(4, true)};
    struct Case {
        const char *label;
        std::vector<std::int64_t> held;
        std::set<std::int64_t> chosen;
        std::vector<std::int64_t> sent;
    };
    for (const Case &c : {
             Case{"turning the offered one off keeps the other", {9, 7}, {}, {7}},
             Case{"two turned on go ascending", {}, {9, 4}, {4, 9}},
             Case{"untouched: kept ones in order, then held offered ones", {9, 7, 4}, {4, 9}, {7, 4, 9}},
         }) {
        community.my_roles = c.held;
        EXPECT_EQ(new_roles(community, c.chosen), c.sent) << c.label;
    }
    community.my_roles = {9, 7};
    EXPECT_EQ(held_choices(community), (std::set<std::int64_t>{9}));

    // Role 9 stops being self-assignable while the picker is open.
    community.roles[0].self_assignable = false;
    community.my_roles = {9};
    EXPECT_EQ(new_roles(community, {}), (std::vector<std::int64_t>{9}))
        << "held, so kept whatever the switch";
    community.my_roles = {};
    EXPECT_EQ(new_roles(community, {9}), (std::vector<std::int64_t>{})) << "only switched on: dropped";

    for (const auto &[color, dot] : std::vector<std::pair<std::optional<std::int64_t>, int>>{
             {std::nullopt, -1}, {0, 0}, {3, 3}, {6, 6}, {7, -1}, {-1, -1}})
        EXPECT_EQ(dot_colour(color), dot) << color.value_or(-100);
}

TEST(Automoderation, TheLimitIsAWholeNumberClampedAndTheWordsAreSplitAndTrimmed) {
    struct Limit {
        const char *typed;
        std::optional<std::int32_t> sent;
    };
    for (const Limit &c : {
             Limit{" 7 ", 7},
             Limit{"+7", 7},
             Limit{"0", 1},
             Limit{"-3", 1},
             Limit{"120", 50},
             Limit{"50", 50},
             Limit{"-9223372036854775808", 1},
             Limit{"9223372036854775807", 50},
             Limit{"9223372036854775808", std::nullopt},
             Limit{"", std::nullopt},
             Limit{"  ", std::nullopt},
             Limit{"+", std::nullopt},
             Limit{"-", std::nullopt},
             Limit{"пять", std::nullopt},
             Limit{"2.5", std::nullopt},
             Limit{"+-2", std::nullopt},
             Limit{"1 2", std::nullopt},
         })
        EXPECT_EQ(mention_limit(QString::fromUtf8(c.typed)), c.sent) << c.typed;

    struct Words {
        const char *typed;
        std::vector<std::string> sent;
    };
    for (const Words &c : {
             Words{" казино ,\n\n, ставки , Ёлка ,", {"казино", "ставки", "Ёлка"}},
             Words{"", {}},
             Words{" , \n ,", {}},
             Words{"спам, спам", {"спам", "спам"}},
         })
        EXPECT_EQ(forbidden_words(QString::fromUtf8(c.typed)), c.sent) << c.typed;
}

} // namespace
} // namespace wemb::shell::order
