/*
 * Checks how JSON documents become account, friend and device records, and how two user-name
 * functions treat typed text. Most tests parse literal JSON, hand it to a read function and
 * compare the whole record, so a field that picks up a stray value fails too. Wrongly typed
 * members are the main subject: an account refuses the document, while the friend and device
 * readers drop the entry or fall back to a default. The tests share no state and can run in any
 * order.
 */
#include "model/people_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wemb::people {
namespace {

Json parse(const char *text) {
    return Json::parse(text);
}

QString q(const char *s) {
    return QString::fromUtf8(s);
}

// An account needs a "user" object with an id and a textual full_name; either may be empty, but
// neither may be missing. Beyond that the reader is lenient: an empty email becomes none, and a
// has_password of "yes" counts as false because it is not a JSON boolean.
TEST(PeopleRecords, AccountDocuments) {
    struct Case {
        const char *document;
        std::optional<AccountInfo> read;
    };
    const std::vector<Case> cases = {
        {R"({"user":{"id":"7","full_name":"Анна"},"email":"a@b.c","has_password":true})",
         AccountInfo{"7", q("Анна"), "a@b.c", true}},
        // A number id reads as its digits; members of "user" other than these two are not read.
        {R"({"user":{"id":42,"full_name":"","email":"in@user"},"has_password":"yes"})",
         AccountInfo{"42", "", std::nullopt, false}},
        {R"({"user":{"id":"","full_name":"x"},"email":""})", AccountInfo{"", "x", std::nullopt, false}},
        {R"({"user":{"id":"7"}})", std::nullopt},
        {R"({"user":{"full_name":"x"}})", std::nullopt},
        {R"({"user":{"id":"7","full_name":5}})", std::nullopt},
        {R"({"user":"7"})", std::nullopt},
        {R"({"id":"7","full_name":"x"})", std::nullopt},
        {R"([])", std::nullopt},
    };
    // An empty optional equals only another empty one, so a refused document can't pass for a
    // record whose fields are blank.
    for (const auto &c : cases)
        EXPECT_EQ(AccountInfo::read(parse(c.document)), c.read) << c.document;
}

// Of the five friends two survive: "2" has no name, the id 4 is a number, which this reader
// refuses although the account reader takes it, and "junk" is no object. An empty name is kept,
// while an empty username becomes none.
TEST(PeopleRecords, FriendsDocuments) {
    auto f = Friendship::read(parse(R"({
        "code":"c0de","username":"ann","username_change_at":1700000000,
        "friends":[{"id":"1","name":"Лев","username":"lev"},{"id":"2"},{"id":"3","name":"","username":""},
                   {"id":4,"name":"n"},"junk"],
        "incoming":{"id":"9","name":"x"},
        "outgoing":[{"id":"5","name":"@five","username":null}]})"));
    EXPECT_EQ(f.code, "c0de");
    EXPECT_EQ(f.username, QString("ann"));
    EXPECT_EQ(f.username_change_at, 1700000000);
    EXPECT_EQ(f.friends, (QList<Someone>{{"1", q("Лев"), "lev"}, {"3", "", std::nullopt}}));
    // A single object where a list is expected gives an empty list; the rest of the document is
    // still read.
    EXPECT_TRUE(f.incoming.empty());
    EXPECT_EQ(f.outgoing, (QList<Someone>{{"5", "@five", std::nullopt}}));

    struct Change {
        const char *document;
        std::optional<std::int64_t> at;
    };
    // The time must be a JSON integer that fits 64 signed bits. 9223372036854775808 is one past
    // the largest and gives none instead of wrapping to a negative number, while -3 is kept as it
    // is.
    for (const auto &c : std::vector<Change>{{R"({"username_change_at":1.5})", std::nullopt},
                                             {R"({"username_change_at":9223372036854775808})", std::nullopt},
                                             {R"({"username_change_at":9223372036854775807})", INT64_MAX},
                                             {R"({"username_change_at":-3})", -3},
                                             {R"({"username_change_at":"5"})", std::nullopt}})
        EXPECT_EQ(Friendship::read(parse(c.document)).username_change_at, c.at) << c.document;

    // There is no refusal for this record: a code of the wrong type and an empty username leave
    // the defaults.
    auto empty = Friendship::read(parse(R"({"code":7,"username":""})"));
    EXPECT_EQ(empty, Friendship{});
}

// Nine entries go in and seven come out: the one with an empty id and the bare 7 are dropped. The
// rest keep their order, so indexes 0 to 6 below are the ids a to g.
TEST(PeopleRecords, Devices) {
    auto list = devices(parse(R"({"sessions":[
        {"id":"a","current":true,"login_method":"email","platform":"ios","app_version":"2.4",
         "os_version":"iOS","device_name":"Phone","last_used_at":17,"location_city":"Тула"},
        {"id":""},
        {"id":"b"},
        {"id":"c","current":"true","login_method":"","platform":"","last_used_at":2.0},
        {"id":"d","login_method":"device"},
        {"id":"e","login_method":"sms"},
        {"id":"f","login_method":"Email"},
        {"id":"g","login_method":7},
        7]})"));
    ASSERT_EQ(list.size(), 7);
    EXPECT_EQ(list[0], (Device{"a", true, LoginMethod::Email, "ios", "2.4", "iOS", "Phone", q("Тула"), 17}));
    // Only the service's own words name a method; anything else is unknown, not the first method.
    EXPECT_EQ(list[3].login_method, LoginMethod::Device);
    // In order: no method, an empty one, "sms", "Email" with a capital, and a number.
    for (const int unknown : {1, 2, 4, 5, 6})
        EXPECT_EQ(list[unknown].login_method, LoginMethod::Unknown) << list[unknown].id.toStdString();
    EXPECT_EQ(list[1], (Device{"b", false, LoginMethod::Unknown, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, 0}));
    EXPECT_EQ(list[2].id, "c");
    // The text "true" is not a boolean. Likewise 2.0 is a floating-point number in JSON and gives
    // 0, though its value is whole.
    EXPECT_FALSE(list[2].current);
    EXPECT_EQ(list[2].platform, std::nullopt);
    EXPECT_EQ(list[2].last_used_at, 0);
    EXPECT_TRUE(devices(parse(R"({"sessions":{"id":"a"}})")).empty());
    EXPECT_TRUE(devices(parse(R"({})")).empty());
}

