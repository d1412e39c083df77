#include "media-helper/tests/x_server.hpp"

#include "media-helper/x11.hpp"

#include "runtime/testing/process.hpp"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace wemb_media::testing {

bool private_x_server() {
    static const bool ready = [] {
        const auto xvfb = wemb_runtime::testing::find_program("Xvfb");
        int fds[2];
        if (!xvfb || ::pipe(fds) != 0)
            return false;
        wemb_runtime::testing::spawn(
            {*xvfb, "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
            wemb_runtime::testing::environment({}, {}), -1, fds[1]);
        ::close(fds[1]);
        std::string number;
        for (char c; ::read(fds[0], &c, 1) == 1 && c != '\n';)
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return false;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        return x11::open_display() != nullptr;
    }();
    return ready;
}

} // namespace wemb_media::testing
