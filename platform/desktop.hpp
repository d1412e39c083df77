// The program's place in the desktop: its identity (the desktop entry that names it "Wemb" to the
// notification server and the launcher) and starting with the user's session (an XDG autostart entry).
#pragma once

#include <expected>
#include <filesystem>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace wemb::system {

// The application id: the desktop entries' file name without ".desktop".
inline constexpr const char *kAppId = "org.wemb.desktop";
// Shown as it is when the autostart switch fails; it has no English pair.
inline constexpr const char *kAutostartFailed = "Не удалось изменить автозапуск";

// The Exec value that runs `program` with `args`: every part quoted and escaped as desktop entries ask
// (quote, backquote, dollar and backslash escaped inside the quotes, then backslashes doubled, "%" as
// "%%"); none when a part holds a control character or is not UTF-8, which no entry can carry.
std::optional<std::string> exec_line(const std::filesystem::path &program, std::span<const std::string> args);

// A desktop entry's text: the group "[Desktop Entry]" with these keys in order.
std::string desktop_entry(std::span<const std::pair<std::string, std::string>> keys);

// "applications/org.wemb.desktop.desktop" in the user's data folder; none without one.
std::optional<std::filesystem::path> identity_file();
// "autostart/org.wemb.desktop.desktop" in the user's configuration folder; none without one.
std::optional<std::filesystem::path> autostart_file();

// Registers the program's identity: the application id for the windows at once, and a hidden desktop
// entry named "Wemb" that runs this executable, written by a thread of its own when it is missing or
// differs; the future is ready once the entry is in place. Failures are logged (target wemb::system)
// and nothing else.
std::future<void> introduce();

// Turns starting with the user's session on (the entry runs this executable with "--hidden",
// replacing an older one) or off (the entry goes; none there is success). Fails with
// kAutostartFailed, the cause logged.
std::expected<void, std::string> start_with_windows(bool on);
// The same with the program's path given.
std::expected<void, std::string> start_with_windows(bool on,
                                                    const std::optional<std::filesystem::path> &program);

// Whether the autostart entry exists: a readable desktop entry with a command that is not marked
// hidden. Which program it names is not compared.
bool starts_with_windows();

// Logs a platform failure (target wemb::system) and gives the autostart failure text.
std::string failed(std::string_view what, std::error_code error);

} // namespace wemb::system
