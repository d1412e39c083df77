/*
 * Opens and keys an encrypted SQLite file and hands out prepared statements whose failures come
 * back as StoreError values. Connection owns a heap-allocated ConnectionImpl with the database
 * handle, the idle statements and the update hook. A Statement keeps a plain pointer to that
 * object, for error texts and for giving itself back to the cache, so statements must be dropped
 * before their connection. The usual path is prepare or prepare_cached, bind, step, then column
 * reads while a row is ready. The handle is opened with SQLite's NOMUTEX mode, so one connection
 * and its statements must not be used by two threads at once.
 */
#include "store/connection.hpp"

#include "base/hex.hpp"
#include "base/utf8.hpp"

#include <list>
#include <utility>

#include <sqlite3.h>

namespace wemb_store {

namespace detail {
// Stays at one heap address when its Connection is moved, which keeps the owner pointers of live
// statements and the hook's context pointer valid.
struct ConnectionImpl {
    sqlite3 *db = nullptr;
    // Idle cached statements, most recently used first.
    std::list<std::pair<std::string, sqlite3_stmt *>> cache;
    // SQLite holds the address of this function as the hook's context, so it must live as long as
    // the hook is registered.
    std::unique_ptr<std::function<void(std::string_view)>> hook;

    // The cached statements are finalized first, because nothing else owns them. The hook is
    // removed before its function is destroyed with the members. db is null when the open could
    // not even allocate a handle.
    ~ConnectionImpl() {
        for (auto &[sql, stmt] : cache)
            sqlite3_finalize(stmt);
        cache.clear();
        if (db) {
            sqlite3_update_hook(db, nullptr, nullptr);
            sqlite3_close_v2(db);
        }
    }

    // The reset ends the statement's run, so that an idle statement holds no read transaction
    // open. A reset keeps the bound values, hence the separate clearing. The newest entry goes to
    // the front and the excess is finalized from the back: with 16 idle statements, a 17th pushes
    // out the one unused for longest.
    void give_back(std::string sql, sqlite3_stmt *stmt) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        cache.emplace_front(std::move(sql), stmt);
        while (cache.size() > Connection::statement_cache_size) {
            sqlite3_finalize(cache.back().second);
            cache.pop_back();
        }
    }
};
} // namespace detail

// SQLite overwrites its message on later calls, so it is copied into the error at once. A null
// handle means that there was no memory for one.
StoreError database_error(sqlite3 *db) {
    return StoreError::database(db ? sqlite3_errmsg(db) : "out of memory");
}

namespace {

const char *type_name(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return "Integer";
    case SQLITE_FLOAT:
        return "Real";
    case SQLITE_TEXT:
        return "Text";
    case SQLITE_BLOB:
        return "Blob";
    default:
        return "Null";
    }
}

} // namespace

// Statement

Statement::Statement(detail::ConnectionImpl *owner, sqlite3_stmt *stmt, std::string cache_key, bool cached)
    : owner_(owner), stmt_(stmt), cache_key_(std::move(cache_key)), cached_(cached) {}

// Takes the statement and leaves null behind, so that only one of the two objects gives it back or
// finalizes it.
Statement::Statement(Statement &&other) noexcept
    : owner_(other.owner_), stmt_(std::exchange(other.stmt_, nullptr)),
      cache_key_(std::move(other.cache_key_)), cached_(other.cached_) {}

Statement::~Statement() {
    if (!stmt_)
        return;
    if (cached_)
        owner_->give_back(std::move(cache_key_), stmt_);
    else
        sqlite3_finalize(stmt_);
}

StoreError Statement::error() const {
    return database_error(owner_->db);
}

Result<void> Statement::bind_int(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        return fail(error());
    return {};
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view may end before the
// statement runs.
Result<void> Statement::bind_text(int index, std::string_view value) {
    if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK)
        return fail(error());
    return {};
}

