// The change feed's records: the interface's view of the timeline and the changes not yet pulled.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "chat-core/kept.hpp"
#include "proto/records.hpp"
#include "store/chats.hpp"
#include "store/connection.hpp"
#include "store/diff.hpp"
#include "store/messages.hpp"
#include "store/outbox.hpp"

namespace wemb_core::chat {

// Messages of the focused chat that a window without `from` holds; the same in the live window, the
// reset snapshot and View::shown.
inline constexpr std::uint64_t kWindow = 200;

// The chats of each list a list's rows show at first, and how many more each ask for more adds: rows
// of a server's list of any length cost what this many cost.
inline constexpr std::uint64_t kChatsShown = 500;
// No bound: every stored chat.
inline constexpr std::uint64_t kAllChats = std::numeric_limits<std::uint64_t>::max();

// Which chat the interface shows and how far back its window reaches.
struct View {
    std::optional<std::int64_t> chat;
    // The oldest message shown; absent: the newest kWindow messages.
    std::optional<std::int64_t> from;

    // How many of chat's stored messages this view's window shows: from `from` on without a cap, else
    // all of them but at most kWindow.
    wemb_store::Result<std::uint64_t> shown(wemb_store::Connection &conn, std::int64_t chat) const;

    // The live query of this view's window: {from, chat, kWindow}; none without a chat.
    std::optional<wemb_store::messages::Timeline> window() const;

    bool operator==(const View &) const = default;
};

// The pending changes of the shown chat's window.
struct HistoryChanges {
    // Absent when no chat is shown.
    std::optional<std::int64_t> conversation_id;
    Kept<wemb_proto::v1::Message> messages;
};

// Everything the feed collected since the last pull.
struct Pending {
    std::optional<HistoryChanges> history;
    Kept<wemb_store::chats::ChatRow> conversations;
    Kept<wemb_store::chats::ChatRow> archived;
    Kept<wemb_store::outbox::Queued> queue;
};

} // namespace wemb_core::chat
