/*
 * Opens a shared library by full path, preferring the one in the running program's own folder.
 */
#include "base/library.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace wemb_base::library {

std::expected<void *, std::string> open_beside(const char *name, const char *built) {
    std::filesystem::path file = built;
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // When the link cannot be read or no such file is there, `file` keeps the built path.
        auto beside = program.parent_path() / name;
        if (std::filesystem::exists(beside, ec))
            file = std::move(beside);
    }
    void *handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = ::dlerror();
        // dlerror may return null, and a string cannot be made from that.
        return std::unexpected(why ? std::string(why) : file.string());
    }
    return handle;
}

} // namespace wemb_base::library
