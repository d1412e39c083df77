#pragma once

#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace wemb_store {

// The logger of one log target ("wemb_store::migrate", "wemb_store::live", "wemb_store"), made on first
// use with the default logger's sinks and level.
std::shared_ptr<spdlog::logger> logger(const std::string &target);

} // namespace wemb_store
