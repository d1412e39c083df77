#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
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
// result for a fine-grained diff), `tables` the tables it reads. A row that changed is told by its digest:
// the query's `digest(row)` where it has one (a hash of the row's encoding), else std::hash of the row.
template <class Q>
concept Query = requires(const Q &q, Connection &conn, const typename Q::Row &row) {
    typename Q::Row;
    { q.run(conn) } -> std::same_as<Result<std::vector<typename Q::Row>>>;
    {Q::key(row)};
    { Q::tables() } -> std::convertible_to<std::span<const std::string_view>>;
};

// A query that yields each row's stored bytes and decodes them itself. Rows stored as equal bytes decode
// to equal rows, so a refresh compares digests of the bytes, never encodes a row to compare it, and decodes
// only the rows stored otherwise than at its last run and those it sends. Different bytes of equal rows
// only cost an update.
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

// A digest of a row's encoding, built field by field: equal rows give equal digests, and rows that differ
// give the same one only by a 64-bit chance.
class Digest {
public:
    Digest &bytes(std::string_view data) {
        mix(data.size());
        mix(std::hash<std::string_view>{}(data));
        return *this;
    }
    Digest &number(std::int64_t value) {
        mix(static_cast<std::uint64_t>(value));
        return *this;
    }
    Digest &maybe(const std::optional<std::string> &text) {
        mix(text.has_value());
        return text ? bytes(*text) : *this;
    }
    std::uint64_t value() const { return value_; }

private:
    void mix(std::uint64_t word) {
        // splitmix64's finaliser over the running value and the next word.
        std::uint64_t z = value_ ^ (word + 0x9e3779b97f4a7c15ULL + (value_ << 6) + (value_ >> 2));
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        value_ = z ^ (z >> 31);
    }
    std::uint64_t value_ = 0;
};

// A row's digest: the query's own where it gives one, else the row's hash.
template <class Q> std::uint64_t row_digest(const typename Q::Row &row) {
    if constexpr (requires {
                      { Q::digest(row) } -> std::same_as<std::uint64_t>;
                  })
        return Q::digest(row);
    else
        return std::hash<typename Q::Row>{}(row);
}

// What a live query keeps of each row it last sent, so that the rows themselves live once, with their
// consumer: the key and a digest of the row (of its stored bytes, for a StoredQuery).
template <class Q> struct Kept {
    using Key = std::decay_t<decltype(Q::key(std::declval<const typename Q::Row &>()))>;
    Key key;
    std::uint64_t digest = 0;
};

// The batch that turns the kept rows `last` into `now`, on places: the last rows' 0..n, the new rows'
// n.. after them; a kept row is updated when its digest changed.
template <class Q>
std::optional<diff::Batch<std::size_t>> changed_places(const std::vector<Kept<Q>> &last,
                                                       const std::vector<Kept<Q>> &now) {
    const std::size_t n = last.size();
    std::vector<std::size_t> from(n), to(now.size());
    std::iota(from.begin(), from.end(), std::size_t{0});
    std::iota(to.begin(), to.end(), n);
    const auto at = [&](std::size_t place) -> const Kept<Q> & {
        return place < n ? last[place] : now[place - n];
    };
    return diff::changes(
        from, to, [&](std::size_t place) { return at(place).key; },
        [&](std::size_t a, std::size_t b) { return at(a).digest == at(b).digest; });
}

