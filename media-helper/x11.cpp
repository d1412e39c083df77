#include "media-helper/x11.hpp"

#include <X11/Xatom.h>

#include <mutex>

namespace wemb_media::x11 {
namespace {

thread_local int last_error = 0;

int keep_error(Display *, XErrorEvent *e) {
    last_error = e->error_code;
    return 0;
}

// Waits for the server's answer to every request sent, unless it gave them already: a request with a
// reply (the grab of a picture) brings the errors of those before it, and each wait is a turn of the
// thread and of the server that a capture makes many times a second.
void settle(Display *d) {
    if (LastKnownRequestProcessed(d) + 1 != NextRequest(d))
        XSync(d, False);
}

} // namespace

DisplayPtr open_display() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(keep_error);
    });
    return DisplayPtr(XOpenDisplay(nullptr));
}

ErrorTrap::ErrorTrap(Display *d) : d_(d), outer_(last_error) {
    settle(d_); // earlier requests' errors are not this trap's
    last_error = 0;
}

ErrorTrap::~ErrorTrap() {
    settle(d_);
    if (last_error == 0)
        last_error = outer_;
}

bool ErrorTrap::failed(int *code) {
    settle(d_);
    if (code)
        *code = last_error;
    return last_error != 0;
}

std::vector<unsigned long> cardinals(Display *d, Window w, const char *property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 1 << 16, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && actual == type && format == 32) {
        const auto *values =
            reinterpret_cast<const unsigned long *>(data); // Xlib keeps 32-bit items in longs
        out.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return out;
}

std::optional<std::string> text(Display *d, Window w, const char *property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::optional<std::string> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 1 << 16, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && actual == type && format == 8)
        out.emplace(reinterpret_cast<const char *>(data), count);
    if (data)
        XFree(data);
    return out;
}

} // namespace wemb_media::x11
