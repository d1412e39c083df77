// The two interface languages, translation of the Russian interface texts and named placeholders.
//
// Every text the client shows is written in Russian where it is used; `tr` gives its English pair from
// the embedded phrase table while the interface is in English, and `fill` puts named values into its
// placeholders afterwards, so both languages carry the same placeholder names.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

namespace wemb::i18n {

class Lang {
public:
    enum Value : std::uint8_t { Russian = 0, English = 1 };

    constexpr Lang(Value value = Russian) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // The language of the user's locale, decided on first need and kept for the life of the process.
    static Lang system();
    // The language a locale name stands for: Russian for the languages of the former Soviet states
    // that read Russian interfaces, English for everything else (also an empty or unreadable name).
    static Lang from_locale(std::string_view name);
    // "ru" or "en", as the settings file writes it; nothing for any other text.
    static std::optional<Lang> parse(std::string_view code);
    std::string_view code() const { return value_ == English ? "en" : "ru"; }

private:
    Value value_;
};

// The language in force. Russian until start-up sets it; written only on the UI thread, read anywhere.
extern std::atomic<Lang> NOW;

// The language a settings record asks for: its own choice, or the system's when it has none.
Lang choose(std::optional<Lang> chosen, Lang system);
// Sets NOW from a settings record's choice (none: follow the system language).
void apply(std::optional<Lang> chosen);

// Russian text -> English text, keyed by the exact bytes of the Russian text.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using Catalog = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Reads a phrase table: one "Russian<TAB>English" pair a line (LF or CR-LF), "#" in the first column
// for comments, the escapes \n, \t and \\ on both sides; a later pair with the same Russian text wins.
// Malformed lines are skipped.
Catalog read_table(std::string_view table);

// The shipped table as it is embedded in the program.
std::string_view phrase_table();

// The English catalogue of the shipped table, built on first use and kept.
const Catalog &english();

// The text to show for a Russian interface text: its English pair while NOW is English and the table
// has it, else the text itself. The result lives as long as the argument or the process.
std::string_view tr(std::string_view russian);

// A text the program composed itself (a date, a size, a list of names it isolated one by one): `fill`
// puts it in as it is.
struct Own {
    std::string_view text;
};

// One named value for `fill`: a text, isolated where it goes; the program's own text as it is; or an
// integer in decimal.
class Arg {
public:
    Arg(std::string_view name, std::string_view text) : name_(name), value_(text), isolate_(true) {}
    Arg(std::string_view name, const char *text)
        : name_(name), value_(std::string_view(text)), isolate_(true) {}
    Arg(std::string_view name, const std::string &text)
        : name_(name), value_(std::string_view(text)), isolate_(true) {}
    Arg(std::string_view name, Own own) : name_(name), value_(own.text) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Arg(std::string_view name, T number)
        : name_(name), value_(std::to_string(number)) {}

    std::string_view name() const { return name_; }
    bool isolate() const { return isolate_; }
    std::string_view text() const {
        if (const auto *view = std::get_if<std::string_view>(&value_)) {
            return *view;
        }
        return std::get<std::string>(value_);
    }

private:
    std::string_view name_;
    std::variant<std::string_view, std::string> value_;
    bool isolate_ = false;
};

// The template with each "{name}" or "{name:0N}" replaced by the first argument of that name, a text
// that could turn the sentence around between FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE (unless
// it is one isolate already) so that a name's direction and its controls end with it;
// "{{" and "}}" give single braces, and a placeholder without an argument stays as written.
std::string fill(std::string_view pattern, std::span<const Arg> args);
inline std::string fill(std::string_view pattern, std::initializer_list<Arg> args) {
    return fill(pattern, std::span<const Arg>(args.begin(), args.size()));
}

} // namespace wemb::i18n
