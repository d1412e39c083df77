#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "text/i18n.hpp"
#include "text/phrases.hpp"
#include "text/utf16.hpp"

namespace wemb::text {
namespace {

using i18n::Lang;
using i18n::NOW;

struct LanguageGuard {
    explicit LanguageGuard(Lang lang) { NOW = lang; }
    ~LanguageGuard() { NOW = Lang::Russian; }
};

TEST(Utf16, OffsetsBothWays) {
    const std::string text = "a😀б\xff"; // 1 + 4 + 2 + 1 bytes; 1 + 2 + 1 + 1 units
    const struct {
        std::size_t units;
        std::size_t byte;
    } to_bytes[] = {{0, 0}, {1, 1}, {2, 5}, {3, 5}, {4, 7}, {5, 8}, {6, 8}, {1000, 8}};
    for (const auto &c : to_bytes) {
        EXPECT_EQ(utf16::to_byte(text, c.units), c.byte) << c.units;
    }
    EXPECT_EQ(utf16::from_byte(text, 0), 0u);
    EXPECT_EQ(utf16::from_byte(text, 5), 3u);
    EXPECT_EQ(utf16::from_byte(text, 7), 4u);
    EXPECT_EQ(utf16::from_byte(text, 100), 5u);
    EXPECT_EQ(utf16::to_byte("", 3), 0u);
}

TEST(Bytes, UnitsRoundingAndSeparator) {
    const struct {
        std::uint64_t size;
        const char *russian;
        const char *english;
    } cases[] = {
        {0, "0 Б", "0 B"},
        {1023, "1023 Б", "1023 B"},
        {1024, "1 КБ", "1 KB"},
        {1025, "2 КБ", "2 KB"},
        {1048575, "1024 КБ", "1024 KB"},
        {1048576, "1,0 МБ", "1.0 MB"},
        {1048577, "1,1 МБ", "1.1 MB"},
        {1500000, "1,5 МБ", "1.5 MB"},
        {1073741823, "1024,0 МБ", "1024.0 MB"},
        {1073741824, "1,0 ГБ", "1.0 GB"},
        {18446744073709551615ull, "17179869184,0 ГБ", "17179869184.0 GB"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bytes(c.size), c.russian) << c.size;
        const LanguageGuard english(Lang::English);
        EXPECT_EQ(bytes(c.size), c.english) << c.size;
    }
}

TEST(Counts, RussianAndEnglishPluralForms) {
    const struct {
        std::int64_t n;
        const char *members;
        const char *comments;
        const char *english_members;
    } cases[] = {
        {0, "0 участников", "0 комментариев", "0 members"},
        {1, "1 участник", "1 комментарий", "1 member"},
        {2, "2 участника", "2 комментария", "2 members"},
        {4, "4 участника", "4 комментария", "4 members"},
        {5, "5 участников", "5 комментариев", "5 members"},
        {11, "11 участников", "11 комментариев", "11 members"},
        {12, "12 участников", "12 комментариев", "12 members"},
        {14, "14 участников", "14 комментариев", "14 members"},
        {21, "21 участник", "21 комментарий", "21 members"},
        {22, "22 участника", "22 комментария", "22 members"},
        {25, "25 участников", "25 комментариев", "25 members"},
        {101, "101 участник", "101 комментарий", "101 members"},
        {104, "104 участника", "104 комментария", "104 members"},
        {111, "111 участников", "111 комментариев", "111 members"},
        {114, "114 участников", "114 комментариев", "114 members"},
        {-1, "-1 участников", "-1 комментариев", "-1 members"},
        {-2, "-2 участников", "-2 комментариев", "-2 members"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(members(c.n), c.members);
        EXPECT_EQ(comments(c.n), c.comments);
        const LanguageGuard english(Lang::English);
        EXPECT_EQ(members(c.n), c.english_members);
    }
    EXPECT_EQ(messages(1), "1 сообщение");
    EXPECT_EQ(messages(3), "3 сообщения");
    EXPECT_EQ(messages(111), "111 сообщений");
    EXPECT_EQ(votes(21, false), "21 голос");
    EXPECT_EQ(votes(2, true), "2 ответа");
    EXPECT_EQ(votes(0, false), "Пока никто не голосовал");
    EXPECT_EQ(votes(0, true), "Пока никто не ответил");
    EXPECT_EQ(chats(1), "1 чат");
    EXPECT_EQ(chats(3), "3 чата");
    EXPECT_EQ(chats(12), "12 чатов");

    const LanguageGuard english(Lang::English);
    // A count never reads "1 a message" or "1 a chat", though the table's rows for the words alone say so.
    EXPECT_EQ(messages(1), "1 message");
    EXPECT_EQ(messages(21), "21 messages");
    EXPECT_EQ(chats(1), "1 chat");
    EXPECT_EQ(chats(2), "2 chats");
    EXPECT_EQ(comments(1), "1 comment");
    EXPECT_EQ(votes(1, false), "1 vote");
    EXPECT_EQ(votes(5, true), "5 answers");
    EXPECT_EQ(votes(0, true), "No one has answered yet");
    EXPECT_EQ(plural(1, "стикер", "стикера", "стикеров"), "sticker");
    EXPECT_EQ(plural(3, "стикер", "стикера", "стикеров"), "stickers");
}

// The tests below run the phrases in a chosen time zone.
class InZone : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        const char *old = std::getenv("TZ");
        saved_ = old == nullptr ? std::nullopt : std::optional<std::string>(old);
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        NOW = Lang::Russian;
    }

