#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.hpp"
#include "store/connection.hpp"

// The messages of every conversation as the server sent them, with the text the search index keeps.
namespace wemb_store::messages {

using Message = wemb_proto::v1::Message;

// The text, a line feed and the forwarded text; the forwarded text alone when the text is empty.
std::string search_text(const Message &message);

// What the store keeps of a message: its one-line strings (a sender's name, a file's, a link's title and
// every other) cut to a line; its texts, a link's address and its formatting runs whole.
Message kept_form(const Message &message);
// Stores the messages (thread messages are not stored) and deletes the outbox entry of each client id.
Result<void> save(Connection &conn, std::span<const Message> list);
// Stores a page from the server and drops what it contradicts. True when the conversation's stored
// messages were dropped because the expected id was missing from the page.
Result<bool> reconcile_page(Connection &conn, std::int64_t conversation_id, std::span<const Message> page,
                            std::optional<std::int64_t> expected, bool replace);
// Deletes the messages with these ids; ids that are not stored are skipped.
Result<void> remove(Connection &conn, std::int64_t conversation_id, std::span<const std::int64_t> ids);
// Deletes the sender's messages up to and including `up_to`; the number deleted.
Result<std::uint64_t> purge(Connection &conn, std::int64_t conversation_id, std::int64_t sender_id,
                            std::int64_t up_to);

// At most `limit` of the newest messages, ascending by id.
Result<std::vector<Message>> newest(Connection &conn, std::int64_t conversation_id, std::uint64_t limit);
// Every message with an id at or above `from`, ascending by id.
Result<std::vector<Message>> since(Connection &conn, std::int64_t conversation_id, std::int64_t from);
// The id of the n-th newest message (n 0 counts as 1), else the oldest id, else none.
Result<std::optional<std::int64_t>> nth_newest(Connection &conn, std::int64_t conversation_id,
                                               std::uint64_t n);
// The id n places older than the oldest stored message at or above `id`.
Result<std::optional<std::int64_t>> before(Connection &conn, std::int64_t conversation_id, std::int64_t id,
                                           std::uint64_t n);
Result<std::uint64_t> count(Connection &conn, std::int64_t conversation_id, std::optional<std::int64_t> from);
Result<bool> has(Connection &conn, std::int64_t conversation_id, std::int64_t id);
Result<std::optional<Message>> by_client_id(Connection &conn, std::string_view client_message_id);

// Messages whose search text contains `text` (case-insensitive), newest first, at most `limit`.
Result<std::vector<Message>> search(Connection &conn, std::string_view text, std::uint64_t limit);

// The live query of a window of one chat: every message from `since` on, or the newest `limit`.
struct Timeline {
    std::int64_t chat = 0;
    std::optional<std::int64_t> since;
    std::uint64_t limit = 0;

    using Row = Message;
    Result<std::vector<Message>> run(Connection &conn) const;
    // Each row's bytes as stored, in the rows' order, for the refresh to compare and decode.
    Result<void> scan(Connection &conn, std::vector<Bytes> &stored) const;
    static Result<Message> decode(const Bytes &stored);
    static std::int64_t key(const Message &row) { return row.id(); }
    static std::span<const std::string_view> tables();
};

} // namespace wemb_store::messages
