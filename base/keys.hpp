#pragma once

// The keys of the call shortcuts: the settings store Windows virtual-key codes, this desktop knows keys
// by their X keysyms and names. One table serves both ways, for grabbing keys and for showing them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace wemb_base::keys {

// The keysym of a virtual-key code (letters as their capitals); none for a code the table lacks.
std::optional<std::uint32_t> keysym(std::uint32_t code);
// The virtual-key code of a keysym; a small letter gives its capital's code.
std::optional<std::uint32_t> code_of(std::uint32_t keysym);
// The X name of the code's key ("M", "space", "Page_Down", "F5", "grave").
std::optional<std::string_view> x_name(std::uint32_t code);

} // namespace wemb_base::keys
