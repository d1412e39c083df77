// Small platform services: keeping windows out of screen captures (which this platform cannot do),
// and the escaping of texts put into notification markup.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace wemb::system {

// No window system here lets a program keep its windows out of other programs' captures.
inline constexpr bool kCanHideFromCapture = false;

// Asks to keep the program's windows out of screen captures (on) or to let them be captured (off).
// Turning it on fails with the reason, so that no view claims the chats are hidden; off always
// succeeds, as there is nothing to undo.
std::expected<void, std::string> hide_from_capture(bool on);

// The text with the five XML special characters replaced ("&" first, so entities stay as they are).
std::string escaped(std::string_view text);

} // namespace wemb::system
