#pragma once

// The command line of wemb-desktop.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wemb {

// What the command line asks for; everything starts empty or false.
struct LaunchOptions {
    // "--select=<n>": the chat to open.
    std::optional<std::int64_t> select;
    // Each "--attach=<path>", in order: files for the composer.
    std::vector<std::filesystem::path> attach;
    // "--api=<text>": only its presence counts (no single-instance claim, pending update, settings
    // file or autostart refresh, and no tray without "--tray").
    std::optional<std::string> api;
    // "--size=<W>x<H>": the window size.
    std::optional<std::pair<float, float>> size;
    // "--theme=light".
    bool light = false;
    // "--tray": the tray icon also with "--api=".
    bool tray = false;
    // "--hidden": start hidden in tray mode; an installer started now starts hidden too.
    bool hidden = false;
    // "--demo": straight into the demo session.
    bool demo = false;

    bool operator==(const LaunchOptions &) const = default;
};

// Reads the arguments after the program's path, in order; the last of a repeated option decides
// ("--attach=" keeps them all). Anything else, a known option written otherwise included, is ignored.
LaunchOptions parse_command_line(std::span<const std::string_view> args);
LaunchOptions parse_command_line(int argc, char **argv);

} // namespace wemb
