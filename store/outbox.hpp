#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/connection.hpp"

// The persistent send queue: one `outbox` row per message still to send, with its attachment uploads.
namespace wemb_store::outbox {

enum class OutboxFormat { Core, Phone, Desktop };
enum class OutboxStatus { Sending, Uncertain, Failed };
enum class UploadKind { Photo, Media };

// The stored spellings.
std::string_view text(OutboxFormat format);
std::string_view text(OutboxStatus status);
std::string_view text(UploadKind kind);

// One entry of the queue.
struct Queued {
    std::string key;
    std::int64_t conversation_id = 0;
    OutboxFormat format = OutboxFormat::Core;
    OutboxStatus status = OutboxStatus::Uncertain;
    std::optional<std::string> error;
    std::int64_t queued_at = 0;
    std::optional<Bytes> request;
    std::optional<std::string> manifest;
    std::optional<std::string> files;
    bool operator==(const Queued &) const = default;
};

// One attachment of an entry; its position is its index in the entry's list.
struct Upload {
    std::string id;
    UploadKind kind = UploadKind::Photo;
    std::string file;
    std::optional<std::string> meta;
    bool done = false;
    bool operator==(const Upload &) const = default;
};

// The nine columns of an `outbox` row as read, before checking.
struct RawRow {
    std::string key;
    std::int64_t conversation_id;
    std::string format;
    std::string status;
    std::optional<std::string> error;
    std::int64_t queued_at;
    std::optional<Bytes> request;
    std::optional<std::string> manifest;
    std::optional<std::string> files;

    Result<Queued> parse() &&;
};

// Reads one result row of an entry query.
Result<RawRow> row(Statement &stmt);

// True when the entry was added, false when its key is already queued. An entry that breaks the table's
// checks is an error.
Result<bool> enqueue(Connection &conn, const Queued &entry);
Result<std::optional<Queued>> get(Connection &conn, std::string_view key);
// Every entry in queue order (queued_at, then key).
Result<std::vector<Queued>> list(Connection &conn);
// The chat's first entry in queue order that is not failed; reads that chat's entries only.
Result<std::optional<Queued>> next_to_send(Connection &conn, std::int64_t chat);
// The chats with an entry that is not failed, the one with the earliest such entry first.
Result<std::vector<std::int64_t>> chats_to_send(Connection &conn);
// True when exactly one row changed.
Result<bool> set_status(Connection &conn, std::string_view key, OutboxStatus status,
                        const std::optional<std::string> &error);
// Turns every "sending" entry into "uncertain"; the number changed.
Result<std::uint64_t> reset_sending(Connection &conn);
Result<void> replace_request(Connection &conn, std::string_view key, const Bytes &request);
Result<void> set_request(Connection &conn, std::string_view key, const Bytes &request,
                         std::span<const Upload> uploads);
// Replaces the entry's uploads as a whole, positions from 0.
Result<void> set_uploads(Connection &conn, std::string_view key, std::span<const Upload> uploads);
Result<void> upload_done(Connection &conn, std::string_view key, std::string_view upload_id);
Result<std::vector<Upload>> uploads(Connection &conn, std::string_view key);
// True when exactly one row was deleted (its uploads go with it).
Result<bool> remove(Connection &conn, std::string_view key);

// The live query of the whole queue.
struct Queue {
    using Row = Queued;
    Result<std::vector<Queued>> run(Connection &conn) const { return list(conn); }
    static std::string key(const Queued &row) { return row.key; }
    static std::uint64_t digest(const Queued &row);
    static std::span<const std::string_view> tables();
};

// An entry's attachment folder, as the entries that have one name it.
struct Filed {
    std::string key;
    std::string files;
    bool operator==(const Filed &) const = default;
};

// The live query of the entries with an attachment folder: a write to the queue re-reads these
// entries only, not every queued request.
struct FiledQueue {
    using Row = Filed;
    Result<std::vector<Filed>> run(Connection &conn) const;
    static std::string key(const Filed &row) { return row.key; }
    static std::uint64_t digest(const Filed &row);
    static std::span<const std::string_view> tables() { return Queue::tables(); }
};

} // namespace wemb_store::outbox
