#pragma once

// The keys of the call shortcuts: the settings store Windows virtual-key codes, this desktop knows keys
// by their X keysyms and names. One table serves both ways, for grabbing keys and for showing them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace wemb_base::keys {

// The keysym of a virtual-key code (letters as their small letters, the key's own symbol); none for a
// code the table lacks, among them the mouse buttons.
std::optional<std::uint32_t> keysym(std::uint32_t code);
// The virtual-key code of a keysym; a letter of either case gives its capital's code, and a symbol two
// codes share gives the generic one (Shift, Control, Alt).
std::optional<std::uint32_t> code_of(std::uint32_t keysym);
// The X name of the code's key ("M", "space", "Page_Down", "F5", "grave"); letters as capitals.
std::optional<std::string_view> x_name(std::uint32_t code);

} // namespace wemb_base::keys
