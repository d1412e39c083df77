/*
 * Checks how a JSON service record is read and then worded as a sentence for one reader. Records
 * go through parse into a Service; describe then takes that, the sender's name and id, and the
 * reader's id, and the result is compared with exact text. The call tests skip the JSON and build
 * a CallRecord directly. The wording follows the global i18n::NOW: only the English test changes
 * it, and the other sentence tests expect Russian.
 */
#include <gtest/gtest.h>

#include "text/i18n.hpp"
#include "text/service.hpp"

namespace wemb::service {
namespace {

using Json = nlohmann::json;

// The two ids must differ, since a sentence is in the second person only when sender and reader
// match.
constexpr std::int64_t kMe = 100;
constexpr std::int64_t kSender = 200;

// A record that fails to parse is reported with its JSON, and the test goes on with a default
// Service instead of reading an empty optional.
Service service_of(const Json &json) {
    auto parsed = parse(json);
    EXPECT_TRUE(parsed.has_value()) << json;
    return parsed.value_or(Service{});
}

TEST(ServiceParse, ReadsTheRecordAndSkipsWhatDoesNotFit) {
    // Without a non-empty string under "type" there is no record at all; misfits in other fields
    // cost only that field.
    for (const Json &none :
         {Json(nullptr), Json::array(), Json::object(), Json{{"type", ""}}, Json{{"type", 5}}}) {
        EXPECT_EQ(parse(none), std::nullopt) << none;
    }
    // Of the users, "5" and 7 fit. "abc" and 1.5 are not whole numbers, and 9223372036854775808 is
    // 2^63, one more than a signed 64-bit id holds.
    const auto service = service_of({
        {"type", "add"},
        {"title", ""},
        {"users", {"5", 7, "abc", 1.5, "9223372036854775808"}},
        {"user", "-12"},
        {"role", ""},
        {"via", "link"},
        {"removed", "yes"},
        {"names", {{"+3", "Три"}, {"abc", "x"}, {"4", 4}, {"-", "x"}, {"3", "Три снова"}}},
        {"call", {{"video", true}, {"reason", ""}, {"duration", 4294967296}}},
    });
    EXPECT_EQ(service.type, "add");
    // An empty title stays an empty string, while the empty role below reads as absent.
    EXPECT_EQ(service.title, "");
    EXPECT_EQ(service.users, (std::vector<std::int64_t>{5, 7}));
    EXPECT_EQ(service.user, -12);
    EXPECT_EQ(service.role, std::nullopt);
    EXPECT_EQ(service.via, "link");
    // "yes" is a string and not a JSON true, so the flag stays false.
    EXPECT_FALSE(service.removed);
    // Both "+3" and "3" could mean id 3, and the text under "3" must be the one that remains. Id 4
    // goes because its name is a number.
    EXPECT_EQ(service.names, (std::map<std::int64_t, std::string>{{3, "Три снова"}}));
    ASSERT_TRUE(service.call);
    // The empty reason reads as absent, and 4294967296 is 2^32, one past the largest duration
    // kept. The video flag survives both.
    EXPECT_EQ(*service.call, (CallRecord{std::nullopt, std::nullopt, true}));

    // parse must accept ordered_json too, and 4294967295 is the largest duration that fits.
    const auto ordered =
        parse(nlohmann::ordered_json{{"type", "call"}, {"call", {{"duration", 4294967295u}}}});
    ASSERT_TRUE(ordered && ordered->call);
    EXPECT_EQ(ordered->call->duration, 4294967295u);
    // A "call" that is not an object leaves the field empty but does not reject the record.
    EXPECT_EQ(service_of({{"type", "call"}, {"call", "x"}}).call, std::nullopt);
}

// An empty sender stands for kSender, somebody other than the reader, and not for an unknown
// sender. The reader is kMe throughout.
std::string described(const Json &json, std::optional<std::int64_t> sender,
                      std::optional<std::string_view> name = "Ира") {
    return describe(service_of(json), name, sender.value_or(kSender), kMe);
}

TEST(ServiceDescribe, SentencesForTheSenderAndForOthers) {
    // Id 3 has no name here on purpose of the cases below: three users become a count, and a lone
    // unnamed user becomes a general word.
    const Json names = {{"1", "Олег"}, {"2", "Анна"}};
    // Names and titles from the record are expected between U+2068 and U+2069, while the client's
    // own words, such as the one for "you", stand bare. Types and "via" values are case-sensitive:
    // "Link" loses the link wording, and "Create" gets the same general sentence as the unknown
    // "kick".
    const struct {
        Json record;
        std::string mine;
        std::string others;
    } cases[] = {
        {{{"type", "create"}, {"title", "Матан"}},
         "Вы создали группу «\u2068Матан\u2069»",
         "\u2068Ира\u2069 создал(а) группу «\u2068Матан\u2069»"},
        {{{"type", "add"}, {"users", {1, 2}}, {"names", names}},
         "Вы добавили \u2068Олег\u2069, \u2068Анна\u2069",
         "\u2068Ира\u2069 добавил(а) \u2068Олег\u2069, \u2068Анна\u2069"},
        {{{"type", "add"}, {"users", {kMe}}}, "Вы добавили вас", "\u2068Ира\u2069 добавил(а) вас"},
        {{{"type", "add"}, {"users", {1, 2, 3}}, {"names", names}},
         "Вы добавили 3 участников",
         "\u2068Ира\u2069 добавил(а) 3 участников"},
        {{{"type", "add"}, {"users", {3}}}, "Вы добавили участника", "\u2068Ира\u2069 добавил(а) участника"},
        {{{"type", "add"}}, "Вы добавили 0 участников", "\u2068Ира\u2069 добавил(а) 0 участников"},
        {{{"type", "remove"}}, "Вы исключили участника", "\u2068Ира\u2069 исключил(а) участника"},
        {{{"type", "remove"}, {"user", 1}, {"names", names}},
         "Вы исключили \u2068Олег\u2069",
         "\u2068Ира\u2069 исключил(а) \u2068Олег\u2069"},
        {{{"type", "leave"}}, "Вы покинули группу", "\u2068Ира\u2069 покинул(а) группу"},
        {{{"type", "join"}, {"via", "link"}},
         "Вы присоединились к группе по ссылке",
         "\u2068Ира\u2069 присоединился(-лась) к группе по ссылке"},
        {{{"type", "join"}, {"via", "request"}, {"users", {2}}, {"names", names}},
         "Вы приняли в группу \u2068Анна\u2069",
         "\u2068Ира\u2069 принял(а) в группу \u2068Анна\u2069"},
        {{{"type", "join"}, {"via", "Link"}},
         "Вы присоединились к группе",
         "\u2068Ира\u2069 присоединился(-лась) к группе"},
        {{{"type", "role"}, {"role", "admin"}, {"user", kMe}},
         "Вы назначили вас администратором",
         "\u2068Ира\u2069 назначил(а) вас администратором"},
        {{{"type", "role"}, {"role", "member"}, {"user", 1}, {"names", names}},
         "Вы сняли \u2068Олег\u2069 с должности администратора",
         "\u2068Ира\u2069 снял(а) \u2068Олег\u2069 с должности администратора"},
        {{{"type", "role"}, {"role", "moderator"}},
         "Вы сняли участника с должности администратора",
         "\u2068Ира\u2069 снял(а) участника с должности администратора"},
        {{{"type", "role"}, {"role", "owner"}, {"user", kMe}},
         "Теперь вы владелец группы",
         "Теперь вы владелец группы"},
        {{{"type", "role"}, {"role", "owner"}, {"user", 2}, {"names", names}},
         "\u2068Анна\u2069 теперь владелец группы",
         "\u2068Анна\u2069 теперь владелец группы"},
        {{{"type", "role"}, {"role", "owner"}},
         "Участник теперь владелец группы",
         "Участник теперь владелец группы"},
        {{{"type", "title"}, {"title", "Новое"}},
         "Вы изменили название группы на «\u2068Новое\u2069»",
         "\u2068Ира\u2069 изменил(а) название группы на «\u2068Новое\u2069»"},
        {{{"type", "photo"}, {"removed", true}},
         "Вы удалили фото группы",
         "\u2068Ира\u2069 удалил(а) фото группы"},
        {{{"type", "photo"}}, "Вы изменили фото группы", "\u2068Ира\u2069 изменил(а) фото группы"},
        {{{"type", "pin"}}, "Вы закрепили сообщение", "\u2068Ира\u2069 закрепил(а) сообщение"},
        {{{"type", "video_chat"}}, "Вы начали видеочат", "\u2068Ира\u2069 начал(а) видеочат"},
        {{{"type", "video_chat_end"}, {"call", {{"duration", 90}}}},
         "Видеочат завершён",
         "Видеочат завершён"},
        {{{"type", "call"}}, "Звонок", "Звонок"},
        {{{"type", "call"}, {"call", {{"duration", 95}}}},
         "Исходящий звонок · 2 мин",
         "Входящий звонок · 2 мин"},
        {{{"type", "Create"}}, "Изменение в группе", "Изменение в группе"},
        {{{"type", "kick"}}, "Изменение в группе", "Изменение в группе"},
    };
    // Each record is described twice, first as sent by the reader and then by kSender; sentences
    // that do not mention the sender, such as a new owner's, must come out the same.
    for (const auto &c : cases) {
        EXPECT_EQ(described(c.record, kMe), c.mine) << c.record;
        EXPECT_EQ(described(c.record, std::nullopt), c.others) << c.record;
    }
    // With no sender name the general word takes its place, without isolation marks.
    EXPECT_EQ(described({{"type", "leave"}}, std::nullopt, std::nullopt), "Участник покинул(а) группу");
    // Without a known reader nobody is "you".
    EXPECT_EQ(describe(service_of({{"type", "add"}, {"users", {kMe}}}), "Ира", kMe, std::nullopt),
              "\u2068Ира\u2069 добавил(а) участника");
}

TEST(ServiceDescribe, English) {
    // This is global state, so it is set back at the end. The checks between are EXPECT and not
    // ASSERT, because a fatal one would return before that.
    i18n::NOW = i18n::Lang::English;
    EXPECT_EQ(described({{"type", "add"}, {"users", {kMe}}}, std::nullopt), "\u2068Ира\u2069 added you");
    // Two users without names give a count, where two named ones would be listed.
    EXPECT_EQ(described({{"type", "add"}, {"users", {1, 2}}}, kMe), "You added 2 members");
    EXPECT_EQ(described({{"type", "role"}, {"role", "owner"}, {"user", kMe}}, std::nullopt),
              "You are now the owner of the group");
    EXPECT_EQ(described({{"type", "pin"}}, std::nullopt, std::nullopt), "Participant pinned a message");
    EXPECT_EQ(
        described({{"type", "call"}, {"call", {{"video", true}, {"reason", "declined"}}}}, std::nullopt),
        "Declined video call");
    // 3630 seconds are 60.5 minutes, which round up to 61 and so read as 1 h 1 min.
    EXPECT_EQ(described({{"type", "call"}, {"call", {{"duration", 3630}}}}, kMe),
              "Outgoing call · 1 h 1 min");
    i18n::NOW = i18n::Lang::Russian;
}

TEST(CallRecords, TitlesAndTalkTimes) {
    // Under 60 seconds the time is in seconds; from there it is rounded to the nearest minute,
    // halves up, before hours are split off. So 89 gives 1 min, 90 gives 2 min, and 3570 gives 60
    // min, written as 1 h. A missed call shows no time even with a duration of 30, and an
    // unanswered outgoing call reads as cancelled whatever the reason.
    const struct {
        CallRecord call;
        bool outgoing;
        std::string line;
    } cases[] = {
        {{std::nullopt, 0, false}, false, "Входящий звонок · 0 с"},
        {{std::nullopt, 59, false}, true, "Исходящий звонок · 59 с"},
        {{"hangup", 60, false}, false, "Входящий звонок · 1 мин"},
        {{"hangup", 89, true}, false, "Входящий видеозвонок · 1 мин"},
        {{"hangup", 90, false}, false, "Входящий звонок · 2 мин"},
        {{"hangup", 3569, false}, false, "Входящий звонок · 59 мин"},
        {{"hangup", 3570, false}, false, "Входящий звонок · 1 ч"},
        {{"hangup", 3630, false}, false, "Входящий звонок · 1 ч 1 мин"},
        {{"hangup", 7199, false}, false, "Входящий звонок · 2 ч"},
        {{"hangup", 4294967295u, false}, false, "Входящий звонок · 1193046 ч 28 мин"},
        {{"hangup", std::nullopt, false}, false, "Входящий звонок"},
        {{"missed", 30, false}, false, "Пропущенный звонок"},
        {{"missed", std::nullopt, false}, true, "Отменённый звонок"},
        {{"declined", std::nullopt, true}, false, "Отклонённый видеозвонок"},
        {{"declined", std::nullopt, false}, true, "Отменённый звонок"},
        {{"busy", std::nullopt, false}, false, "Пропущенный звонок"},
        {{"failed", std::nullopt, false}, true, "Отменённый звонок"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.call.line(c.outgoing), c.line);
    }
    // title gives the wording alone, so the 100 seconds do not appear.
    EXPECT_EQ((CallRecord{"hangup", 100, true}).title(true), "Исходящий видеозвонок");
}

} // namespace
} // namespace wemb::service
