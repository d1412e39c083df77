#include "net/log.hpp"

namespace wemb_net {

spdlog::logger &client_log() {
    static std::shared_ptr<spdlog::logger> log = [] {
        if (auto existing = spdlog::get("wemb_net::client"))
            return existing;
        return spdlog::default_logger()->clone("wemb_net::client");
    }();
    return *log;
}

spdlog::logger &route_log() {
    static std::shared_ptr<spdlog::logger> log = [] {
        if (auto existing = spdlog::get("wemb_net::route"))
            return existing;
        return spdlog::default_logger()->clone("wemb_net::route");
    }();
    return *log;
}

} // namespace wemb_net
