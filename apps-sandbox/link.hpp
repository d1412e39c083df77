#pragma once

// What the program and the web engine's library share: the link behind a window's handle and the one
// call that opens a window, made across the library's edge.

#include "apps-sandbox/window.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>
#include <optional>

namespace wemb_apps_sandbox::window {

struct Link {
    std::mutex mutex;
    QPointer<QObject> target;
    std::function<void(Command)> handle; // called on the target's thread
};

// One window to open: what open() was given, and the handle when the window was made.
struct Opening {
    Spec spec;
    OnOut on_out;
    OnClosed on_closed;
    std::optional<Handle> handle;
};

// The library's one entry, found by name once it is loaded.
inline constexpr const char *kEngineEntry = "wemb_apps_engine_open";
using EngineEntry = void (*)(Opening *);

} // namespace wemb_apps_sandbox::window
