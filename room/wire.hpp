#pragma once

// The loopback room's messages: JSON text for the room's state, binary for media. A media message is
// one byte of track-sid length, the sid and the sealed frame; the server forwards it as it came. After
// the join the room sends what changed of a member, not the whole member again.

#include "room/address.hpp"
#include "room/room.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_room::wire {

using Json = nlohmann::json;

// What a room holds: the server takes no more, and a client follows no more of what a room says. A
// member's attributes count in bytes as their JSON object does at the server, and as their keys and
// values do at a client (never more); a room of all its members in one join answer stays well inside
// the longest message.
inline constexpr std::size_t kMostMembers = 100;
inline constexpr std::size_t kMostAttributes = 128; // a key box for each other member, and a few more
inline constexpr std::size_t kMostAttributeBytes = 32 << 10;
inline constexpr std::size_t kMostPublications = 8; // a member sends four tracks at most
inline constexpr std::size_t kLongestIdentity = 256;
inline constexpr std::size_t kLongestSid = 64;
// The longest state message after the join: a member with all its attributes and tracks, and room to
// spare.
inline constexpr std::size_t kLongestState = 256 << 10;

// A received message that does not keep to the protocol: a member of another type than the protocol
// gives it, or not an object at all. The reader that meets one ends the connection it came on.
struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The JSON object a text message holds; Malformed for anything else.
Json message_from(std::string_view text);
// A member of a message as the protocol types it: `absent` when it is missing, Malformed when it is of
// another type (a whole number out of range or with a fraction included).
std::string text_of(const Json &message, const char *key, std::string absent = {});
std::int64_t number_of(const Json &message, const char *key, std::int64_t absent);
bool flag_of(const Json &message, const char *key, bool absent);

Json to_json(const Publication &p);
Json to_json(const Participant &p);
// Nothing when a member is missing or of the wrong kind.
std::optional<Publication> publication_from(const Json &j);
std::optional<Participant> participant_from(const Json &j);
// The participant or publication a message carries under `key`; Malformed when it has none or one of
// another shape.
Participant participant_of(const Json &message, const char *key);
Publication publication_of(const Json &message, const char *key);
// The attribute changes a message carries under `key`, an empty value for a key removed; Malformed
// when it has none or one of another shape.
std::map<std::string, std::string> changes_of(const Json &message, const char *key);

// A member's attributes after `changes`, an empty value removing its key.
std::map<std::string, std::string> changed(std::map<std::string, std::string> attributes,
                                           const std::map<std::string, std::string> &changes);
// The bytes of the keys and values.
std::size_t attribute_bytes(const std::map<std::string, std::string> &attributes);

// What of a participant is beyond the room's bounds, when something is.
std::optional<Beyond> beyond_bounds(const Participant &p);
std::optional<Beyond> beyond_bounds(const std::map<std::string, std::string> &attributes);
std::optional<Beyond> beyond_bounds(const Publication &p);

// A text of the room shown in a trace or an error: its first bytes, cut where a character starts.
std::string room_text(std::string_view text);

std::vector<std::uint8_t> media(std::string_view sid, std::span<const std::uint8_t> sealed);
struct Media {
    std::string sid;
    std::span<const std::uint8_t> sealed;
};
std::optional<Media> parse_media(std::span<const std::uint8_t> message);

} // namespace wemb_room::wire
