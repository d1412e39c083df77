// Days and moments of the day and time picker: the day labels, local dates and times in the process's
// time zone (across clock changes), and the check of a chosen moment against the clock and a lead.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::scheduled {

using Date = std::chrono::year_month_day;

// "Сегодня", "Завтра", else the weekday and the day ("сб, 8 марта"), with the year when it is not
// today's. Past days take the weekday form too.
QString day_label(Date date, Date today);

// The local calendar date of a moment.
Date local_date(std::int64_t unix);
// The moment of a local date and time of day; the earlier one where the clock is set back over it,
// none where it is set forward over it.
std::optional<std::int64_t> local_moment(Date date, int hour, int minute);

// "минуту", "минуты" or "минут" for n, translated.
QString minutes_word(std::int64_t n);

// The chosen day and time measured against now and the lead: valid with its moment, or the reason.
struct Check {
    bool valid = false;
    std::uint32_t t = 0;
    QString line;
    bool operator==(const Check &) const = default;
};
Check check(Date date, int hour, int minute, std::int64_t now, std::int64_t lead);

// The offered days from today on, and where the initial moment's day stands among them (0 when not).
std::vector<Date> days_from(Date today, int count);
int index_of(const std::vector<Date> &days, Date date);

} // namespace wemb::shell::scheduled
