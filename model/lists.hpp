// The store's lists as the chat core's change batches leave them, and the one function that changes
// them. A list's watcher (the list model of a view) hears of every row change just before and just
// after it happens, so that its row operations follow the change exactly.
#pragma once

#include "model/rows.hpp"

#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace wemb::store {

// The change of a list: Reset (the list now has `count` rows) or Splice (rows start..end replaced by
// `count` rows).
struct Reset {
    std::size_t count = 0;
    bool operator==(const Reset &) const = default;
};
struct Splice {
    std::size_t start = 0, end = 0, count = 0;
    bool operator==(const Splice &) const = default;
};
using ListChange = std::variant<Reset, Splice>;

// Rows start..end of a list.
struct Stretch {
    std::size_t start = 0, end = 0;
    bool operator==(const Stretch &) const = default;
};

// Calls `f` with each place the stretches hold, in order.
template <class F> void each_place(const std::vector<Stretch> &stretches, F f) {
    for (const Stretch &s : stretches)
        for (std::size_t i = s.start; i < s.end; ++i)
            f(i);
}

// What a batch did to one list: its changes in order, and the stretches it brought, in their places once
// it is applied.
struct Batched {
    const std::vector<ListChange> *changes = nullptr;
    const std::vector<Stretch> *brought = nullptr;
};

// Hears of each change of one list around the change itself.
class ListWatcher {
public:
    virtual ~ListWatcher() = default;
    virtual void before(const ListChange &change) = 0;
    virtual void after(const ListChange &change) = 0;
};

struct Connection {
    std::optional<std::int64_t> user_id;
    std::vector<std::string> features;
    std::vector<std::string> media_hosts;
    std::string state;
    bool operator==(const Connection &) const = default;

    bool has(std::string_view feature) const;
};

// What one op record that is not a reset does, and at which index.
struct RunOp {
    enum Kind : std::uint8_t { none, insert, update, remove } kind = none;
    // Read ahead: whether the record gave a row.
    bool row = false;
    std::uint64_t index = 0;
};

// The rows of one reset op, or of one long run of other op records, converted ahead of its batch:
// `from` is the reset array or the run's first record. A run's rows are those its insert and update
// records gave, in order.
template <class Row> struct ReadyRows {
    const Json *from = nullptr;
    std::vector<Row> rows;
    // A run's records as read ahead, one per record: the window then reads none of them.
    std::vector<RunOp> ops;
    // Per row, read ahead where the list keeps a figure over its rows: whether the row counts for it
    // (a chat with unread messages), so that the window reads only the rows that do.
    std::vector<bool> notable;
};

// Keeps a figure over a list's rows (the chat list's unread total) as a long run or a reset replaces
// them, from what it changed: the old rows it drops and the fresh rows that count, without reading every
// row it moves. Told before the change itself reaches the list's watcher.
template <class Row> class Ledger {
public:
    virtual ~Ledger() = default;
    // The list will hold the rows `slots` name, as `arrange` reads them; with no slots, the fresh rows
    // alone (a reset). `notable` tells which fresh rows count, or is empty where that was not read ahead.
    virtual void taking(const std::vector<std::uint32_t> *slots, const std::vector<Row> &fresh,
                        const std::vector<bool> &notable) = 0;
};

// The row record an insert or update op brings; none for another op.
inline const Json *op_row(const Json &op) {
    if (!op.is_object())
        return nullptr;
    if (op.contains("insert"))
        return &at(op["insert"], "row");
    if (op.contains("update"))
        return &at(op["update"], "row");
    return nullptr;
}

inline RunOp run_op(const Json &op) {
    if (!op.is_object())
        return {};
    if (op.contains("insert"))
        return {RunOp::insert, false, index_of(at(op["insert"], "index"))};
    if (op.contains("update"))
        return {RunOp::update, false, index_of(at(op["update"], "index"))};
    if (op.contains("remove"))
        return {RunOp::remove, false, index_of(at(op["remove"], "index"))};
    return {};
}

// Room for this many rows and an eighth more: a long run that brings a few rows into a list, or a list's
// few rows into a run's many, then moves no row into new memory, where each page costs a fault.
inline std::size_t roomy(std::size_t rows) {
    return rows + rows / 8;
}

