#include "apps-sandbox/link.hpp"

#include "base/library.hpp"
#include "text/i18n.hpp"

#include <QtGlobal>
#include <spdlog/spdlog.h>

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace wemb_apps_sandbox::window {

namespace {

// Loaded once, on the UI thread, and kept for the process's life: the engine cannot be unloaded.
EngineEntry engine() {
    static const EngineEntry entry = []() -> EngineEntry {
        auto library = wemb_base::library::open_beside(WEMB_APPS_ENGINE_NAME, WEMB_APPS_ENGINE_BUILT);
        if (!library) {
            spdlog::error("apps: the web engine's library does not load: {}", library.error());
            return nullptr;
        }
        auto *found = reinterpret_cast<EngineEntry>(::dlsym(*library, kEngineEntry));
        if (found == nullptr)
            spdlog::error("apps: {} has no {}", WEMB_APPS_ENGINE_NAME, kEngineEntry);
        return found;
    }();
    return entry;
}

// Said once, when the first app opens: the engine reads its switches then.
void warn_without_sandbox() {
    static const bool said = [] {
        const bool root = ::geteuid() == 0;
        if (root || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"))
            spdlog::warn("apps: the web engine runs without its own sandbox{}",
                         root ? " (the program runs as root)" : "");
        return true;
    }();
    (void)said;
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
    // WebRTC is kept off the network by these switches alone: without them no app opens.
    if (!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains(kBrowserArguments)) {
        spdlog::error("apps: the web engine's switches were not set before the application started");
        return std::nullopt;
    }
    warn_without_sandbox();
    const auto entry = engine();
    if (entry == nullptr)
        return std::nullopt;
    // The engine's library has no language of its own: it is told the program's.
    spec.language = std::string(wemb::i18n::NOW.load().code());
    Opening opening{std::move(spec), std::move(on_out), std::move(on_closed), std::nullopt};
    entry(&opening);
    return std::move(opening.handle);
}

} // namespace wemb_apps_sandbox::window
