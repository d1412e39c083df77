/*
 * Keeps opaque values in the sync_state table, at most one per key, on the caller's connection and
 * so inside the caller's transaction if one is open.
 */
#include "store/sync_state.hpp"

namespace wemb_store::sync_state {

// An unknown key is an empty optional, not an error.
Result<std::optional<Bytes>> get(Connection &conn, std::string_view key) {
    auto stmt = WEMB_TRY(conn.prepare("SELECT value FROM sync_state WHERE key = ?1"));
    WEMB_CHECK(stmt.bind(key));
    if (!WEMB_TRY(stmt.step()))
        return std::nullopt;
    return WEMB_TRY(stmt.blob(0));
}

// A second put under the same key overwrites the value.
Result<void> put(Connection &conn, std::string_view key, const Bytes &value) {
    auto stmt = WEMB_TRY(conn.prepare(
        "INSERT INTO sync_state (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = ?2"));
    WEMB_CHECK(stmt.bind(key, Blob(value)));
    return stmt.run();
}

Result<void> remove(Connection &conn, std::string_view key) {
    auto stmt = WEMB_TRY(conn.prepare("DELETE FROM sync_state WHERE key = ?1"));
    WEMB_CHECK(stmt.bind(key));
    return stmt.run();
}

} // namespace wemb_store::sync_state
