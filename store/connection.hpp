#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/error.hpp"
#include "store/key.hpp"

struct sqlite3;
struct sqlite3_stmt;

// Early return on failure: the value of a Result, or a return of its error.
#define WEMB_TRY(expr)                                                                                       \
    ({                                                                                                       \
        auto wemb_try_result_ = (expr);                                                                      \
        if (!wemb_try_result_)                                                                               \
            return std::unexpected(std::move(wemb_try_result_).error());                                     \
        std::move(wemb_try_result_).value();                                                                 \
    })
#define WEMB_CHECK(expr)                                                                                     \
    do {                                                                                                     \
        auto wemb_check_result_ = (expr);                                                                    \
        if (!wemb_check_result_)                                                                             \
            return std::unexpected(std::move(wemb_check_result_).error());                                   \
    } while (false)

namespace wemb_store {

// Encoded records and other byte strings, as the protocol codec gives them.
using Bytes = std::string;

// A byte string bound as a BLOB (a plain string is bound as TEXT).
struct Blob {
    std::string_view bytes;
    explicit Blob(std::string_view b) : bytes(b) {}
};

enum class OpenMode { ReadWrite, ReadOnly };

namespace detail {
struct ConnectionImpl;
}

// One prepared statement. A statement taken from the connection's cache goes back to it when dropped.
class Statement {
public:
    Statement(detail::ConnectionImpl *owner, sqlite3_stmt *stmt, std::string cache_key, bool cached);
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    Statement(const Statement &) = delete;
    ~Statement();

    Result<void> bind_int(int index, std::int64_t value);
    Result<void> bind_text(int index, std::string_view value);
    Result<void> bind_blob(int index, std::string_view value);
    Result<void> bind_null(int index);

    // Binds the values to ?1, ?2, ...: integers and booleans as INTEGER, strings as TEXT, Blob as BLOB,
    // an empty optional or nullptr as NULL.
    // A statement that has run is reset first, so that one statement serves many rows.
    template <class... Values> Result<void> bind(const Values &...values) {
        reset();
        int index = 0;
        Result<void> result;
        ((result = result ? bind_one(++index, values) : result), ...);
        return result;
    }

    void reset();

    // One step: true when a row is ready, false when done.
    Result<bool> step();
    // Steps to the end, ignoring rows.
    Result<void> run();

    // Column readers; a value of another storage class is an error (NULL only for the optional ones).
    Result<std::int64_t> int64(int column);
    Result<std::optional<std::int64_t>> opt_int64(int column);
    Result<std::string> text(int column);
    Result<std::optional<std::string>> opt_text(int column);
    Result<Bytes> blob(int column);
    Result<std::optional<Bytes>> opt_blob(int column);
    // The blob's bytes, valid until the next step; an empty blob reads as empty.
    Result<std::string_view> blob_view(int column);

private:
    Result<void> bind_one(int index, std::int64_t v) { return bind_int(index, v); }
    Result<void> bind_one(int index, int v) { return bind_int(index, v); }
    Result<void> bind_one(int index, std::uint32_t v) { return bind_int(index, v); }
    Result<void> bind_one(int index, bool v) { return bind_int(index, v ? 1 : 0); }
    Result<void> bind_one(int index, std::string_view v) { return bind_text(index, v); }
    Result<void> bind_one(int index, const std::string &v) { return bind_text(index, v); }
    Result<void> bind_one(int index, const char *v) { return bind_text(index, v); }
    Result<void> bind_one(int index, const Blob &v) { return bind_blob(index, v.bytes); }
    Result<void> bind_one(int index, std::nullptr_t) { return bind_null(index); }
    template <class T> Result<void> bind_one(int index, const std::optional<T> &v) {
        if (!v)
            return bind_null(index);
        return bind_one(index, *v);
    }
    Result<void> type_error(int column, const char *wanted);
    StoreError error() const;

    detail::ConnectionImpl *owner_;
    sqlite3_stmt *stmt_;
    std::string cache_key_;
    bool cached_;
};

// One configured SQLCipher connection. Used by one thread at a time.
class Connection {
public:
    // Opens the file, keys it with the raw key, proves the key and applies the connection settings.
    static Result<Connection> open(const std::filesystem::path &path, const Key &key, OpenMode mode);

    Connection(Connection &&) noexcept;
    Connection &operator=(Connection &&) noexcept;
    ~Connection();

    // Runs a fixed text of one or more statements without parameters.
    Result<void> execute_batch(const char *sql);
    Result<Statement> prepare(std::string_view sql);
    // Prepared once per connection and kept in its cache of up to 16 statements.
    Result<Statement> prepare_cached(std::string_view sql);

    std::int64_t changes() const;
    bool in_transaction() const;
    sqlite3 *raw() const;
    // Frees the pages its cache holds beyond their use once they come to more than `above` bytes.
    void trim_cache(std::size_t above);

    // Calls hook(table name) for each row that an INSERT, UPDATE or DELETE changes on this connection.
    Result<void> set_update_hook(std::function<void(std::string_view table)> hook);

    static constexpr std::size_t statement_cache_size = 16;

private:
    explicit Connection(std::unique_ptr<detail::ConnectionImpl> impl);
    std::unique_ptr<detail::ConnectionImpl> impl_;
};

// Module-internal: a connection in the given mode (used by the handle for its writer and readers).
Result<Connection> connect(const std::filesystem::path &path, const Key &key, OpenMode mode);

// A database path SQLite is given only as valid UTF-8; checked before anything is made under it.
Result<void> check_path(const std::filesystem::path &path);

// The driver's current message of a connection as a Database error.
StoreError database_error(sqlite3 *db);

} // namespace wemb_store
