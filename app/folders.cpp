#include "app/folders.hpp"

#include "base/files.hpp"
#include "session/account.hpp"
#include "update/build.hpp"

#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace wemb::folders {

namespace fs = std::filesystem;

std::optional<fs::path> data() {
    auto folder = wemb::account::Server{}.folder();
    if (!folder)
        return std::nullopt;
    return *folder;
}

fs::path downloads() {
    return fs::path(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString());
}

fs::path first_folder(const std::vector<fs::path> &candidates, const fs::path &fallback) {
    for (const auto &folder : candidates) {
        std::error_code error;
        if (!folder.empty() && folder.is_absolute() && fs::is_directory(folder, error))
            return folder;
    }
    return fallback;
}

fs::path chooser_folder(bool pictures) {
    std::vector<fs::path> candidates;
    if (pictures)
        candidates.emplace_back(
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
    candidates.push_back(downloads());
    return first_folder(candidates,
                        QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString());
}

std::optional<fs::path> scratch(pid_t pid) {
    const std::string name = "wemb-demo-" + std::to_string(pid);
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && fs::path(runtime).is_absolute())
        return fs::path(runtime) / name;
    if (auto folder = data())
        return *folder / name;
    return std::nullopt;
}

std::expected<void, std::error_code> make_scratch(const fs::path &folder) {
    if (auto parent = wemb_base::files::make_private_folder(folder.parent_path()); !parent)
        return parent;
    if (::mkdir(folder.c_str(), 0700) == 0)
        return {};
    int error = errno;
    struct stat st {};
    if (error == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        return {};
    return std::unexpected(std::error_code(error == EEXIST ? EEXIST : error, std::system_category()));
}

bool installed(const fs::path &executable) {
    if (!executable.has_parent_path())
        return false;
    std::error_code ec;
    return fs::is_regular_file(executable.parent_path() / std::string(wemb_update::build::uninstaller), ec);
}

std::optional<fs::path> executable() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::nullopt;
    return path;
}

} // namespace wemb::folders
