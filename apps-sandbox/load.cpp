#include "apps-sandbox/link.hpp"

#include <QtGlobal>
#include <spdlog/spdlog.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace wemb_apps_sandbox::window {

namespace {

// The engine's library beside the program, else where the build made it (the tests' programs live in
// other folders).
std::filesystem::path engine_file() {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto beside = program.parent_path() / WEMB_APPS_ENGINE_NAME;
        if (std::filesystem::exists(beside, ec))
            return beside;
    }
    return WEMB_APPS_ENGINE_BUILT;
}

// Loaded once, on the UI thread, and kept for the process's life: the engine cannot be unloaded.
EngineEntry engine() {
    static const EngineEntry entry = []() -> EngineEntry {
        const auto file = engine_file();
        void *library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            spdlog::error("apps: the web engine's library does not load: {}", ::dlerror());
            return nullptr;
        }
        auto *found = reinterpret_cast<EngineEntry>(::dlsym(library, kEngineEntry));
        if (found == nullptr)
            spdlog::error("apps: {} has no {}", file.string(), kEngineEntry);
        return found;
    }();
    return entry;
}

} // namespace

void prepare() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.isEmpty())
        flags += ' ';
    flags += kBrowserArguments;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // The engine's own sandbox cannot start under root (CI containers); only there it goes.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

std::optional<Handle> open(Spec spec, OnOut on_out, OnClosed on_closed) {
    if (!spec.package)
        return std::nullopt;
    const auto entry = engine();
    if (entry == nullptr)
        return std::nullopt;
    Opening opening{std::move(spec), std::move(on_out), std::move(on_closed), std::nullopt};
    entry(&opening);
    return std::move(opening.handle);
}

} // namespace wemb_apps_sandbox::window