// A device's own name wins over its platform. Platform words match exactly, so "Android" with a
// capital gets the same general title as no platform at all.
TEST(PeopleRecords, DeviceTitles) {
    struct Case {
        std::optional<QString> name;
        std::optional<QString> platform;
        QString title;
    };
    const std::vector<Case> cases = {
        {"Мой ноутбук", "android", q("Мой ноутбук")},
        {std::nullopt, "android", "Android"},
        {std::nullopt, "ios", "iPhone"},
        {std::nullopt, "web", q("Браузер")},
        {std::nullopt, "windows", q("Компьютер")},
        {std::nullopt, "macos", q("Компьютер")},
        {std::nullopt, "linux", q("Компьютер")},
        {std::nullopt, "cli", q("Компьютер")},
        {std::nullopt, "Android", q("Устройство")},
        {std::nullopt, std::nullopt, q("Устройство")},
    };
    for (const auto &c : cases) {
        Device d;
        d.id = "x";
        d.device_name = c.name;
        d.platform = c.platform;
        EXPECT_EQ(d.title(), c.title) << c.platform.value_or("none").toStdString();
    }
}

// The order of steps shows here: outer blanks go first, then the leading at-signs, and the rest is
// lower-cased. Nothing is trimmed a second time, so "@ Ann" keeps its inner blank, and an at-sign
// at the end stays.
TEST(PeopleRecords, Handles) {
    EXPECT_EQ(handle(q("  @@Night_Owl ")), "night_owl");
    EXPECT_EQ(handle(q("@ Ann")), " ann");
    EXPECT_EQ(handle(q("\tЛЕВ@")), q("лев@"));
    EXPECT_EQ(handle(q("@@@")), "");
}

// A good name gives no problem. Two different texts report the others: one for the form, one for a
// well-formed name that can't be had.
TEST(PeopleRecords, UserNameForm) {
    const auto form = q("Имя: 4–20 символов, латинские буквы, цифры и «_», начинается с буквы.");
    const auto unavailable = q("Это имя недоступно. Выберите другое.");
    struct Case {
        std::string name;
        std::optional<QString> problem;
    };
    // Lengths 4 and 20 pass, 3 and 21 fail. An underscore may stand neither first, last nor
    // doubled. Exactly twelve characters, all from 0-9 and a-f, are unavailable: a "g" among them
    // or a length of eleven makes the name fine again.
    const std::vector<Case> cases = {
        {"abcd", std::nullopt},
        {"night_owl", std::nullopt},
        {"a1_b2", std::nullopt},
        {std::string(20, 'z'), std::nullopt},
        {"abc", form},
        {std::string(21, 'z'), form},
        {"1abc", form},
        {"_abc", form},
        {"abc_", form},
        {"ab__c", form},
        {"Abcd", form},
        {"ab-cd", form},
        {"лев_", form},
        {"", form},
        {"a1b2c3d4e5f6", unavailable},
        {"abcdefabcdef", unavailable},
        {"a1b2c3d4e5g6", std::nullopt},
        {"a1b2c3d4e5f", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(problem(c.name), c.problem) << c.name;
}

} // namespace
} // namespace wemb::people
