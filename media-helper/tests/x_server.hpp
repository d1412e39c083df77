#pragma once

// A private X server (Xvfb, one 1920 x 1080 screen at 24 bits) for the tests and benchmarks of the
// desktop parts.

#include <cstdint>
#include <memory>
#include <optional>

namespace wemb_media::testing {

// Starts the server once per program, on a display it chose itself, and points $DISPLAY at it; false
// when Xvfb is missing or does not answer.
bool private_x_server();

// A window of one colour (0xRRGGBB) on it, shown until it goes, that no window manager would move;
// with `pid`, marked as Qt marks the windows of that process on this machine.
class ColourWindow {
public:
    ColourWindow(int x, int y, unsigned width, unsigned height, unsigned long colour,
                 std::optional<unsigned long> pid = std::nullopt);
    ~ColourWindow();
    ColourWindow(const ColourWindow &) = delete;
    ColourWindow &operator=(const ColourWindow &) = delete;
    std::uint64_t id() const { return window_; }
    // Fills the window with another colour, so that a still screen changes.
    void paint(unsigned long colour);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::uint64_t window_ = 0;
};

} // namespace wemb_media::testing