// The batch of rows for a batch of places: `row(i)` gives the new list's row i, each asked for once.
template <class Row, class RowFn>
Result<diff::Batch<Row>> rows_of(diff::Batch<std::size_t> &places, std::size_t n, std::size_t m, RowFn row) {
    diff::Batch<Row> out;
    out.reserve(places.size());
    for (auto &change : places) {
        // Each change is made in its place: GCC 12 takes a moved-from temporary variant of vectors for
        // one that may be read uninitialised.
        if (std::holds_alternative<diff::Reset<std::size_t>>(change)) {
            auto &reset = std::get<diff::Reset<Row>>(out.emplace_back(std::in_place_type<diff::Reset<Row>>));
            reset.rows.reserve(m);
            for (std::size_t i = 0; i < m; ++i)
                reset.rows.push_back(WEMB_TRY(row(i)));
        } else if (auto *insert = std::get_if<diff::Insert<std::size_t>>(&change)) {
            auto got = WEMB_TRY(row(insert->row - n));
            out.emplace_back(std::in_place_type<diff::Insert<Row>>, insert->index, std::move(got));
        } else if (auto *update = std::get_if<diff::Update<std::size_t>>(&change)) {
            auto got = WEMB_TRY(row(update->row - n));
            out.emplace_back(std::in_place_type<diff::Update<Row>>, update->index, std::move(got));
        } else {
            out.emplace_back(std::in_place_type<diff::Remove>, std::get<diff::Remove>(change));
        }
    }
    return out;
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

    Observer(Q query, std::vector<Kept<Q>> kept, wemb_runtime::Sender<diff::Batch<Row>> sender)
        : query_(std::move(query)), kept_(std::move(kept)), sender_(std::move(sender)) {}

    std::span<const std::string_view> tables() const override { return Q::tables(); }

    void refresh(Connection &conn) override {
        if (sender_.is_closed())
            return;
        auto kept = kept_.lock();
        if (kept.poisoned())
            return;
        try {
            if constexpr (StoredQuery<Q>)
                refresh_stored(*kept, conn);
            else
                refresh_rows(*kept, conn);
        } catch (const std::exception &e) {
            kept.poison();
            wemb_base::logger("wemb_store::live")
                ->error("a live query was ended by an exception error=\"{}\"", e.what());
        } catch (...) {
            kept.poison();
            wemb_base::logger("wemb_store::live")->error("a live query was ended by an exception");
        }
    }

private:
    void refresh_rows(std::vector<Kept<Q>> &kept, Connection &conn) {
        auto fresh = query_.run(conn);
        if (!fresh) {
            warn_failed(fresh.error());
            return;
        }
        std::vector<Kept<Q>> now;
        now.reserve(fresh->size());
        for (const Row &row : *fresh)
            now.push_back({Q::key(row), row_digest<Q>(row)});
        auto places = changed_places<Q>(kept, now);
        const std::size_t n = kept.size();
        kept = std::move(now);
        if (!places)
            return;
        auto batch = rows_of<Row>(*places, n, fresh->size(),
                                  [&](std::size_t i) -> Result<Row> { return std::move((*fresh)[i]); });
        sender_.send(std::move(*batch));
    }

    void refresh_stored(std::vector<Kept<Q>> &kept, Connection &conn) {
        std::vector<Bytes> stored;
        if (auto scanned = query_.scan(conn, stored); !scanned) {
            warn_failed(scanned.error());
            return;
        }
        // A row stored as the same bytes as a kept one is that row: its key is taken over, and only the
        // rows stored otherwise are decoded for theirs. A list moves by a few rows between two runs, so
        // each is looked for a little after the last one found, and only after many misses in a map.
        constexpr std::size_t kNear = 4, kMissesBeforeMap = 8;
        std::vector<std::optional<Row>> decoded(stored.size());
        std::vector<Kept<Q>> now;
        now.reserve(stored.size());
        std::unordered_map<std::uint64_t, std::size_t> places;
        std::size_t next = 0, misses = 0;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const std::uint64_t digest = Digest().bytes(stored[i]).value();
            std::optional<std::size_t> found;
            for (std::size_t j = next; j < std::min(kept.size(), next + kNear) && !found; ++j)
                if (kept[j].digest == digest)
                    found = j;
            if (!found && ++misses > kMissesBeforeMap) {
                if (places.empty())
                    for (std::size_t j = 0; j < kept.size(); ++j)
                        places.emplace(kept[j].digest, j);
                if (auto at = places.find(digest); at != places.end())
                    found = at->second;
            }
            if (found) {
                next = *found + 1;
                now.push_back({kept[*found].key, digest});
                continue;
            }
            auto row = Q::decode(stored[i]);
            if (!row) {
                warn_failed(row.error());
                return;
            }
            now.push_back({Q::key(*row), digest});
            decoded[i] = std::move(*row);
        }
        auto changed = changed_places<Q>(kept, now);
        if (!changed) {
            kept = std::move(now);
            return;
        }
        // A row that moved is sent again: decoded only now.
        auto batch = rows_of<Row>(*changed, kept.size(), stored.size(), [&](std::size_t i) -> Result<Row> {
            if (decoded[i])
                return std::move(*decoded[i]);
            return Q::decode(stored[i]);
        });
        if (!batch) {
            warn_failed(batch.error());
            return;
        }
        kept = std::move(now);
        sender_.send(std::move(*batch));
    }

    static void warn_failed(const StoreError &error) {
        wemb_base::logger("wemb_store::live")
            ->warn("a live query failed; it keeps its last rows error=\"{}\"", error.message());
    }

    Q query_;
    Guarded<std::vector<Kept<Q>>> kept_;
    wemb_runtime::Sender<diff::Batch<Row>> sender_;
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
        std::vector<Kept<Q>> kept;
        kept.reserve(rows->size());
        for (std::size_t i = 0; i < rows->size(); ++i) {
            const Row &row = (*rows)[i];
            if constexpr (StoredQuery<Q>)
                kept.push_back({Q::key(row), Digest().bytes(stored[i]).value()});
            else
                kept.push_back({Q::key(row), row_digest<Q>(row)});
        }
        auto [sender, receiver] = wemb_runtime::unbounded<diff::Batch<Row>>();
        auto observer = std::make_shared<Observer<Q>>(std::move(query), std::move(kept), std::move(sender));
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
