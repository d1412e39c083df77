#include "net/log.hpp"
#include "base/log.hpp"

namespace wemb_net {

spdlog::logger &client_log() {
    static auto &logger = *wemb_base::logger("wemb_net::client");
    return logger;
}

spdlog::logger &route_log() {
    static auto &logger = *wemb_base::logger("wemb_net::route");
    return logger;
}

} // namespace wemb_net
