#include "base/keys.hpp"

#include <array>

namespace wemb_base::keys {
namespace {

struct Key {
    std::uint32_t code;
    std::uint32_t keysym;
    std::string_view name;
};

// Letters, digits and function keys run in step on both sides; these stand on their own.
constexpr std::array<Key, 9> kNamed{{
    {9, 0xff09, "Tab"},
    {32, 0x0020, "space"},
    {33, 0xff55, "Page_Up"},
    {34, 0xff56, "Page_Down"},
    {35, 0xff57, "End"},
    {36, 0xff50, "Home"},
    {45, 0xff63, "Insert"},
    {46, 0xffff, "Delete"},
    {192, 0x0060, "grave"},
}};

constexpr std::array<std::string_view, 24> kFunction{"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                                     "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                                     "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
constexpr std::string_view kCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

constexpr std::uint32_t kF1 = 0xffbe;

bool letter_or_digit(std::uint32_t code) {
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
}

} // namespace

std::optional<std::uint32_t> keysym(std::uint32_t code) {
    if (letter_or_digit(code))
        return code;
    if (code >= 112 && code <= 135)
        return kF1 + (code - 112);
    for (const auto &k : kNamed)
        if (k.code == code)
            return k.keysym;
    return std::nullopt;
}

std::optional<std::uint32_t> code_of(std::uint32_t sym) {
    if (sym >= 'a' && sym <= 'z')
        return sym - 'a' + 'A';
    if (letter_or_digit(sym))
        return sym;
    if (sym >= kF1 && sym < kF1 + 24)
        return 112 + (sym - kF1);
    for (const auto &k : kNamed)
        if (k.keysym == sym)
            return k.code;
    return std::nullopt;
}

std::optional<std::string_view> x_name(std::uint32_t code) {
    if (code >= '0' && code <= '9')
        return kCharacters.substr(code - '0', 1);
    if (code >= 'A' && code <= 'Z')
        return kCharacters.substr(10 + code - 'A', 1);
    if (code >= 112 && code <= 135)
        return kFunction[code - 112];
    for (const auto &k : kNamed)
        if (k.code == code)
            return k.name;
    return std::nullopt;
}

} // namespace wemb_base::keys
