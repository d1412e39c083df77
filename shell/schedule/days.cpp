#include "shell/schedule/days.hpp"

#include "model/store_text.hpp"
#include "text/phrases.hpp"

#include <algorithm>
#include <array>
#include <ctime>

namespace wemb::shell::scheduled {

using namespace std::chrono;

QString day_label(Date date, Date today) {
    const auto d = (sys_days(date) - sys_days(today)).count();
    if (d == 0)
        return store::text::tr("Сегодня");
    if (d == 1)
        return store::text::tr("Завтра");
    static constexpr std::array<const char *, 7> kWeekdays{"пн", "вт", "ср", "чт", "пт", "сб", "вс"};
    const unsigned weekday = year_month_weekday(sys_days(date)).weekday().iso_encoding();
    // Only the day and the month of the date are named, so no moment of it is needed.
    text::LocalTime day;
    day.year = int(date.year());
    day.month = int(unsigned(date.month()));
    day.day = int(unsigned(date.day()));
    text::LocalTime now;
    now.year = int(today.year());
    return store::text::tr(kWeekdays[weekday - 1]) + QStringLiteral(", ") +
           QString::fromStdString(text::dated(day, now));
}

Date local_date(std::int64_t unix) {
    const text::LocalTime t = text::LocalTime::of(unix);
    return Date{year(t.year), month(unsigned(t.month)), day(unsigned(t.day))};
}

namespace {

long offset_at(std::int64_t unix) {
    const auto seconds = static_cast<std::time_t>(unix);
    std::tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr)
        return 0;
    return parts.tm_gmtoff;
}

} // namespace

std::optional<std::int64_t> local_moment(Date date, int hour, int minute) {
    if (!date.ok())
        return std::nullopt;
    // The wall time read as if it were UTC, less each offset in force around it.
    const std::int64_t wall =
        std::int64_t(sys_days(date).time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60;
    std::optional<std::int64_t> best;
    for (std::int64_t probe : {wall - 2 * 86400, wall, wall + 2 * 86400}) {
        const std::int64_t candidate = wall - offset_at(probe);
        const text::LocalTime t = text::LocalTime::of(candidate);
        const bool same = t.year == int(date.year()) && t.month == int(unsigned(date.month())) &&
                          t.day == int(unsigned(date.day())) && t.hour == hour && t.minute == minute &&
                          t.second == 0;
        if (same && (!best || candidate < *best))
            best = candidate;
    }
    return best;
}

QString minutes_word(std::int64_t n) {
    if (store::text::english())
        return store::text::tr(n == 1 ? "минуту" : "минут");
    const auto hundred = n % 100;
    const auto ten = n % 10;
    if (hundred >= 11 && hundred <= 14)
        return store::text::tr("минут");
    if (ten == 1)
        return store::text::tr("минуту");
    if (ten >= 2 && ten <= 4)
        return store::text::tr("минуты");
    return store::text::tr("минут");
}

Check check(Date date, int hour, int minute, std::int64_t now, std::int64_t lead) {
    const auto moment = local_moment(date, hour, minute);
    if (moment && *moment > now + lead && *moment >= 0 && *moment <= std::int64_t(UINT32_MAX)) {
        const auto t = std::uint32_t(*moment);
        return {true, t, QString::fromStdString(text::scheduled(t, text::LocalTime::of(now)))};
    }
    if (moment && *moment > now) {
        const std::int64_t minutes = lead / 60;
        return {false, 0,
                store::text::fill("Не раньше чем через {a0} {a1}.",
                                  {{"a0", minutes}, {"a1", minutes_word(minutes).toStdString()}})};
    }
    return {false, 0, store::text::tr("Это время уже прошло.")};
}

std::vector<Date> days_from(Date today, int count) {
    std::vector<Date> out;
    out.reserve(std::size_t(std::max(count, 0)));
    for (int k = 0; k < count; ++k)
        out.push_back(Date(sys_days(today) + days(k)));
    return out;
}

int index_of(const std::vector<Date> &days, Date date) {
    const auto at = std::find(days.begin(), days.end(), date);
    return at == days.end() ? 0 : int(at - days.begin());
}

} // namespace wemb::shell::scheduled
