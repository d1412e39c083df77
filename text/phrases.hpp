// Phrases the views share: sizes, counts with their noun, clock times, day labels, last-seen lines,
// deadlines and scheduled times, each in the current interface language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wemb::text {

// A moment with its local date and time in the process's time zone (the offset that applies at that
// moment). The phrase functions take "now" as one of these and never read the clock themselves.
struct LocalTime {
    std::int64_t unix = 0;
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    static LocalTime of(std::int64_t unix);
    static LocalTime now();
};

// "{size} Б" below 1 KiB, whole KiB rounded up below 1 MiB, then MiB or GiB with one decimal rounded up.
std::string bytes(std::uint64_t size);

// A length of play as "3:07" (minutes, then seconds rounded half up); negative or not a number reads
// "0:00".
std::string duration(double seconds);

// The local time of day of `t` as "%H:%M".
std::string clock(std::uint32_t t);
// Calendar days from the local date of `t` to that of `now`: 1 yesterday, 0 today, -1 tomorrow.
std::int64_t days_ago(const LocalTime &t, const LocalTime &now);
bool same_day(std::uint32_t a, std::uint32_t b);
// "5 января" in Russian, "January 5" in English.
std::string day_month(const LocalTime &t);

// The day and month, with the year after them when it is not the year of `now` ("29 декабря 2023",
// "December 29, 2023").
std::string dated(const LocalTime &t, const LocalTime &now);
// A list row's time: the clock today, "вчера", else the day and month, or "29.12.2023" in another year.
std::string row_time(std::uint32_t t, const LocalTime &now);
// A timeline day: "Сегодня", "Вчера", else the day and month (with the year when not this one, after a
// comma in English).
std::string day_title(std::uint32_t t, const LocalTime &now);
// How long something lasts: "до 14:30", "до завтра, 14:30", "до 5 января, 14:30" …
std::string until(std::uint32_t t, const LocalTime &now);
// A person's last-seen line.
std::string last_seen(std::uint32_t t, const LocalTime &now);
// When a scheduled message goes: "Сегодня в 9:05", "Завтра в 9:05", "5 января в 9:05" …
std::string scheduled(std::uint32_t t, const LocalTime &now);

// One of a counted word's three forms, translated: in Russian by the Russian plural rule (one, few,
// many), in English the first form for 1 and the third otherwise.
std::string_view plural(std::int64_t n, std::string_view one, std::string_view few, std::string_view many);

// The count, a blank and its noun.
std::string members(std::int64_t n);
std::string comments(std::int64_t n);
std::string messages(std::int64_t n);
std::string chats(std::int64_t n);
std::string reactions(std::int64_t n);
// A poll's answer options.
std::string options(std::int64_t n);
// Sticker sets.
std::string sticker_sets(std::int64_t n);
// A poll's or quiz's answers; none yet reads as a sentence of its own.
std::string votes(std::int64_t n, bool quiz);

} // namespace wemb::text
