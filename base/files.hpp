#pragma once

// Folders and files private to the user: 0700 and 0600 whatever the umask, also where an older version
// left them open to others; files read whole.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace wemb_base::files {

// Makes `folder` and its missing ancestors, each new one 0700, and sets `folder` itself to 0700 when it
// was there with another mode. Ancestors that were there keep theirs (the home or the temporary
// folder). A file in the way is an error (EEXIST); an empty path makes nothing.
std::expected<void, std::error_code> make_private_folder(const std::filesystem::path &folder);

// Makes `file` empty when it is missing and sets it to 0600. Its folder must exist; a link or a folder
// in its place is an error.
std::expected<void, std::error_code> make_private_file(const std::filesystem::path &file);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path &file);

// A shared-memory object made afresh (0600), under the first name `path_of(n)` that nobody holds, n taken
// from `next`: an object a process left behind when it ended is passed over (process ids come round
// again), and one that someone else made first is never opened. Its descriptor, path and number, or the error
// of the last of a bounded number of tries.
struct SharedObject {
    int fd = -1;
    std::string path;
    std::uint32_t number = 0;
};
std::expected<SharedObject, std::error_code>
make_private_shared(const std::function<std::string(std::uint32_t)> &path_of,
                    std::atomic<std::uint32_t> &next);

} // namespace wemb_base::files
