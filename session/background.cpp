#include "session/background.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>

namespace wemb::account {

wemb_runtime::Runtime &background_runtime() {
    // Never destroyed: tasks still running at exit are abandoned with the process.
    static wemb_runtime::Runtime *runtime = [] {
        try {
            return wemb_runtime::Runtime::create("background", 1).release();
        } catch (const std::exception &e) {
            spdlog::critical("a runtime starts: {}", e.what());
            std::abort();
        }
    }();
    return *runtime;
}

} // namespace wemb::account
