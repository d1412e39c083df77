#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace wemb_net {

// The logger of the chat connection, named after its target.
spdlog::logger &client_log();

// The logger of the server route.
spdlog::logger &route_log();

} // namespace wemb_net
