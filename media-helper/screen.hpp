#pragma once

// Sharing a screen or a window on X11: the sources (XRandR monitors, the window manager's client
// list) and their capture (XShm of the root window for a screen, of the window's XComposite pixmap for
// a window) into I420 pictures fitted to a 16:9 box. A screen's picture can leave given windows out.

#include "media-helper/devices.hpp"

#include "room/room.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace wemb_media {

// The size a w x h picture (both even) is sent at in a 16:9 box `height` high, never enlarged; each
// side even and at least 2.
std::pair<std::uint32_t, std::uint32_t> fit_box(std::uint32_t w, std::uint32_t h, std::uint32_t height);

// The time between captures for a frame rate, the rate held to 5..60.
std::chrono::milliseconds capture_interval(std::uint32_t fps);

// B, G, R, A rows `stride` bytes apart (width x height, both at least 2) into I420 at the even size
// below, fitted with fit_box (scaled down first, then converted); each call makes a new frame.
std::shared_ptr<const wemb_room::I420Frame> convert_screen(std::span<const std::uint8_t> bgra,
                                                           std::uint32_t stride, std::uint32_t width,
                                                           std::uint32_t height, std::uint32_t box_height);

// convert_screen for the pictures of one capture, which mostly repeat. `before` is the picture of the
// last frame this gave, still as it was (the capture grabs into two images in turn, so nothing is
// copied), or empty: then all of it is converted. Nothing comes for a picture that did not change: one
// row in four is compared, a different one each time, so that a still picture costs a quarter of a full
// comparison; a change four rows high or more is seen at once, a thinner one within four pictures. Of a
// picture that changed only the rows from the first to the last changed one are scaled and converted
// again. Gives the same frames as convert_screen.
class ScreenConverter {
public:
    std::shared_ptr<const wemb_room::I420Frame> convert(std::span<const std::uint8_t> bgra,
                                                        std::span<const std::uint8_t> before,
                                                        std::uint32_t stride, std::uint32_t width,
                                                        std::uint32_t height, std::uint32_t box_height);

private:
    // A frame of the pool that nobody else holds, or a new one; its rows are those of no picture.
    std::shared_ptr<wemb_room::I420Frame> free_frame(std::uint32_t fw, std::uint32_t fh);

    std::uint32_t stride_ = 0, width_ = 0, height_ = 0, box_ = 0;
    std::uint32_t phase_ = 0;                       // the first row compared
    std::vector<std::uint8_t> scratch_;             // scaled rows before they are converted
    std::shared_ptr<wemb_room::I420Frame> current_; // the last frame given
    // Frames given before, written again once the encoder and the export let go of them: a moving
    // screen then costs no new frame, nor a copy of one, each picture.
    std::vector<std::shared_ptr<wemb_room::I420Frame>> pool_;
};

// Whether `pid` is `root` or one of its descendants, by the parents /proc shows.
bool in_process_tree(pid_t pid, pid_t root);

// The sources on the display of $DISPLAY, leaving out the windows of `self` and its descendants and
// those of the messenger itself; empty lists without a display.
ShareSources list_x11_sources(pid_t self);

// A capture of a monitor (its XRandR name atom) or a window; none when it cannot start. A monitor's
// picture leaves out the windows of `left_out` and every other window of their program, opened before
// or while it runs (the same client leader, or the same process on the same machine), with the frames a
// window manager put them in, composed from the other windows' own pictures; a window's ignores it.
std::unique_ptr<ShareCapture> start_x11_share(bool window, std::uint64_t id, std::uint32_t height,
                                              std::uint32_t fps,
                                              const std::vector<std::uint64_t> &left_out = {});

} // namespace wemb_media
