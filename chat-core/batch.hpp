// The change batch: the one JSON object that a pull of the change feed returns.
//
// Ten members, always all, in this order: "conversations", "archived", "queue" (op records),
// "history" (object or null), "cursor" (text or null), "connection", "sync", "folders" (array),
// "spaces" (array or null), "beyond" (how many chats of each list are stored past the rows shown).
// Compact text.
//
// A pull builds it in two steps so that only the second needs the stored results' lock:
//   auto keys = queue_keys(pending.queue.changes());
//   auto read = co_await batch_read(store, pool, keys, view, shown);   // fails the batch
//   auto sections = encode_sections(std::move(pending), read->uploads_by_key, schema);  // fails it too
//   ... lock the stored results ...
//   auto text = write_batch(std::move(*sections), batch_cursor(*read), connection_json(...),
//                           sync_json(...), folders, spaces, read->beyond);   // cannot fail
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "chat-core/error.hpp"
#include "chat-core/feed_types.hpp"
#include "chat-core/json_mapping.hpp"
#include "chat-core/queue_rows.hpp"
#include "runtime/runtime.hpp"
#include "store/store.hpp"

namespace wemb_core::chat {

// How many stored chats of each list come after the rows the list shows.
struct Beyond {
    std::uint64_t chats = 0;
    std::uint64_t archived = 0;
    bool operator==(const Beyond &) const = default;
};

// What a batch reads from the database besides the row changes it carries.
struct BatchRead {
    // An entry for every key asked for, also when it has no uploads.
    UploadsByKey uploads_by_key;
    // The focused chat's stored cursor of older server pages (valid UTF-8 only).
    std::optional<std::string> focus_cursor;
    // More of the focused chat's messages are stored than its window shows.
    bool more_kept = false;
    // The stored chats of each list past those its rows show.
    Beyond beyond;
};

// The keys of the rows that queue changes carry (all rows of a reset, the row of an insert or an
// update, nothing of a remove), in order; a key may repeat.
std::vector<std::string> queue_keys(const wemb_store::diff::Batch<wemb_store::outbox::Queued> &changes);

// The batch's read on one connection: the uploads of each key, how many chats each list keeps past the
// `shown` first, then, with a focused chat, its cursor and whether more is kept. The first failing
// query ends it.
wemb_store::Result<BatchRead> batch_read_blocking(wemb_store::Connection &conn,
                                                  const std::vector<std::string> &keys, const View &view,
                                                  std::uint64_t shown = kAllChats);
// The same as one read on the database's blocking pool, with a pooled reader.
boost::asio::awaitable<wemb_store::Result<BatchRead>> batch_read(const wemb_store::Store &store,
                                                                 wemb_runtime::BlockingPool &pool,
                                                                 std::vector<std::string> keys, View view,
                                                                 std::uint64_t shown = kAllChats);

// The batch's "cursor": the stored cursor, else "kept" when more is stored than shown, else none.
std::optional<std::string> batch_cursor(const BatchRead &read);

// The four change sections, encoded.
struct Sections {
    Json conversations = Json::array();
    Json archived = Json::array();
    Json queue = Json::array();
    // Absent when the taken changes had no history.
    std::optional<Json> history;
};

// Encodes the taken changes in the order conversations, archived, queue, history, stopping at the
// first row that does not encode.
ChatResult<Sections> encode_sections(Pending pending, const UploadsByKey &uploads, const Schema &schema);

// The batch text. Strings that are not valid UTF-8 (texts from the database) are written with U+FFFD
// in place of the bad bytes, so writing never fails.
std::string write_batch(Sections sections, const std::optional<std::string> &cursor, Json connection,
                        Json sync, std::span<const Json> folders,
                        const std::optional<std::vector<Json>> &spaces, Beyond beyond = {});

} // namespace wemb_core::chat
