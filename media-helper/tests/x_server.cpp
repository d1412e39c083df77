/*
 * Points the process at its own Xvfb, then draws single-colour windows there, each over its own X
 * connection.
 */
#include "media-helper/tests/x_server.hpp"

#include "media-helper/x11.hpp"

#include "runtime/testing/process.hpp"

#include <X11/Xatom.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace wemb_media::testing {

bool private_x_server() {
    // The first call's result is kept, failure included; DISPLAY is set before the trial
    // connection, which reads it.
    static const bool ready = [] {
        const auto display = wemb_runtime::testing::private_xvfb("1920x1080x24");
        if (!display)
            return false;
        ::setenv("DISPLAY", display->c_str(), 1);
        return x11::open_display() != nullptr;
    }();
    return ready;
}

struct ColourWindow::Connection {
    x11::DisplayPtr d = x11::open_display();
};

ColourWindow::ColourWindow(int x, int y, unsigned width, unsigned height, unsigned long colour,
                           std::optional<unsigned long> pid)
    : connection_(std::make_unique<Connection>()) {
    Display *d = connection_->d.get();
    // With no display window_ stays 0, and paint and the destructor do nothing.
    if (!d)
        return;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = colour;
    window_ = XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    if (pid) {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits.
        const long value = long(*pid);
        XChangeProperty(d, window_, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&value), 1);
        // Zero-filled with the last byte held back, so a cut-off name still ends in a null.
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        const std::string machine = host;
        XChangeProperty(d, window_, XInternAtom(d, "WM_CLIENT_MACHINE", False), XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(machine.data()), int(machine.size()));
    }
    XMapRaised(d, window_);
    // Waits until the server has handled the requests, so other connections can find the window
    // once the constructor returns.
    XSync(d, False);
}

void ColourWindow::paint(unsigned long colour) {
    if (Display *d = connection_->d.get()) {
        // A new background alone changes no pixels; the clear repaints with it.
        XSetWindowBackground(d, window_, colour);
        XClearWindow(d, window_);
        XSync(d, False);
    }
}

ColourWindow::~ColourWindow() {
    if (Display *d = connection_->d.get()) {
        XDestroyWindow(d, window_);
        XSync(d, False);
    }
}

} // namespace wemb_media::testing
