#include "text/phrases.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "text/i18n.hpp"

namespace wemb::text {

using i18n::fill;
using i18n::Lang;
using i18n::Own;
using i18n::tr;

namespace {

bool english() {
    return i18n::NOW.load(std::memory_order_relaxed) == Lang::English;
}

constexpr std::array<std::string_view, 12> kGenitive = {"января",   "февраля", "марта",  "апреля",
                                                        "мая",      "июня",    "июля",   "августа",
                                                        "сентября", "октября", "ноября", "декабря"};
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t day_number(int year, int month, int day) {
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t of_era = y - era * 400;
    const std::int64_t of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    return era * 146097 + of_cycle - 719468;
}

std::string two_digits(int value) {
    std::string out = std::to_string(value);
    return value < 10 ? "0" + out : out;
}

std::string clock_of(const LocalTime &t) {
    return two_digits(t.hour) + ":" + two_digits(t.minute);
}

// "%-H:%M": the hour without a leading zero.
std::string short_clock(const LocalTime &t) {
    return std::to_string(t.hour) + ":" + two_digits(t.minute);
}

// "29.12.2023": the short form of a date, for the narrow places.
std::string short_date(const LocalTime &t) {
    return two_digits(t.day) + "." + two_digits(t.month) + "." + std::to_string(t.year);
}

// "{a0},{a1}" with the language's decimal separator: t tenths rounded up of `size` / `unit`.
std::string tenths(std::uint64_t size, std::uint64_t unit) {
    const std::uint64_t whole = size / unit;
    const std::uint64_t rest = size % unit;
    // 10 × rest stays far below 2^64 for the units used (at most 2^30).
    const std::uint64_t t = whole * 10 + (rest * 10 + unit - 1) / unit;
    return std::to_string(t / 10) + (english() ? "." : ",") + std::to_string(t % 10);
}

std::string counted(std::int64_t n, std::string_view one, std::string_view few, std::string_view many) {
    if (english()) {
        // The bare nouns' English rows read as phrases of their own ("чат" is "a chat"): a count takes
        // the counted row "{n} чат", "{n} чатов".
        const std::string pattern = "{n} " + std::string(n == 1 ? one : many);
        return fill(tr(pattern), {{"n", n}});
    }
    std::string out = std::to_string(n);
    out += ' ';
    out += plural(n, one, few, many);
    return out;
}

} // namespace

LocalTime LocalTime::of(std::int64_t unix) {
    const auto seconds = static_cast<std::time_t>(unix);
    std::tm parts{};
    LocalTime local;
    local.unix = unix;
    if (localtime_r(&seconds, &parts) == nullptr) {
        return local;
    }
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    return local;
}

LocalTime LocalTime::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return of(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

std::string duration(double seconds) {
    // The cap keeps the cast defined.
    const double shown = seconds > 0 ? std::min(seconds, 1e15) : 0.0;
    const auto total = static_cast<std::int64_t>(std::floor(shown + 0.5));
    const auto rest = total % 60;
    return std::to_string(total / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::string bytes(std::uint64_t size) {
    constexpr std::uint64_t kKib = 1024;
    constexpr std::uint64_t kMib = kKib * 1024;
    constexpr std::uint64_t kGib = kMib * 1024;
    if (size < kKib) {
        return fill(tr("{size} Б"), {{"size", size}});
    }
    if (size < kMib) {
        return fill(tr("{a0} КБ"), {{"a0", (size + kKib - 1) / kKib}});
    }
    if (size < kGib) {
        return fill(tr("{a0} МБ"), {{"a0", Own{tenths(size, kMib)}}});
    }
    return fill(tr("{a0} ГБ"), {{"a0", Own{tenths(size, kGib)}}});
}

std::string clock(std::uint32_t t) {
    return clock_of(LocalTime::of(t));
}

std::int64_t days_ago(const LocalTime &t, const LocalTime &now) {
    return day_number(now.year, now.month, now.day) - day_number(t.year, t.month, t.day);
}

bool same_day(std::uint32_t a, std::uint32_t b) {
    return days_ago(LocalTime::of(a), LocalTime::of(b)) == 0;
}

std::string day_month(const LocalTime &t) {
    const auto month = static_cast<std::size_t>(t.month >= 1 && t.month <= 12 ? t.month - 1 : 0);
    if (english()) {
        return std::string(kMonths[month]) + " " + std::to_string(t.day);
    }
    return std::to_string(t.day) + " " + std::string(kGenitive[month]);
}

std::string dated(const LocalTime &t, const LocalTime &now) {
    std::string out = day_month(t);
    if (t.year != now.year) {
        out += (english() ? ", " : " ") + std::to_string(t.year);
    }
    return out;
}

std::string row_time(std::uint32_t t, const LocalTime &now) {
    const LocalTime local = LocalTime::of(t);
    switch (days_ago(local, now)) {
    case 0:
        return clock_of(local);
    case 1:
        return std::string(tr("вчера"));
    default:
        // A list row has little room beside its title: another year's date in the short form.
        return local.year == now.year ? day_month(local) : short_date(local);
    }
}

std::string day_title(std::uint32_t t, const LocalTime &now) {
    const LocalTime local = LocalTime::of(t);
    switch (days_ago(local, now)) {
    case 0:
        return std::string(tr("Сегодня"));
    case 1:
        return std::string(tr("Вчера"));
    default:
        return dated(local, now);
    }
}

std::string until(std::uint32_t t, const LocalTime &now) {
    const LocalTime local = LocalTime::of(t);
    switch (days_ago(local, now)) {
    case -1:
        return fill(tr("до завтра, {a0}"), {{"a0", Own{clock_of(local)}}});
    case 0:
        return fill(tr("до {a0}"), {{"a0", Own{clock_of(local)}}});
    default:
        if (local.year == now.year) {
            return fill(tr("до {a0}, {a1}"), {{"a0", Own{day_month(local)}}, {"a1", Own{clock_of(local)}}});
        }
        return fill(tr("до {a0} {a1}, {a2}"),
                    {{"a0", Own{day_month(local)}}, {"a1", local.year}, {"a2", Own{clock_of(local)}}});
    }
}

std::string last_seen(std::uint32_t t, const LocalTime &now) {
    if (now.unix - static_cast<std::int64_t>(t) < 60) {
        return std::string(tr("был(а) только что"));
    }
    const LocalTime local = LocalTime::of(t);
    const std::int64_t days = days_ago(local, now);
    if (days <= 0) {
        return fill(tr("был(а) в {a0}"), {{"a0", Own{clock_of(local)}}});
    }
    if (days == 1) {
        return fill(tr("был(а) вчера в {a0}"), {{"a0", Own{clock_of(local)}}});
    }
    if (local.year != now.year) {
        return fill(tr("был(а) {a0}"), {{"a0", Own{short_date(local)}}});
    }
    return fill(tr("был(а) {a0} в {a1}"), {{"a0", Own{day_month(local)}}, {"a1", Own{clock_of(local)}}});
}

std::string scheduled(std::uint32_t t, const LocalTime &now) {
    const LocalTime local = LocalTime::of(t);
    const std::string time = short_clock(local);
    switch (days_ago(local, now)) {
    case -1:
        return fill(tr("Завтра в {time}"), {{"time", Own{time}}});
    case 0:
        return fill(tr("Сегодня в {time}"), {{"time", Own{time}}});
    default:
        if (local.year == now.year) {
            return fill(tr("{a0} в {time}"), {{"a0", Own{day_month(local)}}, {"time", Own{time}}});
        }
        return fill(tr("{a0} {a1} в {time}"),
                    {{"a0", Own{day_month(local)}}, {"a1", local.year}, {"time", Own{time}}});
    }
}

std::string_view plural(std::int64_t n, std::string_view one, std::string_view few, std::string_view many) {
    if (english()) {
        return tr(n == 1 ? one : many);
    }
    // Remainders keep the sign of n, so a negative count always takes the many form.
    const std::int64_t r100 = n % 100;
    const std::int64_t r10 = n % 10;
    if (r100 >= 11 && r100 <= 14) {
        return tr(many);
    }
    if (r10 == 1) {
        return tr(one);
    }
    if (r10 >= 2 && r10 <= 4) {
        return tr(few);
    }
    return tr(many);
}

std::string members(std::int64_t n) {
    return counted(n, "участник", "участника", "участников");
}

std::string comments(std::int64_t n) {
    return counted(n, "комментарий", "комментария", "комментариев");
}

std::string messages(std::int64_t n) {
    return counted(n, "сообщение", "сообщения", "сообщений");
}

std::string chats(std::int64_t n) {
    return counted(n, "чат", "чата", "чатов");
}

std::string reactions(std::int64_t n) {
    return counted(n, "реакция", "реакции", "реакций");
}

std::string options(std::int64_t n) {
    return counted(n, "вариант", "варианта", "вариантов");
}

std::string sticker_sets(std::int64_t n) {
    return counted(n, "набор", "набора", "наборов");
}

std::string votes(std::int64_t n, bool quiz) {
    if (n == 0) {
        return std::string(quiz ? tr("Пока никто не ответил") : tr("Пока никто не голосовал"));
    }
    return quiz ? counted(n, "ответ", "ответа", "ответов") : counted(n, "голос", "голоса", "голосов");
}

} // namespace wemb::text
