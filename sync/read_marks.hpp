#pragma once

// Read cursors of a stored chat: they only ever move forward, and the user's own read may lower the
// unread counter by a recount of the stored messages.

#include "store/connection.hpp"

#include <cstdint>
#include <optional>

namespace wemb_sync::reading {

// Moves the reader's cursor (the own `read_id`, else the peer's `peer_read_id`) up to `read_id`;
// with `recount` and the own reader, lowers `unread` to the stored messages above it sent by others.
// A chat that is not stored, or a cursor already there, writes nothing.
wemb_store::Result<void> apply_read(wemb_store::Connection &conn, std::int64_t chat, std::int64_t reader,
                                    std::int64_t read_id, std::int64_t me, bool recount);

// The message up to which the focused chat is to be marked read: the newest stored one ("top") when
// marking is allowed, else the newest one seen, never beyond "top". Nothing when there is nothing to
// send, including a target the server already has (`marked`).
std::optional<std::int64_t> read_target(std::optional<std::int64_t> top, bool can_mark_read,
                                        std::optional<std::int64_t> seen, std::optional<std::int64_t> marked);

} // namespace wemb_sync::reading
