// The media layer's log target, "wemb::media".
#pragma once

#include <spdlog/logger.h>

namespace wemb::media {

spdlog::logger &log();

} // namespace wemb::media
