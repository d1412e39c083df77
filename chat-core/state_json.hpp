// The connection and sync objects that every change batch carries, built from snapshots of the
// connection client's and the sync engine's status cells.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chat-core/json_mapping.hpp"
#include "net/status.hpp"
#include "sync/engine.hpp"

namespace wemb_core::chat {

// Shown in place of the connection state once the supervision stopped the chat.
inline constexpr std::string_view kStoppedByFailure = "Чат остановился из-за внутренней ошибки.";

// {"user_id" (decimal text), "features", "presence_visible", "name_hidden", "group_privacy",
//  "message_privacy", "media_hosts"}.
Json session_json(const wemb_net::client::Session &session);

// {"state", "message", "socket", "moving", "session"}; with a failure note, the fixed stopped form
// with "failed": true instead, whatever the status says.
Json connection_json(const wemb_net::client::Status &status, const std::optional<std::string> &failure_note);

// {"busy", "error" (text or null), "pass"}.
Json sync_json(const wemb_sync::engine::Status &status);

} // namespace wemb_core::chat
