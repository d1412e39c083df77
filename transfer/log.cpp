#include "transfer/log.hpp"

#include <spdlog/spdlog.h>

#include "transfer/blocking.hpp"

namespace wemb::media {

spdlog::logger &log() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        if (auto existing = spdlog::get("wemb::media")) {
            return existing;
        }
        return spdlog::default_logger()->clone("wemb::media");
    }();
    return *logger;
}

std::shared_ptr<wemb_runtime::BlockingPool> pool() {
    // Never destroyed: work still queued at exit is abandoned with the process.
    static auto *instance = new std::shared_ptr<wemb_runtime::BlockingPool>(
        std::make_shared<wemb_runtime::BlockingPool>("media-io", 4));
    return *instance;
}

} // namespace wemb::media
