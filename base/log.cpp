#include "base/log.hpp"
#include "base/logged.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "base/utf8.hpp"

#include <spdlog/details/registry.h>
#include <spdlog/spdlog.h>

namespace wemb_base {

namespace {

// Every logger made here, never destroyed: a thread that still logs while the process exits (a worker
// not yet joined, a detached reader) finds its logger and the sinks it holds alive. spdlog's own
// registry, which new loggers are cloned from, is a static that the exit destroys.
struct Loggers {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> made;
    bool registry_gone = false;
};

Loggers &loggers() {
    static auto *const kept = new Loggers;
    return *kept;
}

// Made before main and after spdlog's registry, so destroyed before it: from then on a new logger is
// made without the registry (and logs nowhere).
struct RegistryWatch {
    RegistryWatch() { spdlog::details::registry::instance(); }
    ~RegistryWatch() {
        auto &all = loggers();
        std::lock_guard lock(all.mutex);
        all.registry_gone = true;
    }
    RegistryWatch(const RegistryWatch &) = delete;
    RegistryWatch &operator=(const RegistryWatch &) = delete;
};

const RegistryWatch registry_watch;

} // namespace

std::shared_ptr<spdlog::logger> logger(const std::string &target) {
    auto &all = loggers();
    std::lock_guard lock(all.mutex);
    auto &held = all.made[target];
    if (held)
        return held;
    if (all.registry_gone) {
        held = std::make_shared<spdlog::logger>(target);
        return held;
    }
    held = spdlog::get(target);
    if (held)
        return held;
    held = spdlog::default_logger()->clone(target);
    try {
        spdlog::register_logger(held);
    } catch (...) {
        // Registered by someone else in the meantime.
        if (auto existing = spdlog::get(target))
            held = existing;
    }
    return held;
}

std::string logged(std::string_view text, std::size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit) + 16);
    std::size_t at = 0;
    while (at < text.size() && at < limit) {
        const auto code = utf8::next(text, at);
        char escaped[16];
        if (!code.valid) {
            out += "\uFFFD";
        } else if (code.value == U'\n') {
            out += "\\n";
        } else if (code.value == U'\r') {
            out += "\\r";
        } else if (code.value == U'\t') {
            out += "\\t";
        } else if (code.value < 0x20 || (code.value >= 0x7F && code.value <= 0x9F)) {
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(code.value));
            out += escaped;
        } else {
            out.append(text.substr(at, code.size));
        }
        at += code.size;
    }
    if (at < text.size()) {
        out += "\u2026 (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

std::string without_secrets(std::string text, const std::vector<std::string> &secrets) {
    for (const auto &secret : secrets) {
        if (secret.size() < 8)
            continue;
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
            text.replace(at, secret.size(), "…");
    }
    for (auto at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
        const auto end = text.find_first_of(" \t\r\n\"'<>", at);
        const auto q = text.find_first_of("?#", at);
        if (q != std::string::npos && q < end)
            text.replace(q, (end == std::string::npos ? text.size() : end) - q, "?…");
    }
    return text;
}

} // namespace wemb_base
