/*
 * Translates between virtual-key codes, X keysyms and X key names. Each function tries the runs
 * first, where a fixed distance joins the two sides, and then searches kNamed from the front. The
 * data is constant and shared by all three functions, so a key added to kNamed is known to each of
 * them, while a longer run needs its bounds changed in each.
 */
#include "base/keys.hpp"

#include <array>

namespace wemb_base::keys {
namespace {

// One key that no run covers; code and keysym are separate number spaces, so equal numbers on the
// two sides need not mean the same key.
struct Key {
    std::uint32_t code;
    std::uint32_t keysym;
    std::string_view name;
};

// Letters, digits, the keypad's digits and the function keys run in step on both sides; these stand on
// their own. Codes that share a keysym (the generic and left Shift, Control and Alt) come generic first.
constexpr std::array<Key, 48> kNamed{{
    {0x08, 0xff08, "BackSpace"},   {0x09, 0xff09, "Tab"},          {0x0D, 0xff0d, "Return"},
    {0x10, 0xffe1, "Shift_L"},     {0x11, 0xffe3, "Control_L"},    {0x12, 0xffe9, "Alt_L"},
    {0x13, 0xff13, "Pause"},       {0x14, 0xffe5, "Caps_Lock"},    {0x1B, 0xff1b, "Escape"},
    {0x20, 0x0020, "space"},       {0x21, 0xff55, "Page_Up"},      {0x22, 0xff56, "Page_Down"},
    {0x23, 0xff57, "End"},         {0x24, 0xff50, "Home"},         {0x25, 0xff51, "Left"},
    {0x26, 0xff52, "Up"},          {0x27, 0xff53, "Right"},        {0x28, 0xff54, "Down"},
    {0x2C, 0xff61, "Print"},       {0x2D, 0xff63, "Insert"},       {0x2E, 0xffff, "Delete"},
    {0x5B, 0xffeb, "Super_L"},     {0x5C, 0xffec, "Super_R"},      {0x5D, 0xff67, "Menu"},
    {0x6A, 0xffaa, "KP_Multiply"}, {0x6B, 0xffab, "KP_Add"},       {0x6D, 0xffad, "KP_Subtract"},
    {0x6E, 0xffae, "KP_Decimal"},  {0x6F, 0xffaf, "KP_Divide"},    {0x90, 0xff7f, "Num_Lock"},
    {0x91, 0xff14, "Scroll_Lock"}, {0xA0, 0xffe1, "Shift_L"},      {0xA1, 0xffe2, "Shift_R"},
    {0xA2, 0xffe3, "Control_L"},   {0xA3, 0xffe4, "Control_R"},    {0xA4, 0xffe9, "Alt_L"},
    {0xA5, 0xffea, "Alt_R"},       {0xBA, 0x003b, "semicolon"},    {0xBB, 0x003d, "equal"},
    {0xBC, 0x002c, "comma"},       {0xBD, 0x002d, "minus"},        {0xBE, 0x002e, "period"},
    {0xBF, 0x002f, "slash"},       {0xC0, 0x0060, "grave"},        {0xDB, 0x005b, "bracketleft"},
    {0xDC, 0x005c, "backslash"},   {0xDD, 0x005d, "bracketright"}, {0xDE, 0x0027, "apostrophe"},
}};

// Indexed by code - kFirstFunction, so the order must stay that of the codes.
constexpr std::array<std::string_view, 24> kFunction{"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                                     "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                                     "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
constexpr std::array<std::string_view, 10> kKeypad{"KP_0", "KP_1", "KP_2", "KP_3", "KP_4",
                                                   "KP_5", "KP_6", "KP_7", "KP_8", "KP_9"};
// Digits sit at 0 to 9 and letters from 10. x_name returns one-character views into this text,
// which stay valid because it is static.
constexpr std::string_view kCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Keysyms at which the two runs start; the next line holds the codes they pair with.
constexpr std::uint32_t kF1 = 0xffbe, kKeypad0 = 0xffb0;
constexpr std::uint32_t kFirstFunction = 0x70, kFirstKeypad = 0x60;

} // namespace

std::optional<std::uint32_t> keysym(std::uint32_t code) {
    // 'M' (0x4D) gives 0x6D, the small letter.
    if (code >= 'A' && code <= 'Z')
        return code - 'A' + 'a';
    if (code >= '0' && code <= '9')
        return code;
    // Codes 0x60 to 0x69 are keypad digits, although 0x61 is also the character 'a'; small letters
    // are not codes here.
    if (code >= kFirstKeypad && code < kFirstKeypad + 10)
        return kKeypad0 + (code - kFirstKeypad);
    // Code 0x74 is 4 past the first, so it gives 0xffbe + 4 = 0xffc2, F5.
    if (code >= kFirstFunction && code < kFirstFunction + 24)
        return kF1 + (code - kFirstFunction);
    for (const auto &k : kNamed)
        if (k.code == code)
            return k.keysym;
    return std::nullopt;
}

std::optional<std::uint32_t> code_of(std::uint32_t sym) {
    if (sym >= 'a' && sym <= 'z')
        return sym - 'a' + 'A';
    // keysym gives small letters only, but a capital's keysym is taken as well and equals its
    // code.
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9'))
        return sym;
    if (sym >= kKeypad0 && sym < kKeypad0 + 10)
        return kFirstKeypad + (sym - kKeypad0);
    if (sym >= kF1 && sym < kF1 + 24)
        return kFirstFunction + (sym - kF1);
    // The first match wins, so the order of kNamed matters: code 0xA0 gives keysym 0xffe1, which
    // comes back as 0x10.
    for (const auto &k : kNamed)
        if (k.keysym == sym)
            return k.code;
    return std::nullopt;
}

std::optional<std::string_view> x_name(std::uint32_t code) {
    if (code >= '0' && code <= '9')
        return kCharacters.substr(code - '0', 1);
    // 'M' is at 10 + 77 - 65 = 22.
    if (code >= 'A' && code <= 'Z')
        return kCharacters.substr(10 + code - 'A', 1);
    if (code >= kFirstKeypad && code < kFirstKeypad + 10)
        return kKeypad[code - kFirstKeypad];
    if (code >= kFirstFunction && code < kFirstFunction + 24)
        return kFunction[code - kFirstFunction];
    for (const auto &k : kNamed)
        if (k.code == code)
            return k.name;
    return std::nullopt;
}

} // namespace wemb_base::keys
