#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/connection.hpp"
#include "store/error.hpp"
#include "store/key.hpp"
#include "store/live.hpp"
#include "store/poison.hpp"

#include "runtime/runtime.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace wemb_store {

namespace asio = boost::asio;

namespace detail {
template <class R> struct IsResult : std::false_type {};
template <class T> struct IsResult<Result<T>> : std::true_type {};
template <class F> using ClosureResult = std::invoke_result_t<F &, Connection &>;
} // namespace detail

struct Inner {
    Inner(std::filesystem::path path, const Key &key, Connection writer,
          std::shared_ptr<Guarded<TableSet>> changed)
        : path(std::move(path)), key(key), writer(std::move(writer)), changed(std::move(changed)) {}

    std::filesystem::path path;
    Key key;
    Guarded<Connection> writer;
    std::shared_ptr<Guarded<TableSet>> changed;
    Guarded<std::vector<Connection>> readers;
    live::Registry registry;

    // Empties the set of touched tables before a write.
    void clear_changed();
    // Takes the tables the committed write touched.
    TableSet take_changed();
    // Refreshes the live queries that watch the tables, on one reader.
    void refresh_after_commit(const TableSet &tables);
    Result<Connection> take_reader();
    void put_reader(Connection conn);
};

// The writer's page cache kept after a write: what everyday writes touch, far below its bound.
inline constexpr std::size_t kWriterCacheKept = 4 * 1024 * 1024;

// The handle of one account's encrypted database: one writer behind a mutex, a pool of read-only
// connections and the registry of live queries. Cheap to copy; the database closes with the last copy.
class Store {
public:
    // At most this many idle readers are kept.
    static constexpr std::size_t idle_readers = 2;

    // Creates or opens the database, checks the key, migrates it and builds the handle.
    static Result<Store> open(const std::filesystem::path &path, const Key &key);
    // Deletes the database file and its two write-ahead companions; missing files are skipped.
    static Result<void> destroy(const std::filesystem::path &path);

    // A read-only connection from the pool (or a new one), and its return.
    Result<Connection> reader() const;
    void give_back(Connection conn) const;

    // Runs f(reader) on the calling thread; the reader goes back to the pool afterwards.
    template <class F> detail::ClosureResult<F> read_blocking(F &&f) const;
    // Runs f(writer) inside one transaction on the calling thread; commits when f succeeds, and refreshes
    // the live queries that watch the touched tables before returning. f must not start another write of
    // this store: the writer mutex is not re-entrant.
    template <class F> detail::ClosureResult<F> write_blocking(F &&f) const;
    // Runs the query and registers it as a live query.
    template <live::Query Q> Result<live::Live<typename Q::Row>> observe_blocking(Q query) const;

    // The same three on the blocking pool, awaited; a pool task that fails is Io with its text.
    template <class F>
    asio::awaitable<detail::ClosureResult<F>> read(wemb_runtime::BlockingPool &pool, F f) const;
    template <class F>
    asio::awaitable<detail::ClosureResult<F>> write(wemb_runtime::BlockingPool &pool, F f) const;
    template <live::Query Q>
    asio::awaitable<Result<live::Live<typename Q::Row>>> observe(wemb_runtime::BlockingPool &pool,
                                                                 Q query) const;

    // Closes the database once `store` is its last handle, waiting at most `limit`: true when it was
    // closed, false when the limit passed first (this handle is dropped) or the pool task failed.
    static asio::awaitable<bool> close(Store store, wemb_runtime::BlockingPool &pool,
                                       std::chrono::steady_clock::duration limit);

    const std::filesystem::path &path() const { return inner_->path; }
    // Idle readers in the pool.
    std::size_t idle() const;
    // How many handles share this database.
    long handles() const { return inner_.use_count(); }
    live::Registry &registry() const { return inner_->registry; }

private:
    explicit Store(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
    static void rollback(Connection &conn);
    static StoreError exception_error(const char *what, const char *where);

    std::shared_ptr<Inner> inner_;
};

namespace detail {
template <class Fn>
asio::awaitable<std::invoke_result_t<Fn &>> on_pool(wemb_runtime::BlockingPool &pool, Fn fn) {
    auto outcome = co_await pool.run(std::move(fn));
    if (!outcome)
        co_return fail(StoreError::io(outcome.error().what));
    co_return std::move(*outcome);
}
} // namespace detail

template <class F>
asio::awaitable<detail::ClosureResult<F>> Store::read(wemb_runtime::BlockingPool &pool, F f) const {
    return detail::on_pool(pool,
                           [store = *this, f = std::move(f)]() mutable { return store.read_blocking(f); });
}

template <class F>
asio::awaitable<detail::ClosureResult<F>> Store::write(wemb_runtime::BlockingPool &pool, F f) const {
    return detail::on_pool(pool,
                           [store = *this, f = std::move(f)]() mutable { return store.write_blocking(f); });
}

template <live::Query Q>
asio::awaitable<Result<live::Live<typename Q::Row>>> Store::observe(wemb_runtime::BlockingPool &pool,
                                                                    Q query) const {
    return detail::on_pool(pool, [store = *this, query = std::move(query)]() mutable {
        return store.observe_blocking(std::move(query));
    });
}

template <class F> detail::ClosureResult<F> Store::read_blocking(F &&f) const {
    using R = detail::ClosureResult<F>;
    static_assert(detail::IsResult<R>::value, "a read returns a Result");
    auto conn = reader();
    if (!conn)
        return fail(std::move(conn).error());
    try {
        R out = f(*conn);
        give_back(std::move(*conn));
        return out;
    } catch (const std::exception &e) {
        return fail(exception_error(e.what(), "read"));
    } catch (...) {
        return fail(exception_error(nullptr, "read"));
    }
}

template <class F> detail::ClosureResult<F> Store::write_blocking(F &&f) const {
    using R = detail::ClosureResult<F>;
    static_assert(detail::IsResult<R>::value, "a write returns a Result");
    std::optional<R> out;
    TableSet touched;
    {
        auto writer = inner_->writer.lock();
        if (writer.poisoned())
            return fail(StoreError::database("the writer is poisoned"));
        inner_->clear_changed();
        if (auto begin = writer->execute_batch("BEGIN DEFERRED"); !begin)
            return fail(std::move(begin).error());
        try {
            out.emplace(f(*writer));
        } catch (const std::exception &e) {
            writer.poison();
            rollback(*writer);
            return fail(exception_error(e.what(), "write"));
        } catch (...) {
            writer.poison();
            rollback(*writer);
            return fail(exception_error(nullptr, "write"));
        }
        if (!*out) {
            rollback(*writer);
            return std::move(*out);
        }
        if (auto commit = writer->execute_batch("COMMIT"); !commit) {
            rollback(*writer);
            return fail(std::move(commit).error());
        }
        touched = inner_->take_changed();
        // A large write (a server's list of many thousands) leaves no cache of its pages for the session.
        writer->trim_cache(kWriterCacheKept);
    }
    if (!touched.empty())
        inner_->refresh_after_commit(touched);
    return std::move(*out);
}

template <live::Query Q> Result<live::Live<typename Q::Row>> Store::observe_blocking(Q query) const {
    auto conn = WEMB_TRY(reader());
    Result<live::Live<typename Q::Row>> out = fail(StoreError::io("the live query did not run"));
    try {
        out = inner_->registry.open(conn, std::move(query));
    } catch (const std::exception &e) {
        return fail(exception_error(e.what(), "live query"));
    } catch (...) {
        return fail(exception_error(nullptr, "live query"));
    }
    give_back(std::move(conn));
    return out;
}

} // namespace wemb_store
