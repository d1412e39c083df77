// The lines of a community's action log: who did what to whom, worded from an audit entry's action,
// its names and a few keys of its payload.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "proto/records.hpp"
#include "text/phrases.hpp"

namespace wemb::audit {

// A role or a section of the community as the log names it.
struct Named {
    std::int64_t id = 0;
    std::string_view name;
};

// The sentence of `entry`, naming roles and sections by the community's current rows. The reader's own
// entries (actor `me`) name the actor with the program's own word for "you", whatever name the server
// wrote in its language.
std::string line(const wemb_proto::v1::SpaceAuditEntry &entry, std::span<const Named> roles,
                 std::span<const Named> sections, std::optional<std::int64_t> me = std::nullopt);

// A payload value as text: a number's whole part in decimal, a text as it is, "true" or "false", the
// empty text for a nested object or list; nothing for a null or a missing key.
std::optional<std::string> field(const wemb_proto::v1::SpaceAuditEntry &entry, std::string_view key);

// Whether the payload has a non-null "changed".
bool has(const wemb_proto::v1::SpaceAuditEntry &entry);

// The name of the line's icon in the client's icon set.
std::string_view icon(const wemb_proto::v1::SpaceAuditEntry &entry);

// The line's time (a list row's time), when the entry has one.
std::optional<std::string> time(const wemb_proto::v1::SpaceAuditEntry &entry, const text::LocalTime &now);

} // namespace wemb::audit
