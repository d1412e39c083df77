#pragma once

// Small pieces of Xlib shared by the screen capture and the keyboard parts: a display of their own per
// thread, errors caught instead of ending the process, and window properties.

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wemb_media::x11 {

struct CloseDisplay {
    void operator()(Display *d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

// A connection to $DISPLAY; none without one. The first call makes Xlib thread-safe and installs the
// error handler the traps below read.
DisplayPtr open_display();

// Whether a request sent while the trap lived failed (a window that went, a key someone else grabbed).
class ErrorTrap {
public:
    explicit ErrorTrap(Display *d);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;
    // Waits for the server's answers, then tells; the error code in `code` when asked for.
    bool failed(int *code = nullptr);

private:
    Display *d_;
    int outer_;
};

// A 32-bit list property (atoms, windows, cardinals) of the given type; empty when missing.
std::vector<unsigned long> cardinals(Display *d, Window w, const char *property, Atom type);
// A text property of the given type; none when missing.
std::optional<std::string> text(Display *d, Window w, const char *property, Atom type);

} // namespace wemb_media::x11
