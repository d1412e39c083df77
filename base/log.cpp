#include "base/log.hpp"

#include <mutex>

#include <spdlog/spdlog.h>

namespace wemb_base {

std::shared_ptr<spdlog::logger> logger(const std::string &target) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (auto existing = spdlog::get(target))
        return existing;
    auto made = spdlog::default_logger()->clone(target);
    try {
        spdlog::register_logger(made);
    } catch (...) {
        // Registered by someone else in the meantime.
        if (auto existing = spdlog::get(target))
            return existing;
    }
    return made;
}

} // namespace wemb_base
