// Service messages of groups (someone added someone, the title changed, a call took place) worded for
// the person reading, from the structured record the server sends.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wemb::service {

struct CallRecord {
    std::optional<std::string> reason; // "hangup", "missed", "declined", "busy", "failed", …
    std::optional<std::uint32_t> duration;
    bool video = false;

    // The call's kind: an adjective and a noun ("Входящий звонок"). `outgoing`: the reader called.
    std::string title(bool outgoing) const;
    // The title, and the talk time when the call took place.
    std::string line(bool outgoing) const;
    bool operator==(const CallRecord &) const = default;
};

struct Service {
    std::string type;
    std::string title;
    std::vector<std::int64_t> users;
    std::optional<std::int64_t> user;
    std::optional<std::string> role;
    std::optional<std::string> via;
    std::optional<CallRecord> call;
    std::map<std::int64_t, std::string> names; // the names this reader may see
    bool removed = false;
    bool operator==(const Service &) const = default;
};

// The "service" member of a message's JSON record or the "last_service" member of a chat's; none
// unless it is an object with a non-empty string "type".
template <class Json> std::optional<Service> parse(const Json &value);
extern template std::optional<Service> parse(const nlohmann::json &);
extern template std::optional<Service> parse(const nlohmann::ordered_json &);

// The sentence for a reader (absent when not known), translated. The sender is who acted.
std::string describe(const Service &service, std::optional<std::string_view> sender_name,
                     std::int64_t sender_id, std::optional<std::int64_t> reader_id);

} // namespace wemb::service
