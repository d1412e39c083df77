// The store's lists as the chat core's change batches leave them, and the one function that changes
// them. A list's watcher (the list model of a view) hears of every row change just before and just
// after it happens, so that its row operations follow the change exactly.
#pragma once

#include "model/rows.hpp"

#include <cstdint>
#include <optional>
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

// The rows of one reset op, converted ahead of its batch: `from` is the op's reset array.
template <class Row> struct ReadyRows {
    const Json *from = nullptr;
    std::vector<Row> rows;
};

// The rows a reset op's records give, in order; a record that gives none is left out.
template <class Row, class Convert> std::vector<Row> reset_rows(const Json &reset, Convert convert) {
    std::vector<Row> rows;
    rows.reserve(reset.size());
    for (const auto &r : reset)
        if (auto row = convert(r))
            rows.push_back(std::move(*row));
    return rows;
}

// Applies one section's op records to a list; gives the list's changes in order. A reset op whose rows
// are in `ready` takes them from there instead of converting its records.
template <class Row, class Convert>
std::vector<ListChange> apply(std::vector<Row> &list, const Json &section, Convert convert,
                              ListWatcher *watcher = nullptr, std::vector<ReadyRows<Row>> *ready = nullptr) {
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
    for (const auto &op : section) {
        if (!op.is_object())
            continue;
        if (const Json &reset = at(op, "reset"); reset.is_array()) {
            std::vector<Row> rows;
            ReadyRows<Row> *made = nullptr;
            if (ready)
                for (auto &r : *ready)
                    if (r.from == &reset)
                        made = &r;
            if (made) {
                rows = std::move(made->rows);
                made->from = nullptr;
            } else {
                rows = reset_rows<Row>(reset, convert);
            }
            change(Reset{rows.size()}, [&] { list = std::move(rows); });
        } else if (op.contains("insert")) {
            const Json &insert = op["insert"];
            auto row = convert(at(insert, "row"));
            if (!row)
                continue;
            const auto p = std::min<std::uint64_t>(index_of(at(insert, "index")), list.size());
            change(Splice{p, p, 1},
                   [&] { list.insert(list.begin() + static_cast<std::ptrdiff_t>(p), std::move(*row)); });
        } else if (op.contains("update")) {
            const Json &update = op["update"];
            const auto i = index_of(at(update, "index"));
            if (i >= list.size())
                continue;
            auto row = convert(at(update, "row"));
            if (!row)
                continue;
            change(Splice{i, i + 1, 1}, [&] { list[i] = std::move(*row); });
        } else if (op.contains("remove")) {
            const auto i = index_of(at(op["remove"], "index"));
            if (i >= list.size())
                continue;
            change(Splice{i, i + 1, 0}, [&] { list.erase(list.begin() + static_cast<std::ptrdiff_t>(i)); });
        }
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

// A change batch as it arrived, with the rows of its history's resets converted where it was read,
// off the UI thread: a long history costs the window only the taking of its rows.
struct Batch {
    Json json;
    std::vector<ReadyRows<Message>> history;

    // Resets of fewer than `fewest` rows are left to the UI thread: they cost it little, and rows made
    // on another thread sit in that thread's malloc arena for as long as they are shown.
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

    ListWatchers watchers;

    // Applies one batch; gives the changes of `messages`, in order. The history rows in `ready` that
    // were converted from `batch` are taken over.
    std::vector<ListChange> apply(const Json &batch, std::vector<ReadyRows<Message>> *ready = nullptr);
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
    static std::vector<Notice> news(const std::vector<Chat> &chats,
                                    const std::unordered_map<std::int64_t, std::int64_t> &before,
                                    std::optional<std::int64_t> me);

    // The chat with this id in the chat list, else in the archive.
    const Chat *find_chat(std::int64_t id) const;
};

} // namespace wemb::store