// Adds the rows that records first..end of a reset op give to `rows`, in order; a record that gives none
// is left out.
template <class Row, class Convert>
void reset_rows(const Json &reset, std::size_t first, std::size_t end, Convert convert,
                std::vector<Row> &rows) {
    for (std::size_t i = first; i < end; ++i)
        if (auto row = convert(reset[i]))
            rows.push_back(std::move(*row));
}

// The rows a reset op's records give, in order.
template <class Row, class Convert> std::vector<Row> reset_rows(const Json &reset, Convert convert) {
    std::vector<Row> rows;
    rows.reserve(roomy(reset.size()));
    reset_rows(reset, 0, reset.size(), convert, rows);
    return rows;
}

// The places of a list's rows while a long run of op records rearranges them: each place holds a slot,
// the number of an old row or of a new one. The places are kept in blocks, so that an insert or a removal
// moves the places of one block and not of the whole list.
class Slots {
public:
    explicit Slots(std::size_t rows);
    std::size_t size() const { return size_; }
    std::uint32_t at(std::size_t place) const;
    void set(std::size_t place, std::uint32_t slot);
    void insert(std::size_t place, std::uint32_t slot);
    void erase(std::size_t place);
    // The slots in list order.
    std::vector<std::uint32_t> all() const;

private:
    // The block that holds `place` and the place within it; a place at the end is the last block's end.
    // The search starts from the block found last when the place lies at or after it: a run of records
    // one after another finds its block at once.
    std::pair<std::size_t, std::size_t> find(std::size_t place) const;

    std::vector<std::vector<std::uint32_t>> blocks_;
    std::size_t size_ = 0;
    // The block found last and the place it starts at.
    mutable std::size_t hint_ = 0, hint_start_ = 0;
};

// Leaves `list` holding the rows `slots` name, in order: a slot below the list's length is that old row,
// any other the fresh row that many after it. The rows are rearranged inside whichever of the two vectors
// costs fewer moves, so that many rows made elsewhere in the order they end in are not moved again: a row
// already in its place stays, any other moves once or twice.
template <class Row>
void arrange(std::vector<Row> &list, std::vector<Row> &fresh, const std::vector<std::uint32_t> &slots) {
    const std::size_t rows = list.size(), made = fresh.size(), all = rows + made;
    // A slot's place once the other vector's rows are appended to the fresh rows, or to the list.
    const auto in_fresh = [&](std::size_t s) { return s < rows ? made + s : s - rows; };
    const auto in_list = [](std::size_t s) { return s; };
    const auto moves = [&](const std::vector<Row> &into, std::size_t appended, auto place) {
        std::size_t n = appended + (into.capacity() < all ? into.size() : 0);
        for (std::size_t i = 0; i < slots.size(); ++i)
            n += place(slots[i]) != i;
        return n;
    };
    const bool into_fresh = moves(fresh, rows, in_fresh) < moves(list, made, in_list);
    std::vector<Row> &into = into_fresh ? fresh : list;
    std::vector<Row> &other = into_fresh ? list : fresh;
    if (into.capacity() < all)
        into.reserve(roomy(all));
    into.insert(into.end(), std::make_move_iterator(other.begin()), std::make_move_iterator(other.end()));
    other.clear();
    // from[i]: the place of the row that ends at place i; the places past the slots take the rows none
    // names, so that the whole is one permutation, followed cycle by cycle.
    std::vector<std::uint32_t> from(all);
    std::vector<bool> done(all);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        from[i] = std::uint32_t(into_fresh ? in_fresh(slots[i]) : in_list(slots[i]));
        done[from[i]] = true;
    }
    for (std::size_t j = 0, k = slots.size(); j < all; ++j)
        if (!done[j])
            from[k++] = std::uint32_t(j);
    done.assign(all, false);
    for (std::size_t i = 0; i < all; ++i) {
        if (done[i] || from[i] == i)
            continue;
        Row held = std::move(into[i]);
        for (std::size_t j = i;;) {
            done[j] = true;
            const std::size_t k = from[j];
            if (k == i) {
                into[j] = std::move(held);
                break;
            }
            into[j] = std::move(into[k]);
            j = k;
        }
    }
    into.erase(into.begin() + std::ptrdiff_t(slots.size()), into.end());
    if (into_fresh)
        list = std::move(fresh);
}

