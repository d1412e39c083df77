/*
 * Makes folders, files and shared-memory objects that only their owner can use, and reads files
 * whole. Errors leave as an errno in the generic category, so a caller can compare them with
 * std::errc. Both path makers create what is missing, stat the result and hand that stat to
 * set_mode, so a path just made and one already there end with the same mode.
 */
#include "base/files.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

namespace wemb_base::files {

namespace fs = std::filesystem;

namespace {

// The default argument is evaluated at each call, so a bare failed() must directly follow the call
// that failed, before anything else can change errno.
std::unexpected<std::error_code> failed(int code = errno) {
    return std::unexpected(std::error_code(code, std::generic_category()));
}

// All twelve mode bits are compared, so a sticky or set-id bit counts as a difference too. chmod
// follows links, which is why make_private_file turns a link away first.
std::expected<void, std::error_code> set_mode(const fs::path &path, const struct stat &st, mode_t mode) {
    if ((st.st_mode & 07777) != mode && ::chmod(path.c_str(), mode) != 0)
        return failed();
    return {};
}

} // namespace

std::expected<void, std::error_code> make_private_folder(const fs::path &folder) {
    if (folder.empty())
        return {};
    // Links to folders are followed: the user may keep the data elsewhere.
    auto is_folder = [](const fs::path &p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    std::vector<fs::path> missing;
    // For a/b/c where only a exists this gathers a/b/c, then a/b; the reverse walk below then
    // makes parents before children. It ends at the root or at the first part of a relative path.
    for (fs::path p = folder; !is_folder(p);) {
        missing.push_back(p);
        fs::path parent = p.parent_path();
        if (parent.empty() || parent == p)
            break;
        p = std::move(parent);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) == 0) {
            // The umask may have taken more than the group's and others' bits.
            if (::chmod(it->c_str(), 0700) != 0)
                return failed();
        } else if (errno != EEXIST) {
            return failed();
        } else if (!is_folder(*it)) {
            return failed(EEXIST); // a file where a folder should be
        }
        // A folder made meanwhile is narrowed below like one that was there.
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return failed();
    return set_mode(folder, st, 0700);
}

std::expected<void, std::error_code> make_private_file(const fs::path &file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return failed();
        // O_EXCL makes a file or link that appeared since the lstat fail with EEXIST; the second
        // lstat then judges whatever is there.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return failed();
        if (fd >= 0)
            ::close(fd);
        if (::lstat(file.c_str(), &st) != 0)
            return failed();
    }
    if (S_ISLNK(st.st_mode))
        return failed(ELOOP);
    if (S_ISDIR(st.st_mode))
        return failed(EISDIR);
    return set_mode(file, st, 0600);
}

std::optional<std::string> read_file(const fs::path &file) {
    // The stream library reports some read errors (a folder in the file's place) by throwing.
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            return std::nullopt;
        return text;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::expected<SharedObject, std::error_code>
make_private_shared(const std::function<std::string(std::uint32_t)> &path_of,
                    std::atomic<std::uint32_t> &next) {
    constexpr int kTries = 64;
    int code = EEXIST;
    for (int i = 0; i < kTries && code == EEXIST; ++i) {
        // Each try uses up a number, also across threads sharing the counter; an error other than
        // EEXIST ends the loop at once.
        const std::uint32_t number = next.fetch_add(1);
        std::string path = path_of(number);
        const int fd = ::shm_open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return SharedObject{fd, std::move(path), number};
        code = errno;
    }
    return failed(code);
}

} // namespace wemb_base::files