Result<void> Statement::bind_blob(int index, std::string_view value) {
    // A null pointer would bind NULL; an empty blob stays a blob.
    static const char empty = 0;
    const void *data = value.empty() ? &empty : value.data();
    if (sqlite3_bind_blob64(stmt_, index, data, value.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        return fail(error());
    return {};
}

Result<void> Statement::bind_null(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        return fail(error());
    return {};
}

// Rewinds the statement but keeps its bound values. The result code only repeats the failure of
// the last step, which step has already reported.
void Statement::reset() {
    sqlite3_reset(stmt_);
}

Result<bool> Statement::step() {
    switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default: {
        // Built before the reset, so that the text is the one of the failed step.
        auto e = error();
        sqlite3_reset(stmt_);
        return fail(std::move(e));
    }
    }
}

Result<void> Statement::run() {
    while (WEMB_TRY(step())) {
    }
    return {};
}

// Always fails; the column readers take its error and wrap it in their own result type.
Result<void> Statement::type_error(int column, const char *wanted) {
    const char *name = sqlite3_column_name(stmt_, column);
    return fail(StoreError::database(fmt::format("invalid column type {} at index {}, name {} (wanted {})",
                                                 type_name(sqlite3_column_type(stmt_, column)), column,
                                                 name ? name : "?", wanted)));
}

// SQLite would convert silently, reading the text "12" as 12 or NULL as 0. Checking the storage
// class first turns such a value into an error.
Result<std::int64_t> Statement::int64(int column) {
    if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER)
        return fail(type_error(column, "Integer").error());
    return sqlite3_column_int64(stmt_, column);
}

Result<std::optional<std::int64_t>> Statement::opt_int64(int column) {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return std::nullopt;
    return WEMB_TRY(int64(column));
}

Result<std::string> Statement::text(int column) {
    if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT)
        return fail(type_error(column, "Text").error());
    // The text pointer is fetched before the size, the order SQLite documents, since fetching may
    // convert the value. Building the string from the size keeps embedded NUL bytes.
    auto data = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return std::string(data ? data : "", size);
}

Result<std::optional<std::string>> Statement::opt_text(int column) {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return std::nullopt;
    return WEMB_TRY(text(column));
}

Result<std::string_view> Statement::blob_view(int column) {
    if (sqlite3_column_type(stmt_, column) != SQLITE_BLOB)
        return fail(type_error(column, "Blob").error());
    auto data = static_cast<const char *>(sqlite3_column_blob(stmt_, column));
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    // SQLite gives a null pointer for a blob of length zero.
    return std::string_view(data ? data : "", size);
}

Result<Bytes> Statement::blob(int column) {
    return Bytes(WEMB_TRY(blob_view(column)));
}

Result<std::optional<Bytes>> Statement::opt_blob(int column) {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return std::nullopt;
    return WEMB_TRY(blob(column));
}

// Connection

Connection::Connection(std::unique_ptr<detail::ConnectionImpl> impl) : impl_(std::move(impl)) {}
Connection::Connection(Connection &&) noexcept = default;
Connection &Connection::operator=(Connection &&) noexcept = default;
Connection::~Connection() = default;

Result<void> check_path(const std::filesystem::path &path) {
    if (!wemb_base::utf8::valid(path.native()))
        return fail(StoreError::database("the database path is not valid Unicode"));
    return {};
}

