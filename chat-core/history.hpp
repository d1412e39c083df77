// Messages as JSON, the history section of a batch and the rule by which the shown chat's message
// changes pile up between two pulls.
#pragma once

#include <cstdint>
#include <optional>

#include "chat-core/error.hpp"
#include "chat-core/feed_types.hpp"
#include "chat-core/json_mapping.hpp"
#include "proto/records.hpp"
#include "store/diff.hpp"

namespace wemb_core::chat {

// The record's JSON under brask.chat.v1.Message, over the process's schema (its build error when
// building failed). The same JSON as the history section's rows.
ChatResult<Json> message_json(const wemb_proto::v1::Message &message);
// The same over a given schema.
ChatResult<Json> message_json(const Schema &schema, const wemb_proto::v1::Message &message);

// Nothing when no history is pending; else {"conversation_id": decimal text or null, "messages": op
// records}. The first message that does not encode fails the section.
ChatResult<std::optional<Json>> history_json(std::optional<HistoryChanges> pending, const Schema &schema);

// Offers the message changes that the window of `reporting_chat` reported. They are kept only when
// `focus` is that chat and the pending history is absent (it becomes that chat's, empty) or belongs to
// it; then they are appended as `keep` appends. True when kept.
bool keep_history(std::optional<HistoryChanges> &pending, std::optional<std::int64_t> focus,
                  std::int64_t reporting_chat, wemb_store::diff::Batch<wemb_proto::v1::Message> changes);

} // namespace wemb_core::chat
