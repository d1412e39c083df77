#include "store/migrate.hpp"

#include <optional>
#include <vector>

#include "base/log.hpp"

namespace wemb_store::migrate {

namespace {

constexpr std::string_view initial_sql = R"sql(
CREATE TABLE conversations (
    id INTEGER PRIMARY KEY,
    archived INTEGER NOT NULL DEFAULT 0,
    pinned INTEGER NOT NULL DEFAULT 0,
    last_at INTEGER NOT NULL DEFAULT 0,
    position INTEGER NOT NULL DEFAULT 0,
    pts INTEGER,
    data BLOB NOT NULL
) STRICT;
CREATE INDEX conversations_order ON conversations (archived, pinned DESC, last_at DESC, position);

CREATE TABLE messages (
    local_id INTEGER PRIMARY KEY,
    conversation_id INTEGER NOT NULL,
    id INTEGER NOT NULL,
    client_message_id TEXT,
    created_at INTEGER NOT NULL,
    text TEXT NOT NULL DEFAULT '',
    data BLOB NOT NULL,
    UNIQUE (conversation_id, id)
) STRICT;
CREATE INDEX messages_client ON messages (client_message_id) WHERE client_message_id IS NOT NULL;

CREATE VIRTUAL TABLE messages_fts USING fts5(
    text, content = 'messages', content_rowid = 'local_id', tokenize = 'trigram'
);
CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN
    INSERT INTO messages_fts (rowid, text) VALUES (new.local_id, new.text);
END;
CREATE TRIGGER messages_fts_delete AFTER DELETE ON messages BEGIN
    INSERT INTO messages_fts (messages_fts, rowid, text) VALUES ('delete', old.local_id, old.text);
END;
CREATE TRIGGER messages_fts_update AFTER UPDATE OF text ON messages BEGIN
    INSERT INTO messages_fts (messages_fts, rowid, text) VALUES ('delete', old.local_id, old.text);
    INSERT INTO messages_fts (rowid, text) VALUES (new.local_id, new.text);
END;

CREATE TABLE outbox (
    key TEXT PRIMARY KEY,
    conversation_id INTEGER NOT NULL,
    format TEXT NOT NULL CHECK (format IN ('phone', 'desktop')),
    status TEXT NOT NULL CHECK (status IN ('sending', 'uncertain', 'failed')),
    error TEXT,
    queued_at INTEGER NOT NULL,
    manifest TEXT NOT NULL,
    files TEXT
) STRICT;
CREATE INDEX outbox_order ON outbox (queued_at, key);

CREATE TABLE drafts (
    conversation_id INTEGER PRIMARY KEY,
    text TEXT NOT NULL,
    dirty INTEGER NOT NULL DEFAULT 0,
    changed_at INTEGER NOT NULL
) STRICT;

CREATE TABLE scheduled (
    conversation_id INTEGER NOT NULL,
    id INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY (conversation_id, id)
) STRICT;

CREATE TABLE members (
    conversation_id INTEGER NOT NULL,
    user_id INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY (conversation_id, user_id)
) STRICT;

CREATE TABLE people (
    user_id INTEGER PRIMARY KEY,
    data BLOB NOT NULL
) STRICT;

CREATE TABLE sync_state (
    key TEXT PRIMARY KEY,
    value BLOB NOT NULL
) STRICT;
)sql";

// SQLite cannot change a CHECK in place, so the queue is rebuilt.
constexpr std::string_view outbox_requests_sql = R"sql(
CREATE TABLE outbox_new (
    key TEXT PRIMARY KEY,
    conversation_id INTEGER NOT NULL,
    format TEXT NOT NULL CHECK (format IN ('core', 'phone', 'desktop')),
    status TEXT NOT NULL CHECK (status IN ('sending', 'uncertain', 'failed')),
    error TEXT,
    queued_at INTEGER NOT NULL,
    request BLOB,
    manifest TEXT,
    files TEXT,
    CHECK (format = 'core' OR manifest IS NOT NULL),
    CHECK (format <> 'core' OR request IS NOT NULL)
) STRICT;
INSERT INTO outbox_new (key, conversation_id, format, status, error, queued_at, manifest, files)
    SELECT key, conversation_id, format, status, error, queued_at, manifest, files FROM outbox;
DROP TABLE outbox;
ALTER TABLE outbox_new RENAME TO outbox;
CREATE INDEX outbox_order ON outbox (queued_at, key);

CREATE TABLE outbox_uploads (
    key TEXT NOT NULL REFERENCES outbox (key) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    id TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('photo', 'media')),
    file TEXT NOT NULL,
    meta TEXT,
    done INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (key, position)
) STRICT;
)sql";