// A chat's shown presence is laid over it from live frames: a row the core sends again with the same
// listed presence shows what the kept row shows, whatever the live frames laid on it since.
inline bool same_row(const Chat &old, Chat &fresh) {
    if (old.listed_presence != fresh.listed_presence)
        return old == fresh;
    const auto online = fresh.peer_online;
    const auto seen = fresh.peer_seen_at;
    fresh.peer_online = old.peer_online;
    fresh.peer_seen_at = old.peer_seen_at;
    const bool same = old == fresh;
    fresh.peer_online = online;
    fresh.peer_seen_at = seen;
    return same;
}
inline bool same_row(const Message &old, const Message &fresh) {
    return old == fresh;
}

// Rows told apart across a reset by their ids: the chats and the messages.
template <class Row>
inline constexpr bool kIdentified = std::is_same_v<Row, Chat> || std::is_same_v<Row, Message>;

// A reset of this many row moves or more is told as a reset: its diff would cost more than the views
// rebuilding what they show.
inline constexpr std::size_t kDiffMoves = std::size_t(1) << 22;

// Tells a reset that keeps most rows as the rows it removed, inserted and changed, in list order, each
// applied to `list` as it is told: the rows that stay in order keep their places, so a view keeps their
// delegates; a row that moved is removed and inserted. The rows that leave end in `rows`. False, with
// nothing changed, where most rows differ, an id is missing or repeated, or the diff would cost more than
// the reset.
template <class Row, class Change>
bool reset_as_diff(std::vector<Row> &list, std::vector<Row> &rows, Change change) {
    const std::size_t n = list.size(), m = rows.size();
    if (n == 0 || m == 0 || n >= UINT32_MAX || m >= UINT32_MAX)
        return false;
    std::unordered_map<std::int64_t, std::uint32_t> old_at;
    old_at.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (list[i].id == 0 || !old_at.emplace(list[i].id, std::uint32_t(i)).second)
            return false;
    // from[j]: the old place of fresh row j, or none.
    constexpr std::uint32_t none = UINT32_MAX;
    std::vector<std::uint32_t> from(m, none);
    std::vector<bool> matched(n);
    for (std::size_t j = 0; j < m; ++j) {
        if (rows[j].id == 0)
            return false;
        if (const auto it = old_at.find(rows[j].id); it != old_at.end()) {
            if (matched[it->second])
                return false;
            matched[it->second] = true;
            from[j] = it->second;
        }
    }
    // The rows that stay: the longest run of matched rows whose old places rise (patience sorting).
    std::vector<std::uint32_t> tails, before(m, none);
    for (std::size_t j = 0; j < m; ++j) {
        if (from[j] == none)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), from[j],
                                         [&](std::uint32_t t, std::uint32_t o) { return from[t] < o; });
        before[j] = at == tails.begin() ? none : *(at - 1);
        if (at == tails.end())
            tails.push_back(std::uint32_t(j));
        else
            *at = std::uint32_t(j);
    }
    const std::size_t stay = tails.size();
    if (2 * stay < std::max(n, m))
        return false;
    std::vector<std::uint32_t> anchors(stay);
    for (std::uint32_t j = tails.empty() ? none : tails.back(), k = std::uint32_t(stay); j != none;
         j = before[j])
        anchors[--k] = j;
    // Each stretch removed or inserted moves the rows after it once.
    std::size_t stretches = 0;
    for (std::size_t k = 0, old_next = 0, new_next = 0; k <= stay; ++k) {
        const std::size_t a = k < stay ? from[anchors[k]] : n, b = k < stay ? anchors[k] : m;
        stretches += (a > old_next) + (b > new_next);
        old_next = a + 1;
        new_next = b + 1;
    }
    if (stretches * std::max(n, m) >= kDiffMoves)
        return false;
    std::vector<Row> gone;
    // Fresh rows [run, p) are changed rows that stay, not yet told; list places below p hold fresh rows.
    std::size_t p = 0, run = 0, old_next = 0;
    const auto flush = [&] {
        if (run < p)
            change(Splice{run, p, p - run}, [&] {
                for (std::size_t i = run; i < p; ++i)
                    std::swap(list[i], rows[i]);
            });
        run = p;
    };
    const auto at = [&](std::size_t i) { return list.begin() + std::ptrdiff_t(i); };
    for (std::size_t k = 0; k <= stay; ++k) {
        const std::size_t a = k < stay ? from[anchors[k]] : n, b = k < stay ? anchors[k] : m;
        if (a > old_next) {
            flush();
            const std::size_t count = a - old_next;
            change(Splice{p, p + count, 0}, [&] {
                gone.insert(gone.end(), std::make_move_iterator(at(p)),
                            std::make_move_iterator(at(p + count)));
                list.erase(at(p), at(p + count));
            });
        }
        if (b > p) {
            flush();
            change(Splice{p, p, b - p}, [&] {
                list.insert(at(p), std::make_move_iterator(rows.begin() + std::ptrdiff_t(p)),
                            std::make_move_iterator(rows.begin() + std::ptrdiff_t(b)));
            });
            p = run = b;
        }
        if (k == stay)
            break;
        if (same_row(list[p], rows[p])) {
            flush();
            run = p + 1;
        }
        ++p;
        old_next = a + 1;
    }
    flush();
    rows.insert(rows.end(), std::make_move_iterator(gone.begin()), std::make_move_iterator(gone.end()));
    return true;
}