    // The Unix time of a local date and time of the zone.
    static std::uint32_t at(int year, int month, int day, int hour, int minute, int second = 0) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        parts.tm_isdst = -1;
        return static_cast<std::uint32_t>(std::mktime(&parts));
    }
    static LocalTime local(int year, int month, int day, int hour, int minute, int second = 0) {
        return LocalTime::of(at(year, month, day, hour, minute, second));
    }

private:
    std::optional<std::string> saved_;
};

TEST_P(InZone, LocalDatesAndDayDifferences) {
    const LocalTime t = local(2024, 7, 14, 23, 59, 59);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 7);
    EXPECT_EQ(t.day, 14);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(days_ago(t, local(2024, 7, 15, 0, 0)), 1);
    EXPECT_EQ(days_ago(t, local(2024, 7, 14, 0, 0)), 0);
    EXPECT_EQ(days_ago(t, local(2024, 7, 13, 23, 0)), -1);
    EXPECT_EQ(days_ago(local(2023, 12, 31, 12, 0), local(2024, 1, 1, 0, 1)), 1);
    EXPECT_EQ(days_ago(local(2024, 2, 28, 12, 0), local(2024, 3, 1, 0, 1)), 2);
    EXPECT_TRUE(same_day(at(2024, 7, 14, 0, 0), at(2024, 7, 14, 23, 59)));
    EXPECT_FALSE(same_day(at(2024, 7, 14, 23, 59), at(2024, 7, 15, 0, 0)));
}

TEST_P(InZone, AroundMidnightAndTheNewYear) {
    const LocalTime now = local(2024, 1, 1, 0, 10);
    const std::uint32_t late_yesterday = at(2023, 12, 31, 23, 59);
    const std::uint32_t earlier = at(2023, 12, 29, 10, 0);
    const std::uint32_t this_morning = at(2024, 1, 1, 0, 5);

    EXPECT_EQ(row_time(late_yesterday, now), "вчера");
    EXPECT_EQ(row_time(this_morning, now), "00:05");
    EXPECT_EQ(row_time(earlier, now), "29.12.2023");
    EXPECT_EQ(day_title(late_yesterday, now), "Вчера");
    EXPECT_EQ(day_title(this_morning, now), "Сегодня");
    EXPECT_EQ(day_title(earlier, now), "29 декабря 2023");
    EXPECT_EQ(last_seen(late_yesterday, now), "был(а) вчера в 23:59");
    EXPECT_EQ(last_seen(this_morning, now), "был(а) в 00:05");
    EXPECT_EQ(last_seen(earlier, now), "был(а) 29.12.2023");
    EXPECT_EQ(last_seen(static_cast<std::uint32_t>(now.unix - 30), now), "был(а) только что");
    EXPECT_EQ(last_seen(static_cast<std::uint32_t>(now.unix + 3600), now), "был(а) только что");
    // Thirty seconds before a midnight is "just now" whatever the date says.
    EXPECT_EQ(last_seen(at(2023, 12, 31, 23, 59, 50), local(2024, 1, 1, 0, 0, 20)), "был(а) только что");

    const LocalTime summer = local(2024, 7, 20, 12, 0);
    EXPECT_EQ(row_time(at(2024, 1, 5, 8, 0), summer), "5 января");
    EXPECT_EQ(last_seen(at(2024, 1, 5, 14, 30), summer), "был(а) 5 января в 14:30");
    EXPECT_EQ(row_time(at(2024, 7, 21, 8, 0), summer), "21 июля"); // tomorrow is "another day"

    NOW = Lang::English;
    EXPECT_EQ(row_time(late_yesterday, now), "yesterday");
    EXPECT_EQ(row_time(earlier, now), "29.12.2023");
    EXPECT_EQ(day_title(earlier, now), "December 29, 2023");
    EXPECT_EQ(day_title(late_yesterday, now), "Yesterday");
    EXPECT_EQ(last_seen(late_yesterday, now), "last seen yesterday at 23:59");
    EXPECT_EQ(last_seen(earlier, now), "last seen 29.12.2023");
    EXPECT_EQ(last_seen(at(2024, 1, 5, 14, 30), summer), "last seen January 5 at 14:30");
    EXPECT_EQ(day_month(LocalTime::of(at(2024, 1, 5, 12, 0))), "January 5");
}

