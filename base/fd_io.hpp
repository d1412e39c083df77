#pragma once

// Reading a file descriptor at an offset, going on after a signal.

#include <cerrno>
#include <cstdint>
#include <expected>
#include <span>

#include <unistd.h>

namespace wemb_base::files {

// Reads exactly `into.size()` bytes at `offset`. Fails with the errno, or with 0 when the file ends first
// (it was cut short, or is shorter than its header said).
inline std::expected<void, int> read_exact_at(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
    while (!into.empty()) {
        const ssize_t n = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::unexpected(n < 0 ? errno : 0);
        }
        into = into.subspan(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

} // namespace wemb_base::files
