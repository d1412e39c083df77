// The community tools' own rules as tables: what each form sends, the log's pages and rows, a banned
// person's row.
#include "model/rows.hpp"
#include "shell/communities/audit.hpp"
#include "shell/communities/automod.hpp"
#include "shell/communities/bans.hpp"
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
        const auto rules = rules_to_send(c.typed);
        ASSERT_EQ(rules.has_value(), c.sent.has_value()) << c.label;
        if (rules) {
            EXPECT_EQ(QString::fromStdString(*rules), *c.sent) << c.label;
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

std::vector<wemb_proto::v1::SpaceAuditEntry> page_of(int size, std::int64_t first_id) {
    std::vector<wemb_proto::v1::SpaceAuditEntry> out(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        out[std::size_t(i)].set_id(first_id - i);
    return out;
}

TEST(AuditLog, PagesOfFiftyOfferMoreAndFailuresKeepWhatIsShown) {
    const QString waiting = "Загрузка…";
    const QString failed = "Не удалось загрузить журнал.";
    AuditPages empty;
    empty.loading = true;
    EXPECT_EQ(empty.state(), waiting);
    empty.take(page_of(0, 0));
    EXPECT_TRUE(empty.state().startsWith("Пока ничего не происходило."));
    EXPECT_FALSE(empty.more_shown());

    AuditPages full;
    full.loading = true;
    full.take(page_of(50, 100));
    EXPECT_TRUE(full.more_shown());
    EXPECT_EQ(full.state(), QString());
    full.loading = true;
    EXPECT_FALSE(full.more_shown()) << "never asked twice at once";
    full.take(std::nullopt);
    EXPECT_TRUE(full.more_shown()) << "a failed later page offers the same page again";
    EXPECT_EQ(full.entries.size(), 50u);
    full.loading = true;
    full.take(page_of(0, 0));
    EXPECT_FALSE(full.more_shown());
    EXPECT_EQ(full.entries.size(), 50u);

    AuditPages short_page;
    short_page.take(page_of(49, 49));
    EXPECT_FALSE(short_page.more_shown());

    AuditPages first_failed;
    first_failed.loading = true;
    first_failed.take(std::nullopt);
    EXPECT_EQ(first_failed.state(), failed);
    EXPECT_FALSE(first_failed.more_shown());
}

TEST(AuditLog, RowsNameTheCommunitysRolesAndSectionsAndLeaveAMissingTimeEmpty) {
    store::Community community;
    store::CommunityRole role;
    role.id = 5;
    role.name = QStringLiteral("Ведущие");
    community.roles = {role};
    store::Section section;
    section.id = 40;
    section.name = QStringLiteral("мемы");
    community.sections = {section};
    auto entry = [](std::int64_t id, const char *action, const char *key, const char *value) {
        wemb_proto::v1::SpaceAuditEntry e;
        e.set_id(id);
        e.set_actor_id(1);
        e.set_actor_name("Ира");
        e.set_action(action);
        if (key != nullptr)
            (*e.mutable_payload()->mutable_fields())[key].set_string_value(value);
        return e;
    };
    struct Case {
        wemb_proto::v1::SpaceAuditEntry entry;
        const char *icon;
        QString sentence;
    };
    for (const Case &c : {
             Case{entry(1, "roles", "added", "5"), "users",
                  "\u2068Ира\u2069 создал(а) роль «\u2068Ведущие\u2069»"},
             Case{entry(2, "structure", "added", "99"), "hash", "\u2068Ира\u2069 добавил(а) чат"},
             Case{entry(3, "message_deleted", "section", "40"), "trash",
                  "\u2068Ира\u2069 удалил(а) сообщение: участника в «\u2068мемы\u2069»"},
             Case{entry(4, "dance", nullptr, nullptr), "pencil", "\u2068Ира\u2069: dance"},
         }) {
        const AuditRow row = audit_row(c.entry, community, 1'800'000'000);
        EXPECT_EQ(row.icon, c.icon) << c.entry.action();
        EXPECT_EQ(row.sentence, c.sentence) << c.entry.action();
        EXPECT_EQ(row.time, QString()) << "no created_at, no time";
        EXPECT_EQ(row.key, QStringLiteral("audit-%1").arg(c.entry.id()));
    }
    auto dated = entry(5, "info", "rules", "");
    dated.set_created_at(1'800'000'000 - 60);
    EXPECT_FALSE(audit_row(dated, community, 1'800'000'000).time.isEmpty());
}

TEST(BannedList, ARowShowsTheUsernameOnlyWhenThereIsOne) {
    wemb_proto::v1::Person person;
    person.set_id(42);
    person.set_name("Бэз");
    BannedRow row = banned_row(person);
    EXPECT_EQ(row.key, "space-unban-42");
    EXPECT_EQ(row.username, QString());
    EXPECT_EQ(row.account, QString());
    person.set_username("baz");
    person.set_mobile_account_id("acc-42");
    row = banned_row(person);
    EXPECT_EQ(row.username, "@baz");
    EXPECT_EQ(row.account, "acc-42");
    // A peer's megabyte becomes one line's worth.
    const std::string huge(1 << 20, 'x');
    person.set_name(huge);
    person.set_username(huge);
    person.set_mobile_account_id(huge);
    row = banned_row(person);
    for (const QString &text : {row.name, row.username, row.account})
        EXPECT_LE(std::size_t(text.size()), store::kLineCharacters + 2);
}

} // namespace
} // namespace wemb::shell::order
