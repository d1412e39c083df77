/*
 * Chooses the interface language and produces the texts to show in it. A choice goes through apply
 * into NOW, which tr reads on each call; while NOW is English, tr looks the Russian text up in a
 * catalogue that read_table builds from the embedded table on first need. That catalogue is not
 * changed afterwards, so views into it stay valid. fill works on the pattern that tr returned: the
 * lookup has to see the braces still in place, because they are part of the key.
 */
#include "text/i18n.hpp"

#include <array>
#include <cstdlib>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "text/shown.hpp"

namespace wemb::i18n {

std::atomic<Lang> NOW{Lang::Russian};

namespace {

// GCC 12 warns falsely of std::string's own copies in the replacement below once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Steps past the inserted text, so that a replacement is not matched again: with a double
        // backslash replaced by a single one, four backslashes become two and not one.
        at += to.size();
    }
    return text;
}
#pragma GCC diagnostic pop

// The three escapes, one after another over the whole side.
std::string unescape(std::string_view side) {
    if (side.find('\\') == std::string_view::npos) {
        return std::string(side);
    }
    std::string text = replace_all(std::string(side), "\\n", "\n");
    text = replace_all(std::move(text), "\\t", "\t");
    return replace_all(std::move(text), "\\\\", "\\");
}

// The locale the process's messages follow, by the POSIX order of the variables.
std::string_view locale_name() {
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        // A variable set to an empty text counts as unset, so an empty LC_ALL lets LC_MESSAGES
        // decide.
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

} // namespace

Lang Lang::from_locale(std::string_view name) {
    if (name.size() < 2) {
        return English;
    }
    // Two letters decide, in either case: "uk_UA.UTF-8" and "UK" both give Russian. "C" is too
    // short and "en_US" matches no prefix, so both end as English.
    const std::array<char, 2> first{wemb_base::ascii_lower(name[0]), wemb_base::ascii_lower(name[1])};
    const std::string_view prefix(first.data(), first.size());
    for (std::string_view russian : {"ru", "be", "uk", "kk", "ky", "tg", "uz", "hy", "az"}) {
        if (prefix == russian) {
            return Russian;
        }
    }
    return English;
}

Lang Lang::system() {
    // The static initialiser reads the environment once, even when several threads ask first at
    // the same time; later changes to the variables have no effect.
    static const Lang kSystem = from_locale(locale_name());
    return kSystem;
}

std::optional<Lang> Lang::parse(std::string_view code) {
    if (code == "ru") {
        return Russian;
    }
    if (code == "en") {
        return English;
    }
    return std::nullopt;
}

Lang choose(std::optional<Lang> chosen, Lang system) {
    return chosen.value_or(system);
}

void apply(std::optional<Lang> chosen) {
    // Relaxed order is enough because the value is all that readers take from this store; the
    // catalogue they may go on to use is guarded by its own static initialisation.
    NOW.store(chosen ? *chosen : Lang::system(), std::memory_order_relaxed);
}

Catalog read_table(std::string_view table) {
    Catalog catalog;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        // On a last line without a line feed, `end` is npos: the line above took the whole rest,
        // and the emptied table ends the loop.
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The split comes before unescaping, so a \t escape inside a text cannot pass for the
        // separator. A line with nothing after its tab gives no pair, which keeps an untranslated
        // text in Russian rather than blank.
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab + 1 == line.size()) {
            continue;
        }
        catalog.insert_or_assign(unescape(line.substr(0, tab)), unescape(line.substr(tab + 1)));
    }
    return catalog;
}

const Catalog &english() {
    static const Catalog kCatalog = read_table(phrase_table());
    return kCatalog;
}

std::string_view tr(std::string_view russian) {
    if (NOW.load(std::memory_order_relaxed) != Lang::English) {
        return russian;
    }
    const Catalog &catalog = english();
    const auto found = catalog.find(russian);
    // The view points into the static catalogue, so callers may keep it; without a pair it points
    // to the caller's own bytes.
    return found == catalog.end() ? russian : std::string_view(found->second);
}

namespace {

// "0N": pad to N characters with zeros. Anything else is no format.
std::optional<std::size_t> zero_width(std::string_view format) {
    if (format.size() < 2 || format.front() != '0') {
        return std::nullopt;
    }
    std::string_view rest = format.substr(1);
    if (rest.front() == '+') {
        rest.remove_prefix(1);
    }
    // Nine digits hold the width to 999999999 at most, so the sum below cannot overflow. "0+" ends
    // here with nothing left to read.
    if (rest.empty() || rest.size() > 9) {
        return std::nullopt;
    }
    std::size_t width = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        width = width * 10 + static_cast<std::size_t>(c - '0');
    }
    return width;
}

bool isolated_already(std::string_view value) {
    constexpr std::string_view first = "\u2068", pop = "\u2069";
    // The first pop must also be the last one. Two isolates side by side start and end correctly
    // but have a pop in the middle, so they do not count as one.
    return value.starts_with(first) && value.ends_with(pop) && value.find(pop) == value.size() - pop.size();
}

} // namespace

// One pass from left to right. Values go straight to `out` and are not scanned again, so a value
// that contains "{name}" shows those characters.
std::string fill(std::string_view pattern, std::span<const Arg> args) {
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t brace = pattern.find_first_of("{}", at);
        if (brace == std::string_view::npos) {
            out.append(pattern.substr(at));
            break;
        }
        out.append(pattern.substr(at, brace - at));
        const char c = pattern[brace];
        if (brace + 1 < pattern.size() && pattern[brace + 1] == c) {
            out.push_back(c);
            at = brace + 2;
            continue;
        }
        if (c == '}') {
            out.push_back('}');
            at = brace + 1;
            continue;
        }
        const std::size_t close = pattern.find('}', brace + 1);
        // With no closing brace ahead there can be no further placeholder, so the rest is copied
        // as written.
        if (close == std::string_view::npos) {
            out.append(pattern.substr(brace));
            break;
        }
        const std::string_view inside = pattern.substr(brace + 1, close - brace - 1);
        const std::size_t colon = inside.find(':');
        const std::string_view name = inside.substr(0, colon);
        const Arg *arg = nullptr;
        for (const Arg &candidate : args) {
            if (candidate.name() == name) {
                arg = &candidate;
                break;
            }
        }
        if (arg == nullptr) {
            out.append(pattern.substr(brace, close - brace + 1));
        } else {
            const std::string_view value = arg->text();
            if (colon != std::string_view::npos) {
                // "{n:02}" with 7 has length 1 against width 2, so one "0" goes out before the
                // "7"; 12 gets none. A format that zero_width does not recognise is ignored and
                // the value goes in unpadded.
                if (const auto width = zero_width(inside.substr(colon + 1))) {
                    const std::size_t length = wemb_base::utf8::length(value);
                    if (length < *width) {
                        out.append(*width - length, '0');
                    }
                }
            }
            if (arg->isolate() && !isolated_already(value) && text::turns_direction(value))
                out.append(text::isolated(value));
            else
                out.append(value);
        }
        at = close + 1;
    }
    return out;
}

} // namespace wemb::i18n
