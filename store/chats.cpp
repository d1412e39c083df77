#include "store/chats.hpp"

#include "proto/cut.hpp"
#include "store/live.hpp"
#include "store/records.hpp"

namespace wemb_store::chats {

namespace {

struct Columns {
    std::int64_t id;
    bool archived;
    bool pinned;
    std::int64_t last_at;
    std::optional<std::int64_t> pts;
    Bytes data;
};

// What is kept of a conversation: every string of it is a peer's, drawn on one line of the list or the
// chat's header, and is cut to a line's worth; the server's draft is left out, the drafts table keeps it.
// Every write of a chat passes here, so a megabyte name or preview never lives on in the list's rows.
Bytes stored_form(const Conversation &c) {
    if (!c.has_draft() && !wemb_proto::needs_cut(c))
        return encode_record(c);
    Conversation kept = c;
    kept.clear_draft();
    wemb_proto::cut_lines(kept);
    return encode_record(kept);
}

Columns columns_of(const Conversation &c) {
    return Columns{c.id(),
                   c.is_archived(),
                   c.is_pinned(),
                   c.has_last_at() ? static_cast<std::int64_t>(c.last_at()) : 0,
                   c.has_pts() ? std::optional<std::int64_t>(c.pts()) : std::nullopt,
                   stored_form(c)};
}

} // namespace

bool ChatRow::operator==(const ChatRow &other) const {
    return draft == other.draft && wemb_proto::equal(conversation, other.conversation);
}

namespace {

template <class List> Result<void> replace_each(Connection &conn, const List &list) {
    WEMB_CHECK(conn.execute_batch("CREATE TEMP TABLE IF NOT EXISTS listed (id INTEGER PRIMARY KEY)"));
    WEMB_CHECK(conn.execute_batch("DELETE FROM temp.listed"));
    // A row the server sends again as it stands is left alone: no row changes, so the live lists over
    // the table are not read anew for a list that came back the same.
    auto upsert = WEMB_TRY(conn.prepare(
        "INSERT INTO conversations (id, archived, pinned, last_at, position, pts, data) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
        "ON CONFLICT (id) DO UPDATE SET archived = ?2, pinned = ?3, last_at = ?4, position = ?5, "
        "pts = ?6, data = ?7\n"
        "WHERE archived IS NOT ?2 OR pinned IS NOT ?3 OR last_at IS NOT ?4 OR position IS NOT ?5 "
        "OR pts IS NOT ?6 OR data IS NOT ?7"));
    auto note = WEMB_TRY(conn.prepare("INSERT OR IGNORE INTO temp.listed (id) VALUES (?1)"));
    for (std::size_t i = 0; i < std::size_t(list.size()); ++i) {
        auto row = columns_of(list[int(i)]);
        WEMB_CHECK(upsert.bind(row.id, row.archived, row.pinned, row.last_at, static_cast<std::int64_t>(i),
                               row.pts, Blob(row.data)));
        WEMB_CHECK(upsert.run());
        WEMB_CHECK(note.bind(row.id));
        WEMB_CHECK(note.run());
    }
    std::vector<std::int64_t> dropped;
    {
        auto stmt = WEMB_TRY(
            conn.prepare("SELECT id FROM conversations WHERE id NOT IN (SELECT id FROM temp.listed)"));
        while (WEMB_TRY(stmt.step()))
            dropped.push_back(WEMB_TRY(stmt.int64(0)));
    }
    for (auto id : dropped)
        WEMB_CHECK(remove(conn, id));
    return conn.execute_batch("DELETE FROM temp.listed");
}

} // namespace

Result<void> replace_list(Connection &conn, std::span<const Conversation> list) {
    return replace_each(conn, list);
}

Result<void> replace_list(Connection &conn, const google::protobuf::RepeatedPtrField<Conversation> &list) {
    return replace_each(conn, list);
}

Result<void> upsert(Connection &conn, const Conversation &conversation) {
    auto row = columns_of(conversation);
    auto stmt = WEMB_TRY(conn.prepare(
        "INSERT INTO conversations (id, archived, pinned, last_at, position, pts, data)\n"
        "VALUES (?1, ?2, ?3, ?4, (SELECT coalesce(min(position), 0) - 1 FROM conversations), ?5, ?6)\n"
        "ON CONFLICT (id) DO UPDATE SET archived = ?2, pinned = ?3, last_at = ?4, pts = ?5, data = ?6"));
    WEMB_CHECK(stmt.bind(row.id, row.archived, row.pinned, row.last_at, row.pts, Blob(row.data)));
    return stmt.run();
}

Result<std::optional<Conversation>> get(Connection &conn, std::int64_t id) {
    auto stmt = WEMB_TRY(conn.prepare("SELECT data FROM conversations WHERE id = ?1"));
    WEMB_CHECK(stmt.bind(id));
    if (!WEMB_TRY(stmt.step()))
        return std::nullopt;
    return WEMB_TRY(decode_record<Conversation>(WEMB_TRY(stmt.blob_view(0))));
}

Result<void> remove(Connection &conn, std::int64_t id) {
    // The id is bound as an integer; the concatenation makes its decimal text, so the last statement
    // deletes exactly the keys that end in "/<id>".
    static constexpr const char *statements[] = {
        "DELETE FROM conversations WHERE id = ?1",
        "DELETE FROM messages WHERE conversation_id = ?1",
        "DELETE FROM drafts WHERE conversation_id = ?1",
        "DELETE FROM members WHERE conversation_id = ?1",
        "DELETE FROM scheduled WHERE conversation_id = ?1",
        "DELETE FROM sync_state WHERE key GLOB ('*/' || ?1)",
    };
    for (const char *sql : statements) {
        auto stmt = WEMB_TRY(conn.prepare(sql));
        WEMB_CHECK(stmt.bind(id));
        WEMB_CHECK(stmt.run());
    }
    return {};
}

Result<std::set<std::int64_t>> groups(Connection &conn) {
    auto stmt = WEMB_TRY(conn.prepare_cached("SELECT data FROM conversations"));
    std::set<std::int64_t> out;
    while (WEMB_TRY(stmt.step())) {
        auto record = WEMB_TRY(decode_record<Conversation>(WEMB_TRY(stmt.blob_view(0))));
        if (record.has_kind() && record.kind() == "group")
            out.insert(record.id());
    }
    return out;
}

Result<std::uint64_t> listed(Connection &conn, bool archived) {
    auto stmt = WEMB_TRY(conn.prepare_cached("SELECT count(*) FROM conversations WHERE archived = ?1"));
    WEMB_CHECK(stmt.bind(archived));
    if (!WEMB_TRY(stmt.step()))
        return 0;
    return static_cast<std::uint64_t>(WEMB_TRY(stmt.int64(0)));
}

Result<std::vector<ChatRow>> ChatList::run(Connection &conn) const {
    auto stmt = WEMB_TRY(conn.prepare_cached(
        "SELECT c.data, d.text FROM conversations c LEFT JOIN drafts d ON d.conversation_id = c.id AND "
        "d.text != ''\n"
        "             WHERE c.archived = ?1 ORDER BY c.pinned DESC, c.last_at DESC, c.position LIMIT ?2"));
    // A negative limit is none to SQLite.
    const std::int64_t most =
        limit > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? -1 : std::int64_t(limit);
    WEMB_CHECK(stmt.bind(archived, most));
    std::vector<ChatRow> rows;
    while (WEMB_TRY(stmt.step())) {
        auto bytes = WEMB_TRY(stmt.blob_view(0));
        auto draft = WEMB_TRY(stmt.opt_text(1));
        rows.push_back(ChatRow{WEMB_TRY(decode_record<Conversation>(bytes)), std::move(draft)});
    }
    return rows;
}

std::uint64_t ChatList::digest(const ChatRow &row) {
    return live::Digest().bytes(row.conversation.SerializeAsString()).maybe(row.draft).value();
}

std::span<const std::string_view> ChatList::tables() {
    static constexpr std::string_view names[] = {"conversations", "drafts"};
    return names;
}

} // namespace wemb_store::chats
