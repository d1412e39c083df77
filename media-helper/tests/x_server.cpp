#include "media-helper/tests/x_server.hpp"

#include "media-helper/x11.hpp"

#include "runtime/testing/process.hpp"

#include <cstdlib>

namespace wemb_media::testing {

bool private_x_server() {
    static const bool ready = [] {
        const auto display = wemb_runtime::testing::private_xvfb("1920x1080x24");
        if (!display)
            return false;
        ::setenv("DISPLAY", display->c_str(), 1);
        return x11::open_display() != nullptr;
    }();
    return ready;
}

} // namespace wemb_media::testing
