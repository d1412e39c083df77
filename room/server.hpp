#pragma once

// The loopback room server: a WebSocket server on 127.0.0.1 that works as a selective forwarding room.
// It admits a member by a token granted for one room and one identity, relays joins, leaves, attributes,
// publications and mutes, and forwards each media frame to the other members that receive its track,
// never reading it. Runs on a thread of its own, and parses what its members say on another.

#include <cstdint>
#include <memory>
#include <string>

namespace wemb_room {

class RoomServer {
public:
    RoomServer(); // listens on a free port of 127.0.0.1
    ~RoomServer();
    RoomServer(const RoomServer &) = delete;
    RoomServer &operator=(const RoomServer &) = delete;

    // The token admits `identity` into `room`, and nothing else.
    void grant(std::string token, std::string room, std::string identity);
    std::uint16_t port() const;
    // "ws://127.0.0.1:<port>/<room>"
    std::string url(const std::string &room) const;
    // Ends the room: its members are disconnected with the reason "RoomDeleted".
    void delete_room(const std::string &room);
    // Media frames forwarded so far, to all receivers together.
    std::uint64_t forwarded() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace wemb_room