constexpr std::string_view draft_milliseconds_sql = "UPDATE drafts SET changed_at = changed_at * 1000;";

// Search sorts its matches by time: with this index the sort keys of a match are read from the index
// alone, not from its row, whose pages a reader has to read and decrypt again after every write.
constexpr std::string_view search_order_sql =
    "CREATE INDEX IF NOT EXISTS messages_search_order ON messages (local_id, created_at, id);";

// The send queue reads one chat's next entry and, after each write, the entries with attachments.
constexpr std::string_view outbox_lookups_sql =
    "CREATE INDEX IF NOT EXISTS outbox_chat ON outbox (conversation_id, queued_at, key);\n"
    "CREATE INDEX IF NOT EXISTS outbox_files ON outbox (key) WHERE files IS NOT NULL;";

constexpr Migration list[] = {
    {1, "initial", initial_sql},
    {2, "outbox_requests", outbox_requests_sql},
    {3, "draft_milliseconds", draft_milliseconds_sql},
    {4, "messages_search_order", search_order_sql},
    {5, "outbox_lookups", outbox_lookups_sql},
};

constexpr const char *bookkeeping_sql = R"sql(CREATE TABLE IF NOT EXISTS core_migrations (
    version INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    sha256 TEXT NOT NULL,
    applied_at INTEGER NOT NULL DEFAULT (unixepoch())
) STRICT)sql";

struct Applied {
    std::uint32_t version;
    std::string sha256;
};

Result<std::vector<Applied>> read_applied(Connection &conn) {
    auto stmt = WEMB_TRY(conn.prepare("SELECT version, sha256 FROM core_migrations ORDER BY version"));
    std::vector<Applied> applied;
    while (WEMB_TRY(stmt.step())) {
        auto version = WEMB_TRY(stmt.int64(0));
        if (version < 0 || version > 0xffffffffLL)
            return fail(StoreError::database(fmt::format("migration version {} is out of range", version)));
        applied.push_back({static_cast<std::uint32_t>(version), WEMB_TRY(stmt.text(1))});
    }
    return applied;
}

Result<void> run_pending(Connection &conn, std::uint32_t target, std::vector<const Migration *> &done) {
    WEMB_CHECK(conn.execute_batch(bookkeeping_sql));
    auto applied = WEMB_TRY(read_applied(conn));
    for (const auto &row : applied) {
        if (row.version > current_version())
            return fail(StoreError::newer_core(row.version));
    }
    // Every recorded migration must be the program's own text before anything changes.
    std::vector<const Migration *> pending;
    for (const auto &migration : list) {
        if (migration.version > target)
            break;
        std::optional<std::string> recorded;
        for (const auto &row : applied) {
            if (row.version == migration.version)
                recorded = row.sha256;
        }
        if (!recorded)
            pending.push_back(&migration);
        else if (*recorded != sha256_hex(migration.sql))
            return fail(StoreError::migration_changed(migration.version));
    }
    for (const auto *migration : pending) {
        std::string sql(migration->sql);
        WEMB_CHECK(conn.execute_batch(sql.c_str()));
        auto insert =
            WEMB_TRY(conn.prepare("INSERT INTO core_migrations (version, name, sha256) VALUES (?1, ?2, ?3)"));
        WEMB_CHECK(insert.bind(static_cast<std::int64_t>(migration->version), migration->name,
                               sha256_hex(migration->sql)));
        WEMB_CHECK(insert.run());
        done.push_back(migration);
    }
    return {};
}

} // namespace

std::span<const Migration> migrations() {
    return list;
}

std::uint32_t current_version() {
    return list[std::size(list) - 1].version;
}

Result<void> apply(Connection &conn) {
    return apply_to(conn, current_version());
}

Result<void> apply_to(Connection &conn, std::uint32_t target) {
    WEMB_CHECK(conn.execute_batch("BEGIN DEFERRED"));
    std::vector<const Migration *> done;
    auto result = run_pending(conn, target, done);
    if (result) {
        if (auto commit = conn.execute_batch("COMMIT"); !commit)
            result = commit;
    }
    if (!result) {
        if (conn.in_transaction())
            (void)conn.execute_batch("ROLLBACK");
        return result;
    }
    auto log = wemb_base::logger("wemb_store::migrate");
    for (const auto *migration : done)
        log->info("migration applied version={} name={}", migration->version, migration->name);
    return {};
}

} // namespace wemb_store::migrate