// Up to this many neighbouring op records are applied one by one, each told to the watcher; a longer run
// is applied in one go and told as the one stretch it changed, so that what a record costs stays bounded
// whatever the list's length and no view hears ten thousand splices.
inline constexpr std::size_t kSplicedOps = 16;

// Applies one section's op records to a list; gives the list's changes in order. A reset op whose rows
// are in `ready` takes them from there instead of converting its records.
template <class Row, class Convert>
std::vector<ListChange> apply(std::vector<Row> &list, const Json &section, Convert convert,
                              ListWatcher *watcher = nullptr, std::vector<ReadyRows<Row>> *ready = nullptr,
                              Ledger<Row> *ledger = nullptr) {
    std::vector<ListChange> changes;
    if (!section.is_array())
        return changes;
    auto change = [&](ListChange c, auto &&mutate) {
        if (watcher)
            watcher->before(c);
        mutate();
        if (watcher)
            watcher->after(c);
        changes.push_back(c);
    };
    // One op record that is not a reset.
    auto one = [&](const Json &record) {
        const RunOp op = run_op(record);
        if (op.kind == RunOp::insert) {
            auto row = convert(*op_row(record));
            if (!row)
                return;
            const auto p = std::min<std::uint64_t>(op.index, list.size());
            change(Splice{p, p, 1},
                   [&] { list.insert(list.begin() + static_cast<std::ptrdiff_t>(p), std::move(*row)); });
        } else if (op.kind == RunOp::update) {
            const auto i = op.index;
            if (i >= list.size())
                return;
            auto row = convert(*op_row(record));
            if (!row)
                return;
            change(Splice{i, i + 1, 1}, [&] { list[i] = std::move(*row); });
        } else if (op.kind == RunOp::remove) {
            const auto i = op.index;
            if (i >= list.size())
                return;
            change(Splice{i, i + 1, 0}, [&] { list.erase(list.begin() + static_cast<std::ptrdiff_t>(i)); });
        }
    };
    auto ready_for = [&](const Json &from) -> ReadyRows<Row> * {
        if (ready)
            for (auto &r : *ready)
                if (r.from == &from)
                    return &r;
        return nullptr;
    };
    // A long run of records: the slots are rearranged first, then the rows are moved into place at once.
    auto run = [&](auto first, auto last, ReadyRows<Row> *given) {
        std::size_t rows = list.size();
        const auto count = std::size_t(std::distance(first, last));
        const bool read_ahead = given && given->ops.size() == count;
        Slots places(rows);
        // The run's new rows: those converted ahead, else those converted here, which never outgrow
        // what they reserved. A slot past the list's rows names the new row that many after them.
        std::vector<Row> made;
        std::vector<Row> &fresh = read_ahead ? given->rows : made;
        if (read_ahead)
            given->from = nullptr;
        else
            made.reserve(roomy(count));
        std::size_t next = 0;
        auto row_of = [&](const RunOp &op, const Json &record) -> std::optional<std::uint32_t> {
            if (read_ahead) {
                if (!op.row || next >= fresh.size())
                    return std::nullopt;
                return std::uint32_t(rows + next++);
            }
            auto row = convert(*op_row(record));
            if (!row)
                return std::nullopt;
            made.push_back(std::move(*row));
            return std::uint32_t(rows + made.size() - 1);
        };
        auto it = first;
        for (std::size_t k = 0; k < count; ++k, ++it) {
            const RunOp op = read_ahead ? given->ops[k] : run_op(*it);
            if (op.kind == RunOp::insert) {
                if (const auto slot = row_of(op, *it))
                    places.insert(std::min<std::uint64_t>(op.index, places.size()), *slot);
            } else if (op.kind == RunOp::update) {
                // A ready row is taken even for an index past the end, to keep the rest in step.
                if (!read_ahead && op.index >= places.size())
                    continue;
                const auto slot = row_of(op, *it);
                if (slot && op.index < places.size())
                    places.set(op.index, *slot);
            } else if (op.kind == RunOp::remove) {
                if (op.index < places.size())
                    places.erase(op.index);
            }
        }
        std::vector<std::uint32_t> slots = places.all();
        // Old rows gone from the top while some after them stay (a window that slides): told as a removal
        // of their own, so that the rows that stay are not told as changed, only moved up.
        if (!ledger) {
            std::size_t gone = rows;
            for (const std::uint32_t slot : slots)
                if (slot < gone)
                    gone = slot;
            if (gone > 0 && gone < rows) {
                change(Splice{0, gone, 0},
                       [&] { list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(gone)); });
                for (std::uint32_t &slot : slots)
                    slot -= std::uint32_t(gone);
                rows -= gone;
            }
        }
        // The stretch that changed: the rows before it and after it are the old ones in their places.
        std::size_t head = 0, tail = 0;
        while (head < slots.size() && head < rows && slots[head] == head)
            ++head;
        while (tail < slots.size() - head && tail < rows - head &&
               slots[slots.size() - 1 - tail] == rows - 1 - tail)
            ++tail;
        if (head == slots.size() && head == rows)
            return;
        if (ledger) {
            const std::vector<bool> unread_ahead;
            ledger->taking(&slots, fresh, read_ahead ? given->notable : unread_ahead);
        }
        change(Splice{head, rows - tail, slots.size() - tail - head}, [&] { arrange(list, fresh, slots); });
    };
    for (auto it = section.begin(); it != section.end();) {
        const Json &op = *it;
        if (const Json &reset = at(op, "reset"); reset.is_array()) {
            std::vector<Row> rows;
            std::vector<bool> notable;
            ReadyRows<Row> *made = ready_for(reset);
            if (made) {
                rows = std::move(made->rows);
                notable = std::move(made->notable);
                made->from = nullptr;
            } else {
                rows = reset_rows<Row>(reset, convert);
            }
            // A reset that keeps most rows (the core starting over after a flood) is told as what changed:
            // the views keep the rest. One that keeps few is told as every row gone and every row come,
            // so that a view reuses the delegates it had instead of dropping them as after a reset. The
            // watcher's ledger follows the splices one by one.
            bool diffed = false;
            if constexpr (kIdentified<Row>) {
                diffed = reset_as_diff(list, rows, change);
                if (!diffed && !list.empty() && !rows.empty()) {
                    std::vector<Row> gone;
                    change(Splice{0, list.size(), 0}, [&] { gone.swap(list); });
                    change(Splice{0, 0, rows.size()}, [&] { list.swap(rows); });
                    rows = std::move(gone);
                    diffed = true;
                }
            }
            if (!diffed) {
                if (ledger)
                    ledger->taking(nullptr, rows, notable);
                change(Reset{rows.size()}, [&] { list.swap(rows); });
            }
            // The rows it replaced go with the batch, which is let go off the UI thread: a hundred
            // thousand rows are many frees.
            if (made)
                made->rows = std::move(rows);
            ++it;
            continue;
        }
        // The records up to the next reset; a run read ahead knows its length.
        ReadyRows<Row> *given = ready_for(op);
        auto last = it;
        if (given && !given->ops.empty())
            last += static_cast<std::ptrdiff_t>(
                std::min<std::size_t>(given->ops.size(), std::size_t(std::distance(it, section.end()))));
        else
            while (last != section.end() && !at(*last, "reset").is_array())
                ++last;
        if (std::size_t(std::distance(it, last)) <= kSplicedOps)
            for (; it != last; ++it)
                one(*it);
        else
            run(it, last, given);
        it = last;
    }
    return changes;
}

