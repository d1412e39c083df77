// The one line a benchmark prints for each figure that has an aim, which scripts/bench collects into its
// closing table:
//
//     figure | <what> | <value> <unit> | aim ≤ <aim> <unit> | met [| <note>]
//
// "≥" for an aim that is a floor; "not met" where the figure misses it; the note (the spread, the
// rounds) is optional. A figure without an aim, printed to read the others against, says "no aim" and
// "reading" in their places. Shell benchmarks print the same line through runtime/bench/figure.sh.
//
// Every benchmark's main ends with `return wemb_bench::exit_status(...)`, so that a program that ran to
// its end with a missed aim says so by its exit, apart from one that failed.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace wemb_bench {

enum class Aim { AtMost, AtLeast };

// The exit status of a benchmark that ran to its end and missed an aim; 1 and others stay failures.
inline constexpr int missed_status = 3;

namespace detail {
inline std::atomic<int> missed{0};
} // namespace detail

// The figures printed so far that missed their aim.
inline int missed_figures() {
    return detail::missed.load();
}

// What a benchmark's main returns: its own failure's status where it has one, else missed_status when
// a figure missed its aim, else 0.
inline int exit_status(int failure = 0) {
    if (failure != 0)
        return failure;
    return missed_figures() > 0 ? missed_status : 0;
}

// A number with three significant digits, without an exponent.
inline std::string number(double value) {
    const double size = std::fabs(value);
    const int decimals = size >= 100 || value == 0 ? 0 : size >= 10 ? 1 : size >= 1 ? 2 : 3;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// An aim as it was set: 4, 0.2, 1.3.
inline std::string set_number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

inline bool met(double value, double aim, Aim kind = Aim::AtMost) {
    return kind == Aim::AtMost ? value <= aim : value >= aim;
}

// Prints the figure's line and says whether it met its aim.
inline bool figure(std::string_view what, double value, std::string_view unit, double aim,
                   Aim kind = Aim::AtMost, std::string_view note = {}) {
    const bool ok = met(value, aim, kind);
    if (!ok)
        ++detail::missed;
    std::string u;
    if (!unit.empty()) {
        u = " ";
        u += unit;
    }
    std::printf("figure | %.*s | %s%s | aim %s %s%s | %s", int(what.size()), what.data(),
                number(value).c_str(), u.c_str(), kind == Aim::AtMost ? "≤" : "≥", set_number(aim).c_str(),
                u.c_str(), ok ? "met" : "not met");
    if (!note.empty())
        std::printf(" | %.*s", int(note.size()), note.data());
    std::printf("\n");
    std::fflush(stdout);
    return ok;
}

// Prints a figure that has no aim, for the closing table beside those that have one.
inline void reading(std::string_view what, double value, std::string_view unit) {
    std::printf("figure | %.*s | %s%s%.*s | no aim | reading\n", int(what.size()), what.data(),
                number(value).c_str(), unit.empty() ? "" : " ", int(unit.size()), unit.data());
    std::fflush(stdout);
}

} // namespace wemb_bench
