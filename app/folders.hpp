#pragma once

// The program's folders on this platform: the data folder (XDG_DATA_HOME) for the log, the updates and
// the accounts; the settings file under XDG_CONFIG_HOME; Downloads; and the scratch folder of this
// process, private to the user.

#include <expected>
#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace wemb::folders {

// "Wemb" in the user's data folder, or nothing without one. Creates nothing.
std::optional<std::filesystem::path> data();

// The user's Downloads folder.
std::filesystem::path downloads();

// The first of `candidates` that is an existing folder, else `fallback`.
std::filesystem::path first_folder(const std::vector<std::filesystem::path> &candidates,
                                   const std::filesystem::path &fallback);
// Where a file chooser opens: the user's Pictures folder for pictures, else Downloads, else the home
// folder, the first that exists; never the working folder, where a careless choice would land.
std::filesystem::path chooser_folder(bool pictures);

// "wemb-demo-<pid>" in the per-user runtime folder ($XDG_RUNTIME_DIR), else in the data folder; nothing
// without either. Creates nothing.
std::optional<std::filesystem::path> scratch(pid_t pid);

// Makes the scratch folder, mode 0700; an existing one must be a folder of this user.
std::expected<void, std::error_code> make_scratch(const std::filesystem::path &folder);

// Whether the program at `executable` is an installed copy: its uninstaller lies beside it as a file
// (links followed).
bool installed(const std::filesystem::path &executable);

// This process's executable, or nothing when it cannot be told.
std::optional<std::filesystem::path> executable();

} // namespace wemb::folders
