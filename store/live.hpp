#pragma once

#include <concepts>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"
#include "runtime/channel.hpp"
#include "store/connection.hpp"
#include "store/diff.hpp"
#include "store/poison.hpp"

namespace wemb_store {

// Names of tables (without the database name).
using TableSet = std::set<std::string, std::less<>>;

namespace live {

// A query whose rows a consumer keeps: `run` yields the rows, `key` a row's identity (unique within one
// result for a fine-grained diff), `tables` the tables it reads. `equal` may be given when rows have no ==.
template <class Q>
concept Query = requires(const Q &q, Connection &conn, const typename Q::Row &row) {
    typename Q::Row;
    { q.run(conn) } -> std::same_as<Result<std::vector<typename Q::Row>>>;
    {Q::key(row)};
    { Q::tables() } -> std::convertible_to<std::span<const std::string_view>>;
};

// A query that can also yield each row's stored bytes: rows stored as equal bytes decode to equal rows, so
// a refresh compares the bytes and never encodes a row to compare it. Different bytes of equal rows only
// cost an update.
template <class Q>
concept StoredQuery = requires(const Q &q, Connection &conn, std::vector<Bytes> &stored) {
    { q.run(conn, stored) } -> std::same_as<Result<std::vector<typename Q::Row>>>;
};

// The query's rows, with their stored bytes where it yields them (else `stored` stays empty).
template <class Q>
Result<std::vector<typename Q::Row>> run_query(const Q &query, Connection &conn, std::vector<Bytes> &stored) {
    if constexpr (StoredQuery<Q>)
        return query.run(conn, stored);
    else
        return query.run(conn);
}

template <class Q> bool rows_equal(const typename Q::Row &a, const typename Q::Row &b) {
    if constexpr (requires { Q::equal(a, b); })
        return Q::equal(a, b);
    else
        return a == b;
}

// The refresh side of a live query, held by the registry through weak pointers.
class Refresh {
public:
    virtual ~Refresh() = default;
    virtual std::span<const std::string_view> tables() const = 0;
    // Re-runs the query on the connection and sends the changes.
    virtual void refresh(Connection &conn) = 0;
};

template <class Q> class Observer final : public Refresh {
public:
    using Row = typename Q::Row;

    Observer(Q query, std::vector<Row> rows, wemb_runtime::Sender<diff::Batch<Row>> sender,
             std::vector<Bytes> stored = {})
        : query_(std::move(query)), rows_(std::move(rows)), sender_(std::move(sender)),
          stored_(std::move(stored)) {}

    std::span<const std::string_view> tables() const override { return Q::tables(); }

    void refresh(Connection &conn) override {
        if (sender_.is_closed())
            return;
        auto rows = rows_.lock();
        if (rows.poisoned())
            return;
        try {
            std::vector<Bytes> stored;
            auto fresh = run_query(query_, conn, stored);
            if (!fresh) {
                wemb_base::logger("wemb_store::live")
                    ->warn("a live query failed; it keeps its last rows error=\"{}\"",
                           fresh.error().message());
                return;
            }
            // The diff compares a row of the old list with one of the new, each by reference into its
            // list, so its place gives its bytes.
            const bool by_bytes = stored_.size() == rows->size() && stored.size() == fresh->size();
            const Row *old_first = rows->data();
            const Row *new_first = fresh->data();
            auto batch = diff::changes(
                *rows, *fresh, [](const Row &r) { return Q::key(r); },
                [&](const Row &a, const Row &b) {
                    if (by_bytes)
                        return stored_[static_cast<std::size_t>(&a - old_first)] ==
                               stored[static_cast<std::size_t>(&b - new_first)];
                    return rows_equal<Q>(a, b);
                });
            stored_ = std::move(stored);
            if (!batch)
                return;
            *rows = std::move(*fresh);
            sender_.send(std::move(*batch));
        } catch (const std::exception &e) {
            rows.poison();
            wemb_base::logger("wemb_store::live")
                ->error("a live query was ended by an exception error=\"{}\"", e.what());
        } catch (...) {
            rows.poison();
            wemb_base::logger("wemb_store::live")->error("a live query was ended by an exception");
        }
    }

private:
    Q query_;
    Guarded<std::vector<Row>> rows_;
    wemb_runtime::Sender<diff::Batch<Row>> sender_;
    std::vector<Bytes> stored_; // the stored bytes of rows_, for a StoredQuery; used under rows_'s lock
};

// What opening a live query yields. Holding it keeps the query registered.
template <class T> struct Live {
    std::vector<T> rows;
    wemb_runtime::Receiver<diff::Batch<T>> changes;
    std::shared_ptr<Refresh> observer;
};

// The live queries of one database, held weakly in registration order.
class Registry {
public:
    // The observers that still exist, pruning the dead ones.
    std::vector<std::shared_ptr<Refresh>> alive();
    // Whether any live observer reads one of the tables.
    bool watching(const TableSet &tables);
    // Refreshes each live observer that reads one of the tables, once.
    void refresh(Connection &conn, const TableSet &tables);

    // Runs the query on the reader and registers its observer, holding the registry across both so that
    // no write is lost or delivered twice.
    template <Query Q> Result<Live<typename Q::Row>> open(Connection &reader, Q query) {
        using Row = typename Q::Row;
        auto list = list_.lock();
        if (list.poisoned())
            return fail(StoreError::database("the registry is poisoned"));
        std::vector<Bytes> stored;
        auto rows = run_query(query, reader, stored);
        if (!rows)
            return fail(std::move(rows.error()));
        auto [sender, receiver] = wemb_runtime::unbounded<diff::Batch<Row>>();
        auto observer =
            std::make_shared<Observer<Q>>(std::move(query), *rows, std::move(sender), std::move(stored));
        list->push_back(observer);
        return Live<Row>{std::move(*rows), std::move(receiver), std::move(observer)};
    }

    // Entries still in the list, dead ones included (for tests of pruning).
    std::size_t entries();

private:
    Guarded<std::vector<std::weak_ptr<Refresh>>> list_;
};

} // namespace live
} // namespace wemb_store