TEST_P(InZone, DeadlinesAndScheduledTimes) {
    const LocalTime now = local(2024, 12, 31, 12, 0);
    const std::uint32_t tomorrow = at(2025, 1, 1, 9, 5);
    const std::uint32_t today = at(2024, 12, 31, 18, 30);
    const std::uint32_t later = at(2025, 1, 2, 10, 0);
    const std::uint32_t this_year = at(2024, 12, 1, 7, 45);

    EXPECT_EQ(clock(tomorrow), "09:05");
    EXPECT_EQ(until(tomorrow, now), "до завтра, 09:05");
    EXPECT_EQ(until(today, now), "до 18:30");
    EXPECT_EQ(until(later, now), "до 2 января 2025, 10:00");
    EXPECT_EQ(until(this_year, now), "до 1 декабря, 07:45");
    EXPECT_EQ(scheduled(tomorrow, now), "Завтра в 9:05");
    EXPECT_EQ(scheduled(today, now), "Сегодня в 18:30");
    EXPECT_EQ(scheduled(later, now), "2 января 2025 в 10:00");
    EXPECT_EQ(scheduled(this_year, now), "1 декабря в 7:45");

    NOW = Lang::English;
    EXPECT_EQ(until(tomorrow, now), "until tomorrow, 09:05");
    EXPECT_EQ(until(today, now), "until 18:30");
    EXPECT_EQ(until(later, now), "until January 2, 2025, 10:00");
    EXPECT_EQ(until(this_year, now), "until December 1, 07:45");
    EXPECT_EQ(scheduled(tomorrow, now), "Tomorrow at 9:05");
    EXPECT_EQ(scheduled(later, now), "January 2, 2025 at 10:00");
    EXPECT_EQ(scheduled(this_year, now), "December 1 at 7:45");
}

INSTANTIATE_TEST_SUITE_P(Zones, InZone, ::testing::Values("Europe/Moscow", "America/New_York"),
                         [](const auto &info) {
                             return std::string(info.param).substr(std::string(info.param).find('/') + 1);
                         });

TEST(TimeZones, OneMomentIsADifferentDayInTwoZones) {
    // 2024-01-01 02:30 UTC: New Year in Moscow, still New Year's Eve in New York.
    const std::uint32_t moment = 1704076200;
    setenv("TZ", "Europe/Moscow", 1);
    tzset();
    const LocalTime moscow = LocalTime::of(moment);
    setenv("TZ", "America/New_York", 1);
    tzset();
    const LocalTime new_york = LocalTime::of(moment);
    unsetenv("TZ");
    tzset();
    EXPECT_EQ(moscow.day, 1);
    EXPECT_EQ(moscow.hour, 5);
    EXPECT_EQ(new_york.day, 31);
    EXPECT_EQ(new_york.hour, 21);
    EXPECT_EQ(days_ago(new_york, moscow), 1);
}

} // namespace
} // namespace wemb::text
