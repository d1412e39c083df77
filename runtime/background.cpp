#include "runtime/background.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace wemb_runtime {

Runtime &background_runtime() {
    // Never destroyed: tasks still running at exit are abandoned with the process.
    static Runtime *runtime = [] {
        try {
            return Runtime::create("background", 1).release();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "the background runtime does not start: %s\n", e.what());
            std::abort();
        }
    }();
    return *runtime;
}

} // namespace wemb_runtime
