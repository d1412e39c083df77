// The UI start-up: the settings with the language and the theme, the main window with its root, the
// show requests of later starts, the tray, the hidden start, the autostart refresh and the quit hook;
// then the event loop until quit.
#pragma once

#include "app/start.hpp"
#include "model/settings.hpp"

namespace wemb::app {

// The record the start-up runs with: none is read with "--api=", the rules of a start applied.
settings::Settings start_settings(bool api, const std::optional<std::filesystem::path> &path, bool light);

// Whether the window starts hidden: "--hidden" in tray mode, where the tray step runs at all.
bool starts_hidden(const LaunchOptions &options, bool api, const settings::Settings &settings);

// Returns the process's exit code.
int run(main::Started started, int argc, char **argv);

} // namespace wemb::app
