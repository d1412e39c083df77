#pragma once

#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace wemb_base {

// The logger of one log target ("wemb_store::migrate", "wemb::media", ...), made and registered on first
// use with the default logger's sinks and level; later calls for the target share it.
std::shared_ptr<spdlog::logger> logger(const std::string &target);

} // namespace wemb_base