// The watchers of the record's lists; any may be absent.
struct ListWatchers {
    ListWatcher *chats = nullptr;
    ListWatcher *archived = nullptr;
    ListWatcher *queue = nullptr;
    ListWatcher *spaces = nullptr;
    ListWatcher *folders = nullptr;
    ListWatcher *messages = nullptr;
};

// A change batch as it arrived, with the rows of its history's and its chat lists' resets and long runs
// converted where it was read, off the UI thread: a long history or a hundred thousand chats cost the
// window only the taking of their rows.
struct Batch {
    Json json;
    std::vector<ReadyRows<Message>> history;
    // The chat list's and the archive's, told apart by the records they name.
    std::vector<ReadyRows<Chat>> chats;

    // Resets and runs of fewer than `fewest` rows are left to the UI thread: they cost it little, and rows
    // made on another thread sit in that thread's malloc arena for as long as they are shown.
    static Batch prepared(Json json, std::size_t fewest = 256);
    Batch(Json j, std::vector<ReadyRows<Message>> rows) : json(std::move(j)), history(std::move(rows)) {}
    // The ready rows name arrays of this batch's own records.
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;
    Batch(Batch &&) = default;
    Batch &operator=(Batch &&) = default;
};

struct Lists {
    std::optional<std::int64_t> history_chat;
    // A chat the core named as the history's while its rows were still being read; the rows shown are
    // still `history_chat`'s.
    std::optional<std::int64_t> early_history;
    Connection connection;
    std::vector<Chat> chats;
    std::vector<Chat> archived;
    std::vector<SpaceRow> spaces;
    std::vector<Message> messages;
    std::vector<Queued> queue;
    std::vector<Notice> notices;
    std::vector<Folder> folders;
    Privacy privacy;
    Privacy privacy_seen;
    bool has_older = false;
    // The stored chats of the list and of the archive past the rows the core sends of them.
    std::uint64_t chats_beyond = 0, archived_beyond = 0;
    // Whether the last batch's history replaced its rows, whether or not that was told as a reset.
    bool history_replaced = false;

