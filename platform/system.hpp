// Small platform services: keeping windows out of the program's own screen shares, and the escaping
// of texts put into notification markup.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace wemb::system {

// No window system here lets a program keep its windows out of other programs' captures.
inline constexpr bool kCanHideFromCapture = false;

// Whether the program's own screen shares can leave its windows out on this Qt platform: on X11, where
// the call helper composes a shared screen from the other windows.
bool can_hide_from_capture(std::string_view qt_platform);
// The same for the running application's platform.
bool can_hide_from_capture();

// Asks to keep the program's windows out of its screen shares (on) or to let them be captured (off).
// Turning it on where can_hide_from_capture() does not hold fails with the reason, so that no view
// claims the chats are hidden; off always succeeds, as there is nothing to undo. UI thread.
std::expected<void, std::string> hide_from_capture(bool on);

// The program's visible top-level windows while hiding is on, for a screen share to leave out (their
// X11 ids); none while it is off. UI thread.
std::vector<std::uint64_t> windows_hidden_from_capture();

// The text with the five XML special characters replaced ("&" first, so entities stay as they are).
std::string escaped(std::string_view text);

} // namespace wemb::system
