/*
 * Reads and writes the drafts table, one row per conversation, through short-lived statements on
 * the caller's connection.
 */
#include "store/drafts.hpp"

namespace wemb_store::drafts {

namespace {
// Expects the columns in the order conversation_id, text, dirty, changed_at; the SELECTs in get
// and dirty must keep it. Any nonzero dirty reads as true.
Result<Draft> read(Statement &stmt) {
    return Draft{WEMB_TRY(stmt.int64(0)), WEMB_TRY(stmt.text(1)), WEMB_TRY(stmt.int64(2)) != 0,
                 WEMB_TRY(stmt.int64(3))};
}
} // namespace

Result<std::optional<Draft>> get(Connection &conn, std::int64_t conversation_id) {
    auto stmt = WEMB_TRY(conn.prepare(
        "SELECT conversation_id, text, dirty, changed_at FROM drafts WHERE conversation_id = ?1"));
    WEMB_CHECK(stmt.bind(conversation_id));
    if (!WEMB_TRY(stmt.step()))
        return std::nullopt;
    return WEMB_TRY(read(stmt));
}

// Inserts the row or overwrites the one with the same conversation_id, which relies on a unique
// constraint on that column. An empty text is stored like any other, not deleted.
Result<void> set(Connection &conn, const Draft &draft) {
    auto stmt = WEMB_TRY(
        conn.prepare("INSERT INTO drafts (conversation_id, text, dirty, changed_at) VALUES (?1, ?2, ?3, ?4)\n"
                     "ON CONFLICT (conversation_id) DO UPDATE SET text = ?2, dirty = ?3, changed_at = ?4"));
    WEMB_CHECK(stmt.bind(draft.conversation_id, draft.text, draft.dirty, draft.changed_at));
    return stmt.run();
}

Result<std::vector<Draft>> dirty(Connection &conn) {
    auto stmt = WEMB_TRY(conn.prepare_cached(
        "SELECT conversation_id, text, dirty, changed_at FROM drafts WHERE dirty = 1 ORDER BY changed_at"));
    std::vector<Draft> out;
    while (WEMB_TRY(stmt.step()))
        out.push_back(WEMB_TRY(read(stmt)));
    return out;
}

} // namespace wemb_store::drafts
