#pragma once

#include <concepts>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
// result for a fine-grained diff), `tables` the tables it reads; rows compare with ==.
template <class Q>
concept Query = requires(const Q &q, Connection &conn, const typename Q::Row &row) {
    typename Q::Row;
    { q.run(conn) } -> std::same_as<Result<std::vector<typename Q::Row>>>;
    {Q::key(row)};
    { Q::tables() } -> std::convertible_to<std::span<const std::string_view>>;
};

// A query that yields each row's stored bytes and decodes them itself. Rows stored as equal bytes decode
// to equal rows, so a refresh compares the bytes, never encodes a row to compare it, and decodes only the
// rows stored otherwise than at its last run: the others it takes over. Different bytes of equal rows only
// cost an update.
template <class Q>
concept StoredQuery = requires(const Q &q, Connection &conn, std::vector<Bytes> &stored, const Bytes &bytes) {
    { q.scan(conn, stored) } -> std::same_as<Result<void>>;
    { Q::decode(bytes) } -> std::same_as<Result<typename Q::Row>>;
};

// The query's rows, with their stored bytes where it yields them (else `stored` stays empty).
template <class Q>
Result<std::vector<typename Q::Row>> run_query(const Q &query, Connection &conn, std::vector<Bytes> &stored) {
    if constexpr (StoredQuery<Q>) {
        WEMB_CHECK(query.scan(conn, stored));
        std::vector<typename Q::Row> rows;
        rows.reserve(stored.size());
        for (const Bytes &bytes : stored)
            rows.push_back(WEMB_TRY(Q::decode(bytes)));
        return rows;
    } else {
        return query.run(conn);
    }
}

// The rows of a scan, each taken over from the last rows where it was stored as the same bytes there and
// decoded otherwise. The taken rows of `last` are left moved from, unless a row fails to decode: then
// they are given back.
template <StoredQuery Q>
Result<std::vector<typename Q::Row>> take_or_decode(std::vector<typename Q::Row> &last,
                                                    const std::vector<Bytes> &last_stored,
                                                    const std::vector<Bytes> &stored) {
    // A list moves by a few rows between two runs: each row is looked for a little after the last one
    // found, and only after many misses in a map of all the last bytes.
    constexpr std::size_t kNear = 4, kMissesBeforeMap = 8;
    std::vector<typename Q::Row> rows;
    rows.reserve(stored.size());
    std::vector<bool> taken(last.size(), false);
    std::vector<std::pair<std::size_t, std::size_t>> moved; // (from last, to rows)
    std::unordered_map<std::string_view, std::size_t> places;
    std::size_t next = 0, misses = 0;
    for (const Bytes &bytes : stored) {
        std::optional<std::size_t> found;
        for (std::size_t j = next; j < std::min(last.size(), next + kNear) && !found; ++j)
            if (!taken[j] && last_stored[j] == bytes)
                found = j;
        if (!found && ++misses > kMissesBeforeMap) {
            if (places.empty())
                for (std::size_t j = 0; j < last.size(); ++j)
                    places.emplace(last_stored[j], j);
            if (auto at = places.find(bytes); at != places.end() && !taken[at->second])
                found = at->second;
        }
        if (found) {
            taken[*found] = true;
            next = *found + 1;
            moved.emplace_back(*found, rows.size());
            rows.push_back(std::move(last[*found]));
        } else if (auto row = Q::decode(bytes)) {
            rows.push_back(std::move(*row));
        } else {
            for (auto [from, to] : moved)
                last[from] = std::move(rows[to]);
            return fail(std::move(row.error()));
        }
    }
    return rows;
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
            if constexpr (StoredQuery<Q>)
                refresh_stored(*rows, conn);
            else
                refresh_rows(*rows, conn);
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
    void refresh_rows(std::vector<Row> &rows, Connection &conn) {
        auto fresh = query_.run(conn);
        if (!fresh) {
            warn_failed(fresh.error());
            return;
        }
        auto batch = diff::changes(rows, *fresh, [](const Row &r) { return Q::key(r); });
        if (!batch)
            return;
        rows = std::move(*fresh);
        sender_.send(std::move(*batch));
    }

    void refresh_stored(std::vector<Row> &rows, Connection &conn) {
        std::vector<Bytes> stored;
        if (auto scanned = query_.scan(conn, stored); !scanned) {
            warn_failed(scanned.error());
            return;
        }
        if (stored_.size() != rows.size()) { // never: the rows and their bytes come in pairs
            rows.clear();
            stored_.clear();
        }
        using Key = std::decay_t<decltype(Q::key(std::declval<const Row &>()))>;
        std::vector<Key> keys;
        keys.reserve(rows.size() + stored.size());
        for (const Row &row : rows)
            keys.push_back(Q::key(row));
        auto fresh = take_or_decode<Q>(rows, stored_, stored);
        if (!fresh) {
            warn_failed(fresh.error());
            return;
        }
        for (const Row &row : *fresh)
            keys.push_back(Q::key(row));
        // The diff runs on places: the last rows' 0..n, the fresh rows' n.. after them.
        const std::size_t n = rows.size();
        std::vector<std::size_t> last(n), now(fresh->size());
        std::iota(last.begin(), last.end(), std::size_t{0});
        std::iota(now.begin(), now.end(), n);
        auto batch = diff::changes(
            last, now, [&](std::size_t at) { return keys[at]; },
            [&](std::size_t a, std::size_t b) { return stored_[a] == stored[b - n]; });
        stored_ = std::move(stored);
        rows = std::move(*fresh);
        if (!batch)
            return;
        diff::Batch<Row> out;
        out.reserve(batch->size());
        for (auto &change : *batch) {
            if (std::holds_alternative<diff::Reset<std::size_t>>(change))
                out.push_back(diff::Reset<Row>{rows});
            else if (auto *insert = std::get_if<diff::Insert<std::size_t>>(&change))
                out.push_back(diff::Insert<Row>{insert->index, rows[insert->row - n]});
            else if (auto *update = std::get_if<diff::Update<std::size_t>>(&change))
                out.push_back(diff::Update<Row>{update->index, rows[update->row - n]});
            else
                out.push_back(std::get<diff::Remove>(change));
        }
        sender_.send(std::move(out));
    }

    static void warn_failed(const StoreError &error) {
        wemb_base::logger("wemb_store::live")
            ->warn("a live query failed; it keeps its last rows error=\"{}\"", error.message());
    }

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
