/*
 * Opens, deletes and closes an encrypted SQLite database, and lends read connections from a small
 * pool. Opening sets up the writer completely before it installs the update hook, so migrations
 * and the outbox reset are not recorded as changes. From then on the hook collects the names of
 * touched tables in a set it shares with Inner. A write empties that set before it begins and
 * takes it after COMMIT, and live queries watching those tables are refreshed on a reader.
 */
#include "store/store.hpp"

#include <system_error>

#include "base/files.hpp"
#include "base/log.hpp"
#include "store/migrate.hpp"
#include "store/outbox.hpp"

namespace wemb_store {

// Drops names left by a write that was rolled back. The set's lock ends on return, because the
// hook takes the same mutex on this thread while the write runs.
void Inner::clear_changed() {
    auto set = changed->lock();
    if (!set.poisoned())
        set->clear();
}

// A poisoned set gives no tables, so the write still succeeds but refreshes nothing.
TableSet Inner::take_changed() {
    auto set = changed->lock();
    if (set.poisoned())
        return {};
    return std::exchange(*set, {});
}

// The pool is locked only while a connection is taken out, so opening a new one holds up no other
// reader. A poisoned pool is passed over and a new connection is opened.
Result<Connection> Inner::take_reader() {
    {
        auto pool = readers.lock();
        if (!pool.poisoned() && !pool->empty()) {
            Connection conn = std::move(pool->back());
            pool->pop_back();
            return conn;
        }
    }
    auto conn = WEMB_TRY(connect(path, key, OpenMode::ReadOnly));
    WEMB_CHECK(conn.execute_batch("PRAGMA query_only = ON;"));
    return conn;
}

// With two readers idle, a third is not kept. As a parameter, conn outlives the local lock and
// closes after the mutex is released.
void Inner::put_reader(Connection conn) {
    auto pool = readers.lock();
    if (!pool.poisoned() && pool->size() < Store::idle_readers)
        pool->push_back(std::move(conn));
    // Otherwise the connection closes here.
}

void Inner::refresh_after_commit(const TableSet &tables) {
    if (!registry.watching(tables))
        return;
    auto conn = take_reader();
    if (!conn) {
        // The write is committed and stays a success; the next refresh's diff catches up.
        wemb_base::logger("wemb_store")
            ->warn("live queries were not refreshed after a write error=\"{}\"", conn.error().message());
        return;
    }
    registry.refresh(*conn, tables);
    put_reader(std::move(*conn));
}

namespace {
// The account's folder and its database files belong to the user alone, also when an older version
// left them readable to others.
Result<void> make_private(const std::filesystem::path &path) {
    namespace fs = std::filesystem;
    auto failed = [](const fs::path &at, const std::error_code &ec) {
        return fail(StoreError::io(at.string() + ": " + ec.message()));
    };
    if (auto made = wemb_base::files::make_private_folder(path.parent_path()); !made)
        return failed(path.parent_path(), made.error());
    // SQLite gives its write-ahead files the mode of the database file, so the file is made first.
    if (auto made = wemb_base::files::make_private_file(path); !made)
        return failed(path, made.error());
    // A companion that does not exist is skipped, not created. symlink_status looks at the name
    // itself, so a dangling link counts as present.
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        fs::path file = path;
        file += suffix;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(file, ec)))
            continue;
        if (auto made = wemb_base::files::make_private_file(file); !made)
            return failed(file, made.error());
    }
    return {};
}
} // namespace

Result<Store> Store::open(const std::filesystem::path &path, const Key &key) {
    WEMB_CHECK(check_path(path));
    WEMB_CHECK(make_private(path));
    auto writer = WEMB_TRY(connect(path, key, OpenMode::ReadWrite));
    {
        auto mode = WEMB_TRY(writer.prepare("PRAGMA journal_mode = WAL"));
        if (!WEMB_TRY(mode.step()))
            return fail(StoreError::database("journal_mode gave no answer"));
        (void)WEMB_TRY(mode.text(0));
    }
    WEMB_CHECK(migrate::apply(writer));

    // A delivery that was under way when the program ended may or may not have reached the server.
    WEMB_CHECK(writer.execute_batch("BEGIN DEFERRED"));
    auto reset = outbox::reset_sending(writer);
    // A failed reset skips COMMIT and carries its error into the same branch as a failed COMMIT,
    // so both roll back.
    if (auto done = reset ? writer.execute_batch("COMMIT") : Result<void>(fail(reset.error())); !done) {
        rollback(writer);
        return fail(std::move(done).error());
    }
    if (*reset > 0)
        wemb_base::logger("wemb_store")->info("entries left sending are now uncertain count={}", *reset);

    // Shared ownership keeps the set alive for the hook's closure as well as for Inner.
    auto changed = std::make_shared<Guarded<TableSet>>();
    WEMB_CHECK(writer.set_update_hook([changed](std::string_view table) {
        auto set = changed->lock();
        if (set.poisoned())
            return;
        if (auto it = set->find(table); it == set->end())
            set->emplace(table);
    }));
    return Store(std::make_shared<Inner>(path, key, std::move(writer), std::move(changed)));
}

Result<void> Store::destroy(const std::filesystem::path &path) {
    for (const char *suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path file = path;
        file += suffix;
        std::error_code ec;
        // remove also returns false for a missing file, so only a real error in ec stops the loop.
        if (!std::filesystem::remove(file, ec) && ec && ec != std::errc::no_such_file_or_directory)
            return fail(StoreError::io(file.string() + ": " + ec.message()));
    }
    return {};
}

namespace {
// The optional lets the task's body destroy the handle through reset(), not whenever the closure
// itself goes.
asio::awaitable<bool> drop_on(wemb_runtime::BlockingPool &pool, Store last) {
    // The last connections close on a blocking thread. The closure is a named local: a temporary in a
    // co_await expression is destroyed twice by this compiler.
    auto drop = [held = std::optional<Store>(std::move(last))]() mutable { held.reset(); };
    auto outcome = co_await pool.run(std::move(drop));
    co_return outcome.has_value();
}
} // namespace

// This handle counts as one, so a count of 1 means no other is left; pool reads and writes hold a
// copy until they finish. The count is checked before the deadline, so a zero limit still closes a
// store that is already unshared. The limit does not cover the closing itself.
asio::awaitable<bool> Store::close(Store store, wemb_runtime::BlockingPool &pool,
                                   std::chrono::steady_clock::duration limit) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (store.inner_.use_count() != 1) {
        if (std::chrono::steady_clock::now() >= deadline)
            co_return false;
        timer.expires_after(5ms);
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_return co_await drop_on(pool, std::move(store));
}

std::size_t Store::idle() const {
    auto pool = inner_->readers.lock();
    return pool->size();
}

Result<Connection> Store::reader() const {
    return inner_->take_reader();
}

void Store::give_back(Connection conn) const {
    inner_->put_reader(std::move(conn));
}

// SQLite can end a transaction itself after some errors, and ROLLBACK without one fails. Its
// result is dropped because callers already have an error to return.
void Store::rollback(Connection &conn) {
    if (conn.in_transaction())
        (void)conn.execute_batch("ROLLBACK");
}

StoreError Store::exception_error(const char *what, const char *where) {
    if (what)
        return StoreError::io(fmt::format("the {} was ended by an exception: {}", where, what));
    return StoreError::io(fmt::format("the {} was ended by an exception", where));
}

} // namespace wemb_store
