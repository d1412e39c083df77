#pragma once

#include "base/fmt.hpp"

#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace wemb_base {

// The logger of one log target ("wemb_store::migrate", "wemb::media", ...), made and registered on first
// use with the default logger's sinks and level; later calls for the target share it. Never destroyed,
// so threads that still log while the program exits (detached readers, tasks still running) may keep a
// reference to it.
std::shared_ptr<spdlog::logger> logger(const std::string &target);

} // namespace wemb_base
