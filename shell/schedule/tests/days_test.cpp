// Day labels, local moments across clock changes in two time zones, and the check of the picker's choice.
#include "model/settings.hpp"
#include "shell/schedule/days.hpp"
#include "shell/schedule/schedule.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace wemb::shell::scheduled {
namespace {

using namespace std::chrono;

// The process's time zone for the life of one test.
struct Zone {
    // TZ belongs to the whole process, so the old value is put back for the tests that follow. It
    // is copied into a string because setenv may invalidate the pointer getenv returned.
    std::string before;
    // Tells an unset TZ from one set to an empty string; the two are restored differently.
    bool had = false;
    explicit Zone(const char *zone) {
        if (const char *tz = std::getenv("TZ")) {
            before = tz;
            had = true;
        }
        setenv("TZ", zone, 1);
        // Makes the C library read the changed TZ; the destructor does the same after restoring
        // it.
        tzset();
    }
    ~Zone() {
        if (had)
            setenv("TZ", before.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

using testing::English;

constexpr Date ymd(int y, unsigned m, unsigned d) {
    return Date{year(y), month(m), day(d)};
}

// Unix seconds of a UTC wall time.
std::int64_t utc(int y, unsigned m, unsigned d, int h, int min) {
    // sys_days counts whole days since 1970-01-01, so no time zone enters: 2 January 1970, 01:30
    // gives 86400 + 5400 = 91800.
    return std::int64_t(sys_days(ymd(y, m, d)).time_since_epoch().count()) * 86400 + h * 3600 + min * 60;
}

TEST(DayLabel, NamesDaysRelativeToToday) {
    const Date today = ymd(2025, 3, 6);
    struct Case {
        Date date;
        const char *ru;
        const char *en;
    };
    // Yesterday has no word of its own and takes the weekday form. The year appears on both sides
    // of 2025: for 2 January 2026 ahead and 30 December 2024 behind.
    const Case cases[] = {
        {ymd(2025, 3, 6), "Сегодня", "Today"},
        {ymd(2025, 3, 7), "Завтра", "Tomorrow"},
        {ymd(2025, 3, 8), "сб, 8 марта", "Sat, March 8"},
        {ymd(2025, 3, 5), "ср, 5 марта", "Wed, March 5"},
        {ymd(2026, 1, 2), "пт, 2 января 2026", "Fri, January 2, 2026"},
        {ymd(2024, 12, 30), "пн, 30 декабря 2024", "Mon, December 30, 2024"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(day_label(c.date, today), QString::fromUtf8(c.ru));
    // The Russian loop has to come first: the labels are English while this object lives.
    English english;
    for (const auto &c : cases)
        EXPECT_EQ(day_label(c.date, today), QString::fromUtf8(c.en));
}

TEST(DayLabel, DaysAcrossClockChangesInTwoZones) {
    for (const char *zone : {"Europe/Berlin", "America/New_York"}) {
        Zone z(zone);
        // Noon the day before the spring change; the list runs on through it day by day.
        const std::int64_t now =
            std::string(zone) == "Europe/Berlin" ? utc(2025, 3, 29, 11, 0) : utc(2025, 3, 8, 17, 0);
        // Both moments are 12:00 local time, at UTC+1 in Berlin and UTC-5 in New York, and the
        // next day, days[1], is the 23-hour one.
        const Date today = local_date(now);
        const auto days = days_from(today, 367);
        ASSERT_EQ(days.size(), 367u);
        // Today is the first of the 367 entries, so the last lies 366 days ahead.
        EXPECT_EQ(days.back(), Date(sys_days(today) + std::chrono::days(366)));
        EXPECT_EQ(day_label(days[1], today), "Завтра") << zone;
        for (std::size_t i = 1; i < days.size(); ++i)
            ASSERT_EQ((sys_days(days[i]) - sys_days(days[i - 1])).count(), 1) << zone;
        EXPECT_EQ(days_from(today, 31).back(), Date(sys_days(today) + std::chrono::days(30)));
    }
    // A zone whose clock jumps over midnight still names that day by its own date.
    Zone chile("America/Santiago");
    // On 7 September 2025 the clock in Santiago goes from 00:00 to 01:00, so that day has no
    // midnight. A label worked out from local midnight could slip to Saturday the 6th.
    EXPECT_EQ(day_label(ymd(2025, 9, 7), ymd(2025, 9, 5)), "вс, 7 сентября");
}

TEST(LocalMoment, GapsHaveNoMomentAndRepeatsTakeTheEarlier) {
    struct Case {
        const char *zone;
        Date date;
        int h, m;
        std::optional<std::int64_t> moment;
    };
    // Berlin skips 02:00 to 03:00 on 30 March, so 02:30 has no moment and 03:00 is 01:00 UTC. On
    // 26 October 02:30 comes twice, at 00:30 and 01:30 UTC, and the first is expected. New York's
    // 01:30 on 2 November likewise comes at 05:30 and 06:30 UTC.
    const Case cases[] = {
        {"Europe/Berlin", ymd(2025, 3, 30), 2, 30, std::nullopt},
        {"Europe/Berlin", ymd(2025, 3, 30), 3, 0, utc(2025, 3, 30, 1, 0)},
        {"Europe/Berlin", ymd(2025, 10, 26), 2, 30, utc(2025, 10, 26, 0, 30)},
        {"Europe/Berlin", ymd(2025, 7, 1), 12, 0, utc(2025, 7, 1, 10, 0)},
        {"America/New_York", ymd(2025, 3, 9), 2, 30, std::nullopt},
        {"America/New_York", ymd(2025, 11, 2), 1, 30, utc(2025, 11, 2, 5, 30)},
        {"America/New_York", ymd(2025, 1, 15), 23, 59, utc(2025, 1, 16, 4, 59)},
    };
    for (const auto &c : cases) {
        Zone z(c.zone);
        EXPECT_EQ(local_moment(c.date, c.h, c.m), c.moment) << c.zone << " " << c.h << ":" << c.m;
    }
}

TEST(Check, TheChoiceAgainstTheClockAndTheLead) {
    Zone z("Europe/Berlin");
    const std::int64_t now = utc(2025, 3, 6, 9, 15) + 20; // 10:15:20 local
    const Date today = local_date(now);
    struct Case {
        const char *what;
        Date date;
        int h, m;
        std::int64_t lead;
        bool valid;
        QString line;
    };
    // Measured from 10:15:20: 10:15 is 20 seconds gone and 10:16 is 40 seconds ahead, enough
    // without a lead but not for one of 60. With a lead of 300, 10:18 (160 seconds) is too early
    // and 10:21 (340 seconds) passes. A skipped local time gets the same line as a past one.
    const Case cases[] = {
        {"the current minute has passed", today, 10, 15, 0, false, "Это время уже прошло."},
        {"the next minute is valid", today, 10, 16, 0, true, "Сегодня в 10:16"},
        {"tomorrow", ymd(2025, 3, 7), 9, 5, 0, true, "Завтра в 9:05"},
        {"inside the poll's lead", today, 10, 18, 300, false, "Не раньше чем через 5 минут."},
        {"past the poll's lead", today, 10, 21, 300, true, "Сегодня в 10:21"},
        {"inside the restriction's lead", today, 10, 16, 60, false, "Не раньше чем через 1 минуту."},
        {"a time the clock jumps over", ymd(2025, 3, 30), 2, 30, 0, false, "Это время уже прошло."},
    };
    for (const auto &c : cases) {
        const Check got = check(c.date, c.h, c.m, now, c.lead);
        EXPECT_EQ(got.valid, c.valid) << c.what;
        EXPECT_EQ(got.line, c.line) << c.what;
        // Only a valid choice is sure to have a moment; for the skipped 02:30 local_moment is
        // empty and must not be dereferenced.
        if (c.valid) {
            EXPECT_EQ(std::int64_t(got.t), *local_moment(c.date, c.h, c.m)) << c.what;
        }
    }
}

TEST(Check, MinutesTakeTheirForm) {
    // In Russian the last digit decides (1, then 2 to 4, then the rest), except that 11 to 14 take
    // the last form: 21 goes with 1, but 111 goes with 11. English has the singular for 1 alone,
    // so 21 is plural there.
    const std::pair<std::int64_t, const char *> ru[] = {{1, "минуту"},  {2, "минуты"},  {4, "минуты"},
                                                        {5, "минут"},   {11, "минут"},  {14, "минут"},
                                                        {21, "минуту"}, {22, "минуты"}, {111, "минут"}};
    for (const auto &[n, word] : ru)
        EXPECT_EQ(minutes_word(n), QString::fromUtf8(word)) << n;
    English english;
    EXPECT_EQ(minutes_word(1), "minute");
    EXPECT_EQ(minutes_word(21), "minutes");
}

TEST(When, OpensOnTheInitialDayAndConfirmsTheLastCheckedMoment) {
    Zone z("America/New_York");
    // Not const, and captured by reference below, so the test can move the clock under an open
    // picker.
    std::int64_t now = utc(2025, 3, 6, 4, 30); // 23:30 local
    std::optional<std::uint32_t> got;
    bool closed = false;
    When when(
        When::Ask{"Отправить позже", "Отправить", 367, now + 3600, 0, [&](std::uint32_t t) { got = t; }},
        [&] { return now; });
    when.close = [&] { closed = true; };
    EXPECT_EQ(when.day(), 1) << "an hour after 23:30 is tomorrow";
    EXPECT_EQ(when.time(), "00:30");
    EXPECT_EQ(when.labels().size(), 367);
    EXPECT_TRUE(when.valid());
    const std::uint32_t checked = when.moment();
    // Exact equality holds because the initial moment falls on a full minute, so dropping the
    // seconds loses nothing.
    EXPECT_EQ(std::int64_t(checked), now + 3600);

    // The clock moves on without a redraw: the click still passes the moment of the last check.
    now += 7200;
    // The clock is now an hour past the chosen 00:30, so a fresh check would refuse it.
    when.done();
    EXPECT_TRUE(closed);
    EXPECT_EQ(got, checked);

    // An unknown day label counts as today; a time that is no time of day changes nothing.
    When poll(When::Ask{"Опрос завершится", "Сохранить", 31, now, 300, {}}, [&] { return now; });
    EXPECT_EQ(poll.labels().size(), 31);
    poll.choose_day("никогда");
    EXPECT_EQ(poll.day(), 0);
    poll.set_time("25:00");
    poll.set_time("7:5");
    // Compared with a picker just opened on the same clock, which shows the untouched initial
    // time.
    EXPECT_EQ(poll.time(), When(When::Ask{"", "", 31, now, 300, {}}, [&] { return now; }).time());
    // It opens on now itself, which lies inside the lead of 300 seconds.
    EXPECT_FALSE(poll.valid());
    // With an invalid choice done() returns early; neither close nor a callback is set here.
    poll.done();
    // Two days ahead at noon is well beyond the lead, so the same picker becomes valid.
    poll.choose_day(poll.labels()[2]);
    poll.set_time("12:00");
    EXPECT_TRUE(poll.valid());
}

TEST(SendMenu, EntriesFollowTheComposerAndTheFeatures) {
    const std::vector<std::string> both = {"silent_messages", "scheduled_messages"};
    struct Case {
        const char *what;
        bool content, editing, tray_empty;
        std::vector<std::string> features;
        SendMenu menu;
    };
    // The expected menus read silent, later, saved. Each row changes one condition of the first,
    // which allows both entries; a filled tray takes away only the later one.
    const Case cases[] = {
        {"both", true, false, true, both, {true, true, false}},
        {"no silent feature", true, false, true, {"scheduled_messages"}, {false, true, false}},
        {"no scheduling feature", true, false, true, {"silent_messages"}, {true, false, false}},
        {"no features: no menu", true, false, true, {}, {false, false, false}},
        {"editing", true, true, true, both, {false, false, false}},
        {"empty composer", false, false, true, both, {false, false, false}},
        {"attachments: only silent", true, false, false, both, {true, false, false}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(send_menu_of(c.content, c.editing, c.tray_empty, c.features, false), c.menu) << c.what;
    EXPECT_TRUE(send_menu_of(true, false, true, both, true).saved);
    EXPECT_EQ(move_initial(5000, 4000), 5000);
    // The boundary: a planned moment equal to now is no longer ahead, so it gives 4000 + 3600.
    EXPECT_EQ(move_initial(4000, 4000), 7600);
    EXPECT_EQ(move_initial(100, 4000), 7600);
}

} // namespace
} // namespace wemb::shell::scheduled
