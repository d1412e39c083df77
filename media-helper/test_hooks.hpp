#pragma once

// Test builds only (WEMB_MEDIA_TEST_HOOKS): the environment variable WEMB_MEDIA_FAKE replaces the room
// client and the desktop parts by scripted ones, so that tests can drive the real program. Its value is
// "<control fd>,<log fd>[,option]...": the control pipe takes lines that act as the room's server and
// the devices would ("peer ann", "video ann TR_1", "frame TR_1 640 360 7", "press", "level -20", ...),
// and every call the helper makes on them comes out on the log pipe, one line each. The value "loopback"
// keeps the real room client and sound and puts colour bars in place of the camera and the screens;
// "loopback,moving" rolls the bars; "loopback,x11" shares the real screens of $DISPLAY.

#include "media-helper/devices.hpp"

#include "room/room.hpp"

#include <memory>
#include <optional>

namespace wemb_media {

struct TestHooks {
    std::unique_ptr<wemb_room::RoomClient> rooms;
    std::unique_ptr<Devices> devices;
};

std::optional<TestHooks> test_hooks_from_environment();

} // namespace wemb_media
