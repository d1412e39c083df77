#include "update/files.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace wemb_update::files {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() {
    return std::error_code(errno, std::system_category());
}

} // namespace

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::unexpected(n < 0 ? last_error() : std::make_error_code(std::errc::io_error));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// GCC 12 warns falsely of std::string's own copies in the concatenation below once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::expected<void, std::error_code> replace_file(const fs::path &file, std::string_view bytes) {
    // Unique per process and call, so two writers never share a temporary file.
    static std::atomic<unsigned> serial = 0;
    fs::path temp = file;
    temp += "." + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unexpected(last_error());
    auto fail = [&](std::error_code ec) -> std::expected<void, std::error_code> {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(ec);
    };
    if (auto written = write_all(fd, bytes); !written)
        return fail(written.error());
    if (::fsync(fd) != 0)
        return fail(last_error());
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(last_error());
    if (::rename(temp.c_str(), file.c_str()) != 0)
        return fail(last_error());
    // The rename itself reaches the disk with the folder.
    fs::path parent = file.parent_path();
    int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}
#pragma GCC diagnostic pop

} // namespace wemb_update::files