    ListWatchers watchers;
    // The stretches of the chat list and of the archive the last batch brought, in their places now.
    std::vector<Stretch> chats_brought, archived_brought;
    // The changes the last batch made to the chat list and to the archive, in order, and how many batches
    // changed either: a view that listed the chats one batch ago follows these instead of reading every
    // chat again.
    std::vector<ListChange> chats_changed, archived_changed;
    std::uint64_t chat_batches = 0;
    // The unread messages of the chat list's chats that are not muted, kept by `apply` as it changes
    // the list: a batch that changes one chat of a hundred thousand counts that one.
    std::int64_t unread_total() const;
    __int128 unread_sum = 0;

    // Applies one batch; gives the changes of `messages`, in order. The history rows in `ready` and the
    // chat rows in `chats` that were converted from `batch` are taken over.
    std::vector<ListChange> apply(const Json &batch, std::vector<ReadyRows<Message>> *ready = nullptr,
                                  std::vector<ReadyRows<Chat>> *chats = nullptr);
    // Shows `chat`'s history, empty until its rows come.
    ListChange show_history(std::optional<std::int64_t> chat);

    // Row n of the timeline: a loaded message, else a pending row of the shown chat.
    std::optional<Message> row(std::size_t n) const;
    // The queue entries shown as pending rows of the shown chat, in queue order.
    std::vector<const Queued *> pending_entries() const;
    static Message pending(std::int64_t me, const Queued &entry);
    static QString preview(std::optional<std::int64_t> me, const Chat &chat);
    static std::vector<std::int64_t> together(const std::vector<Message> &messages, const Message &message);
    static QString copied(const Message &message);
    static std::vector<Notice> news(const std::vector<const Chat *> &chats,
                                    const std::unordered_map<std::int64_t, std::int64_t> &before,
                                    std::optional<std::int64_t> me);

    // The chat with this id in the chat list, else in the archive. The place in the chat list found last
    // is looked at first: the open chat is asked for several times a batch.
    const Chat *find_chat(std::int64_t id) const;
    mutable std::size_t found_at = 0;
};

} // namespace wemb::store
