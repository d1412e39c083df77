#pragma once

// File steps that must not lose data or expose it: files replaced whole so that a crash leaves either
// the old bytes or the new ones.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace wemb_update::files {

// Writes all of `bytes` to `fd`, repeating interrupted and partial writes.
std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

// Writes `bytes` to a new file beside `file` (mode 0600), syncs it, renames it over `file` and syncs
// the folder. The folder must exist. On failure `file` is as it was and the temporary file is gone.
std::expected<void, std::error_code> replace_file(const std::filesystem::path &file, std::string_view bytes);

} // namespace wemb_update::files
