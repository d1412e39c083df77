/*
 * Turns the program's arguments into a LaunchOptions record in one pass, testing each argument by
 * exact text or by prefix. The argc/argv overload only gathers views and hands them to the span
 * overload, which does the parsing. Prefixed options go through value_of, and both halves of a
 * size through parse_float. An argument that matches nothing is skipped without an error.
 */
#include "app/options.hpp"

#include "proto/rules/common.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace wemb {

namespace {

// A 32-bit float in decimal notation with an optional sign, fraction and exponent, or an "inf" or
// "nan" form; values beyond its range become infinities or zero.
std::optional<float> parse_float(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // One sign is already gone, so a second one, as in "+-5", is refused here; from_chars would
    // take the minus. The parenthesis rules out forms such as "nan(1)".
    if (text.empty() || text.front() == '+' || text.front() == '-' ||
        text.find('(') != std::string_view::npos)
        return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size())
        return std::nullopt;
    // An out-of-range result leaves the float unset, so the same text is read again as a double:
    // "1e-50" fits there and narrows to zero.
    if (ec == std::errc::result_out_of_range) {
        double wide = 0;
        auto [wend, wec] = std::from_chars(text.data(), text.data() + text.size(), wide);
        if (wend != text.data() + text.size())
            return std::nullopt;
        value = wec == std::errc::result_out_of_range ? (std::fabs(wide) < 1 ? 0.0f : HUGE_VALF)
                                                      : static_cast<float>(wide);
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// The value of "<name><value>", or nothing when `arg` is not that option.
std::optional<std::string_view> value_of(std::string_view arg, std::string_view name) {
    if (!arg.starts_with(name))
        return std::nullopt;
    return arg.substr(name.size());
}

} // namespace

LaunchOptions parse_command_line(std::span<const std::string_view> args) {
    LaunchOptions o;
    for (std::string_view arg : args) {
        if (arg == "--tray") {
            o.tray = true;
        } else if (arg == "--hidden") {
            o.hidden = true;
        } else if (arg == "--demo") {
            o.demo = true;
        } else if (arg == "--theme=light") {
            o.light = true;
        } else if (auto api = value_of(arg, "--api=")) {
            o.api = std::string(*api);
        } else if (auto path = value_of(arg, "--attach=")) {
            o.attach.emplace_back(std::string(*path));
        } else if (auto select = value_of(arg, "--select=")) {
            o.select = wemb_proto::rules::parse_decimal_id(*select);
        } else if (auto size = value_of(arg, "--size=")) {
            // The first x splits the text: "800x600" gives 800 and 600, while "1x2x3" fails on
            // "2x3". Without an x an earlier size stays; with a half that is no number it is
            // cleared.
            auto x = size->find('x');
            if (x == std::string_view::npos)
                continue;
            auto w = parse_float(size->substr(0, x));
            auto h = parse_float(size->substr(x + 1));
            if (w && h)
                o.size = std::pair{*w, *h};
            else
                o.size.reset();
        }
    }
    return o;
}

LaunchOptions parse_command_line(int argc, char **argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return parse_command_line(args);
}

} // namespace wemb
