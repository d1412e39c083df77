#pragma once

// The program's one log file: "wemb.log" in the data folder's "logs" (the one before kept as
// "wemb.old.log"), one line per record from every thread, and a crash record with the call stack for
// every fatal error.

#include <filesystem>
#include <optional>
#include <source_location>
#include <string_view>

namespace wemb::log {

// "logs" in the program's data folder, or nothing without one. Creates nothing.
std::optional<std::filesystem::path> folder();

// Once, first thing at start: rolls a log above 1 MiB over to "wemb.old.log", opens the log, sets the
// level (WEMB_LOG=info widens it from warnings to information), makes it every logger's destination,
// installs the crash record and writes the version. Without a folder or file the run has no log.
void start();

// A fact of the start (the version, the renderer) that the log keeps at any level, as information.
void note(std::string_view what);

// Appends one whole record to the log; does nothing without one. Never fails.
void write(std::string_view bytes);

// A fatal fault of the program: writes the crash record with `message` and where it happened, then
// ends the process as an uncaught exception would.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

} // namespace wemb::log
