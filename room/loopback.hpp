#pragma once

// The client of the loopback room (room/server.hpp) behind the room interface: "ws://127.0.0.1:<port>/
// <room>" addresses, the microphone from PulseAudio in Opus, video sources in VP8, every encoded frame
// sealed end to end under the sender's current key, remote sound played through PulseAudio and remote
// pictures decoded into frame streams.

#include "room/room.hpp"

#include <memory>

namespace wemb_room {

std::unique_ptr<RoomClient> loopback_client();

} // namespace wemb_room