Result<Connection> Connection::open(const std::filesystem::path &path, const Key &key, OpenMode mode) {
    const std::string &file = path.native();
    WEMB_CHECK(check_path(path));

    auto impl = std::make_unique<detail::ConnectionImpl>();
    int flags =
        SQLITE_OPEN_NOMUTEX |
        (mode == OpenMode::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY);
    // SQLite usually sets the handle even when the open fails. It already sits in impl, so the
    // message can be read from it and the destructor closes it.
    if (sqlite3_open_v2(file.c_str(), &impl->db, flags, nullptr) != SQLITE_OK)
        return fail(database_error(impl->db));
    sqlite3_extended_result_codes(impl->db, 1);

    // The raw-key form: x'<64 hex digits>' is the cipher key itself, with no key derivation.
    std::string material = "x'" + wemb_base::hex::encode(key.bytes()) + "'";
    // The key has to be set before anything reads the file.
    int rc = sqlite3_key_v2(impl->db, "main", material.data(), static_cast<int>(material.size()));
    // Wiped before rc is looked at, so that the key text is cleared on the failure path too.
    wipe(material.data(), material.size());
    if (rc != SQLITE_OK)
        return fail(database_error(impl->db));

    // Setting a key succeeds even when it is the wrong one; only reading a page shows that. The
    // statement below lives in its own block, so it is finalized before the settings are applied
    // and conn is moved out.
    Connection conn(std::move(impl));
    {
        // Any failure to read the schema means the key does not open the file.
        auto stmt = conn.prepare("SELECT count(*) FROM sqlite_master");
        if (!stmt)
            return fail(StoreError::wrong_key());
        auto row = stmt->step();
        if (!row || !*row || !stmt->int64(0))
            return fail(StoreError::wrong_key());
    }
    // Every page read from the file is decrypted and checked, which costs more than the query that
    // wanted it; a page cache of 16 MiB (SQLite's own is 2 MiB) keeps the rows of a large account's
    // searches and timelines decrypted between two writes, which empty a reader's cache anyway.
    WEMB_CHECK(conn.execute_batch(
        "PRAGMA temp_store = MEMORY; PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000; "
        "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16384;"));
    return conn;
}

Result<Connection> connect(const std::filesystem::path &path, const Key &key, OpenMode mode) {
    return Connection::open(path, key, mode);
}

// Stops at the first statement that fails; the ones before it keep their effect unless a
// transaction is rolled back. The message is allocated by SQLite and must be freed with
// sqlite3_free, which accepts null.
Result<void> Connection::execute_batch(const char *sql) {
    char *message = nullptr;
    if (sqlite3_exec(impl_->db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(impl_->db);
        sqlite3_free(message);
        return fail(StoreError::database(std::move(text)));
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(impl_->db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        return fail(database_error(impl_->db));
    }
    // Text with only spaces or comments compiles without an error but gives no statement.
    if (!stmt)
        return fail(StoreError::database("the statement is empty"));
    return Statement(impl_.get(), stmt, {}, false);
}

// A hit needs exactly the same text. The entry leaves the cache while it is in use, so asking for
// the same text twice at once gives two independent statements, and both go back when dropped.
Result<Statement> Connection::prepare_cached(std::string_view sql) {
    auto &cache = impl_->cache;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->first == sql) {
            auto entry = std::move(*it);
            cache.erase(it);
            return Statement(impl_.get(), entry.second, std::move(entry.first), true);
        }
    }
    sqlite3_stmt *stmt = nullptr;
    // The persistent flag tells SQLite that the statement will be kept for long and reused.
    if (sqlite3_prepare_v3(impl_->db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return fail(database_error(impl_->db));
    }
    if (!stmt)
        return fail(StoreError::database("the statement is empty"));
    return Statement(impl_.get(), stmt, std::string(sql), true);
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(impl_->db);
}

// SQLite turns autocommit off at BEGIN and on again at COMMIT or ROLLBACK.
bool Connection::in_transaction() const {
    return sqlite3_get_autocommit(impl_->db) == 0;
}

sqlite3 *Connection::raw() const {
    return impl_->db;
}

void Connection::trim_cache(std::size_t above) {
    int used = 0, highest = 0;
    if (sqlite3_db_status(impl_->db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) == SQLITE_OK &&
        used > 0 && std::size_t(used) > above)
        sqlite3_db_release_memory(impl_->db);
}

// The hook runs inside the step that changes the row, so it must not use this connection itself.
// An exception from it is swallowed and the change goes on.
Result<void> Connection::set_update_hook(std::function<void(std::string_view)> hook) {
    impl_->hook = std::make_unique<std::function<void(std::string_view)>>(std::move(hook));
    sqlite3_update_hook(
        impl_->db,
        [](void *ctx, int, const char *, const char *table, sqlite3_int64) {
            // Nothing may unwind through the database library.
            try {
                (*static_cast<std::function<void(std::string_view)> *>(ctx))(table);
            } catch (...) {
            }
        },
        impl_->hook.get());
    return {};
}

} // namespace wemb_store
