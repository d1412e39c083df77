#include "transfer/log.hpp"
#include "base/log.hpp"

#include <spdlog/spdlog.h>

#include "transfer/blocking.hpp"

namespace wemb::media {

spdlog::logger &log() {
    static auto &logger = *wemb_base::logger("wemb::media");
    return logger;
}

std::shared_ptr<wemb_runtime::BlockingPool> pool() {
    // Never destroyed: work still queued at exit is abandoned with the process.
    static auto *instance = new std::shared_ptr<wemb_runtime::BlockingPool>(
        std::make_shared<wemb_runtime::BlockingPool>("media-io", 4));
    return *instance;
}

} // namespace wemb::media
