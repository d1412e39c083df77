#pragma once

// The loopback room's messages: JSON text for the room's state, binary for media. A media message is
// one byte of track-sid length, the sid and the sealed frame; the server forwards it as it came.

#include "room/room.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_room::wire {

using Json = nlohmann::json;

Json to_json(const Publication &p);
Json to_json(const Participant &p);
// Nothing when a member is missing or of the wrong kind.
std::optional<Publication> publication_from(const Json &j);
std::optional<Participant> participant_from(const Json &j);

std::vector<std::uint8_t> media(std::string_view sid, std::span<const std::uint8_t> sealed);
struct Media {
    std::string sid;
    std::span<const std::uint8_t> sealed;
};
std::optional<Media> parse_media(std::span<const std::uint8_t> message);

// The room a "ws://host:port/<room>" address names, with its host and port; none for another form.
struct Address {
    std::string host;
    std::string port;
    std::string room;
};
std::optional<Address> parse_address(std::string_view url);

} // namespace wemb_room::wire
