#pragma once

// Admission of a new entry into the persistent send queue, and the queue's error.

#include "store/connection.hpp"
#include "store/outbox.hpp"
#include "sync/send_config.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wemb_sync::send {

inline constexpr std::string_view kFullText =
    "В очереди уже пять сообщений. Отправьте или уберите одно из них.";
inline constexpr std::string_view kStoppedText = "Отправка остановлена.";

class OutboxError {
public:
    struct Rejected {
        std::string text;
        bool operator==(const Rejected &) const = default;
    };
    struct Full {
        bool operator==(const Full &) const = default;
    };
    struct Store {
        std::string text;
        bool operator==(const Store &) const = default;
    };
    struct Stopped {
        bool operator==(const Stopped &) const = default;
    };
    using Value = std::variant<Rejected, Full, Store, Stopped>;

    OutboxError(Value v) : value_(std::move(v)) {}
    static OutboxError rejected(std::string text) { return OutboxError(Rejected{std::move(text)}); }
    static OutboxError full() { return OutboxError(Full{}); }
    static OutboxError store(std::string text) { return OutboxError(Store{std::move(text)}); }
    static OutboxError stopped() { return OutboxError(Stopped{}); }
    static OutboxError from(const wemb_store::StoreError &e) { return store(e.message()); }

    template <class T> bool is() const { return std::holds_alternative<T>(value_); }
    const Value &value() const { return value_; }
    // What the user sees.
    std::string text() const;

    bool operator==(const OutboxError &) const = default;

private:
    Value value_;
};

// What the chat core hands the queue.
struct Outgoing {
    Op op;
    std::vector<wemb_store::outbox::Upload> uploads;
    std::optional<std::string> manifest;
    // A folder of the outbox folder (one plain name) holding this attempt's attachment files: it becomes
    // the entry's folder when, and only when, this attempt makes the entry. A repeat of a queued key or a
    // refusal leaves it for the caller to remove.
    std::optional<std::string> staged;
};

struct Identity {
    std::string key;
    std::int64_t chat = 0;
    bool operator==(const Identity &) const = default;
};

// The first client key and the chat of a send, an album or a forward; otherwise the user text of
// what is wrong with it.
std::expected<Identity, std::string> identify(const Op &op);

// True when `path` lies strictly inside the folder named `folder`, with plain names only.
bool inside(std::string_view folder, std::string_view path);

// One plain name: no separator, not "." or "..", not empty.
bool plain_name(std::string_view name);

// Wall-clock milliseconds since the Unix epoch; 0 for a clock set before it.
std::int64_t now_millis();
std::int64_t to_millis(std::chrono::system_clock::time_point t);

// The refusal of an upload that does not lie in its entry's folder, if any.
std::optional<std::string> check_uploads(std::string_view key,
                                         std::span<const wemb_store::outbox::Upload> uploads);

// The row admission writes for an identified record.
wemb_store::outbox::Queued admitted_row(const Identity &who, const Outgoing &outgoing,
                                        std::int64_t queued_at);

// Inside the caller's transaction: writes the entry unless its key is queued already. False when the
// queue is full (nothing written).
wemb_store::Result<bool> admit(wemb_store::Connection &conn, const Identity &who, const Outgoing &outgoing,
                               std::uint64_t queue_limit, std::int64_t now);

// The whole admission of one record: checks, then the write in one transaction.
asio::awaitable<std::expected<std::string, OutboxError>> enqueue(const Context &context, Outgoing outgoing);

} // namespace wemb_sync::send
