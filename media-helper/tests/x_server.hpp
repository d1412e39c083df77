#pragma once

// A private X server (Xvfb, one 1920 x 1080 screen at 24 bits) for the tests and benchmarks of the
// desktop parts.

namespace wemb_media::testing {

// Starts the server once per program, on a display it chose itself, and points $DISPLAY at it; false
// when Xvfb is missing or does not answer.
bool private_x_server();

} // namespace wemb_media::testing
