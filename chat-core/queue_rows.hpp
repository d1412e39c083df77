// The send queue's rows as JSON: the outbox entry with its decoded request and its uploads.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "chat-core/error.hpp"
#include "chat-core/json_mapping.hpp"
#include "store/outbox.hpp"

namespace wemb_core::chat {

// The uploads of each outbox key that a batch's queue rows carry, in position order.
using UploadsByKey = std::unordered_map<std::string, std::vector<wemb_store::outbox::Upload>>;

// {"id", "kind" ("photo" or "media"), "file", "meta" (parsed JSON or null), "done"}.
Json upload_json(const wemb_store::outbox::Upload &upload);

// {"key", "conversation_id" (decimal text), "format", "status", "error" (text or null), "queued_at"
// (milliseconds, a number), "request" (the ClientFrame's JSON or null), "manifest" (parsed JSON or
// null), "uploads"}. A request that does not decode fails the row.
ChatResult<Json> queue_json(const Schema &schema, const wemb_store::outbox::Queued &row,
                            const std::vector<wemb_store::outbox::Upload> &uploads);

// queue_json with the row's uploads from the map (none when the key has no entry).
ChatResult<Json> queued_row_json(const UploadsByKey &uploads, const Schema &schema,
                                 const wemb_store::outbox::Queued &row);

} // namespace wemb_core::chat
