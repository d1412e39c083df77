#pragma once

// The engine's per-chat sync state in the `sync_state` table: "cursor", "pts", "top" and "stale",
// each under "<name>/<chat id>". Every function works on the connection it is handed and never begins
// or ends a transaction.

#include "store/connection.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_sync::state {

using wemb_store::Connection;
using wemb_store::Result;

inline constexpr std::string_view kPts = "pts";
inline constexpr std::string_view kTop = "top";

// "<name>/<chat id>", the id in plain decimal.
std::string key(std::string_view name, std::int64_t chat);

// The stale list's stored form: compact JSON, "[5,9]".
std::string encode_ids(std::span<const std::int64_t> ids);
// A JSON array of int64 integers; anything else (fractions, exponents, out of range) is nothing.
std::optional<std::vector<std::int64_t>> decode_ids(std::string_view bytes);

// A cursor whose bytes are not UTF-8 reads as absent.
Result<std::optional<std::string>> cursor(Connection &conn, std::int64_t chat);
// An absent or empty cursor removes the key.
Result<void> set_cursor(Connection &conn, std::int64_t chat, const std::optional<std::string> &cursor);

// `name` is "pts" or "top"; a value that is not 8 bytes reads as absent.
Result<std::optional<std::int64_t>> number(Connection &conn, std::string_view name, std::int64_t chat);
// An absent number removes the key.
Result<void> set_number(Connection &conn, std::string_view name, std::int64_t chat,
                        std::optional<std::int64_t> value);

// The ids in the order they were added; a damaged value reads as empty.
Result<std::vector<std::int64_t>> stale(Connection &conn, std::int64_t chat);
Result<void> add_stale(Connection &conn, std::int64_t chat, std::int64_t id);
// Removes the key when nothing remains.
Result<void> remove_stale(Connection &conn, std::int64_t chat, std::span<const std::int64_t> ids);

} // namespace wemb_sync::state
