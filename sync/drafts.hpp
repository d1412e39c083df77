#pragma once

// Local drafts against the server's cloud drafts: the merge of a listed conversation's draft into the
// local row, and the settling of an upload's answer. Each runs inside the caller's write transaction.

#include "proto/records.hpp"
#include "store/connection.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace wemb_sync::reading {

// Merges the listed drafts into the local rows. A local row that is dirty, or as new as the server's,
// wins. For the focused chat a local text that is not blank is kept; when it differs from the server's
// it stays dirty, so that it is uploaded rather than lost. Nothing happens without cloud drafts.
wemb_store::Result<void> merge_drafts(wemb_store::Connection &conn,
                                      std::span<const wemb_proto::v1::Conversation> listed,
                                      std::optional<std::int64_t> focus, bool cloud_drafts);

// A local edit: the new text, dirty, keeping the row's server time (0 for a new row).
wemb_store::Result<void> store_local_draft(wemb_store::Connection &conn, std::int64_t chat, std::string text);

// The server refused `sent`: the row is marked clean when its text is still the sent one.
wemb_store::Result<void> settle_refused(wemb_store::Connection &conn, std::int64_t chat,
                                        const std::string &sent);

// The server saved `sent` at `server_ms`: clean when the text is still the sent one, the time raised.
// True when the row is still dirty (it changed meanwhile).
wemb_store::Result<bool> settle_saved(wemb_store::Connection &conn, std::int64_t chat,
                                      const std::string &sent, std::int64_t server_ms);

} // namespace wemb_sync::reading
