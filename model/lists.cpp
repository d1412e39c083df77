#include "model/lists.hpp"

#include "base/ahead.hpp"
#include "proto/rules/folders.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <iterator>
#include <thread>
#include <type_traits>
#include <unordered_set>

namespace wemb::store {

bool Connection::has(std::string_view feature) const {
    return std::find(features.begin(), features.end(), feature) != features.end();
}

namespace {

std::vector<std::string> texts(const Json &value) {
    std::vector<std::string> out;
    if (value.is_array())
        for (const auto &v : value)
            if (v.is_string())
                out.push_back(v.get<std::string>());
    return out;
}

std::string dump(const Json &value) {
    return value.is_null() ? std::string("null") : value.dump();
}

// A whole-list replacement, told to the watcher as one reset.
template <class Row> void replace(std::vector<Row> &list, std::vector<Row> rows, ListWatcher *watcher) {
    // The core sends the rail and the folders again with other changes: the same rows make no views anew.
    if (rows == list)
        return;
    const ListChange change = Reset{rows.size()};
    if (watcher)
        watcher->before(change);
    list = std::move(rows);
    if (watcher)
        watcher->after(change);
}

// Passes a list's changes on to its watcher and keeps the stretches they brought, in the list's places as
// they now stand.
struct Brought : ListWatcher {
    Brought(const std::vector<Chat> &list, ListWatcher *next, std::vector<Stretch> &stretches)
        : list(list), next(next), stretches(stretches) {
        stretches.clear();
    }
    void before(const ListChange &change) override {
        if (next)
            next->before(change);
    }
    void after(const ListChange &change) override {
        if (const auto *splice = std::get_if<Splice>(&change))
            brought(splice->start, splice->end, splice->count);
        else
            stretches.assign(1, Stretch{0, std::get<Reset>(change).count});
        if (next)
            next->after(change);
    }
    // Rows start..end became `count` rows: the stretches before stay, those after move, those replaced go.
    void brought(std::size_t start, std::size_t end, std::size_t count) {
        std::vector<Stretch> out;
        out.reserve(stretches.size() + 2);
        const auto moved = [&](std::size_t place) { return place - end + start + count; };
        for (const Stretch &s : stretches) {
            if (s.start < start)
                out.push_back({s.start, std::min(s.end, start)});
            if (s.end > end)
                out.push_back({moved(std::max(s.start, end)), moved(s.end)});
        }
        out.push_back({start, start + count});
        std::sort(out.begin(), out.end(),
                  [](const Stretch &a, const Stretch &b) { return a.start < b.start; });
        stretches.clear();
        for (const Stretch &s : out) {
            if (s.start == s.end)
                continue;
            if (!stretches.empty() && stretches.back().end >= s.start)
                stretches.back().end = std::max(stretches.back().end, s.end);
            else
                stretches.push_back(s);
        }
    }
    bool contains(std::size_t place) const {
        return std::any_of(stretches.begin(), stretches.end(),
                           [&](const Stretch &s) { return s.start <= place && place < s.end; });
    }
    const std::vector<Chat> &list;
    ListWatcher *next;
    std::vector<Stretch> &stretches;
};

// The unread messages a chat adds to the total.
__int128 counted(const Chat &c) {
    return !c.is_muted && c.unread > 0 ? c.unread : 0;
}

// The chat list's watcher and ledger while a batch changes it: keeps the running unread total, the
// unread counts the replaced rows had before the batch, the stretches the batch brought, and the places
// of the brought rows that count, the only ones that can bring news. A long run or a reset is told to
// the ledger first, which reads only the rows it drops and the fresh rows that count.
struct Replaced : Brought, Ledger<Chat> {
    Replaced(const std::vector<Chat> &list, ListWatcher *next, std::vector<Stretch> &stretches,
             __int128 &total, bool keep)
        : Brought(list, next, stretches), total(total), keep(keep) {}
    void taking(const std::vector<std::uint32_t> *slots, const std::vector<Chat> &fresh,
                const std::vector<bool> &notable) override {
        const std::size_t rows = list.size();
        const auto counts = [&](std::size_t k) {
            return notable.empty() ? counted(fresh[k]) > 0 : notable[k];
        };
        std::vector<bool> kept(slots ? rows : 0), was;
        if (slots && !points.empty()) {
            was.assign(rows, false);
            for (const std::size_t p : points)
                was[p] = true;
        }
        taken.clear();
        const std::size_t n = slots ? slots->size() : fresh.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t s = slots ? (*slots)[i] : rows + i;
            if (s < rows) {
                kept[s] = true;
                if (!was.empty() && was[s])
                    taken.push_back(i);
            } else if (counts(s - rows)) {
                total += counted(fresh[s - rows]);
                taken.push_back(i);
            }
        }
        for (std::size_t s = 0; s < rows; ++s) {
            wemb_base::read_ahead(list, s, rows, &Chat::unread);
            if (!slots || !kept[s])
                leaves(s);
        }
        handled = true;
    }
    void before(const ListChange &change) override {
        const auto *splice = std::get_if<Splice>(&change);
        if (!handled)
            for (std::size_t i = splice ? splice->start : 0; i < (splice ? splice->end : list.size()); ++i)
                leaves(i);
        Brought::before(change);
    }
    void after(const ListChange &change) override {
        const auto *splice = std::get_if<Splice>(&change);
        if (handled) {
            points = std::move(taken);
        } else {
            // Rows start..end became `count` rows: the points before stay, those after move, those
            // replaced go, and the new rows that count join.
            const std::size_t start = splice ? splice->start : 0, end = splice ? splice->end : 0,
                              count = splice ? splice->count : list.size();
            std::vector<std::size_t> out;
            for (const std::size_t p : points)
                if (splice && p < start)
                    out.push_back(p);
            for (std::size_t i = start; i < start + count; ++i) {
                total += counted(list[i]);
                if (counted(list[i]) > 0)
                    out.push_back(i);
            }
            for (const std::size_t p : points)
                if (splice && p >= end)
                    out.push_back(p - end + start + count);
            points = std::move(out);
        }
        handled = false;
        Brought::after(change);
    }
    // The old row at place i leaves the list.
    void leaves(std::size_t i) {
        const Chat &c = list[i];
        total -= counted(c);
        // A row that brings news has a count of one or more, news against any lower count as against
        // none: only the counts above zero are kept, not a hundred thousand noughts of a reset.
        if (keep && c.unread >= 1 && !contains(i))
            unread.emplace(c.id, c.unread);
    }
    __int128 &total;
    // A first list brings no news: nothing is kept.
    bool keep;
    std::unordered_map<std::int64_t, std::int64_t> unread;
    // The places of the brought rows that count, in order; those of the change the ledger was told of.
    std::vector<std::size_t> points, taken;
    bool handled = false;
};

} // namespace

namespace {
// The places of a block: a run of changes moves at most about twice this many.
constexpr std::size_t kBlock = 512;
} // namespace

Slots::Slots(std::size_t rows) : size_(rows) {
    for (std::size_t first = 0; first < rows || blocks_.empty(); first += kBlock) {
        auto &block = blocks_.emplace_back();
        const std::size_t n = std::min(kBlock, rows - first);
        block.reserve(2 * kBlock);
        for (std::size_t i = 0; i < n; ++i)
            block.push_back(std::uint32_t(first + i));
    }
}

std::pair<std::size_t, std::size_t> Slots::find(std::size_t place) const {
    std::size_t b = 0, start = 0;
    if (place >= hint_start_) {
        b = hint_;
        start = hint_start_;
    }
    place -= start;
    while (b + 1 < blocks_.size() && place >= blocks_[b].size()) {
        place -= blocks_[b].size();
        start += blocks_[b].size();
        ++b;
    }
    hint_ = b;
    hint_start_ = start;
    return {b, place};
}

std::uint32_t Slots::at(std::size_t place) const {
    const auto [b, i] = find(place);
    return blocks_[b][i];
}

void Slots::set(std::size_t place, std::uint32_t slot) {
    const auto [b, i] = find(place);
    blocks_[b][i] = slot;
}

void Slots::insert(std::size_t place, std::uint32_t slot) {
    const auto [b, i] = find(place);
    auto &block = blocks_[b];
    block.insert(block.begin() + std::ptrdiff_t(i), slot);
    ++size_;
    // The hint is the block found, whose start does not move; a split keeps it on the lower half.
    if (block.size() >= 2 * kBlock) {
        std::vector<std::uint32_t> upper(block.begin() + std::ptrdiff_t(kBlock), block.end());
        block.resize(kBlock);
        upper.reserve(2 * kBlock);
        blocks_.insert(blocks_.begin() + std::ptrdiff_t(b + 1), std::move(upper));
    }
}

void Slots::erase(std::size_t place) {
    const auto [b, i] = find(place);
    auto &block = blocks_[b];
    block.erase(block.begin() + std::ptrdiff_t(i));
    --size_;
    if (block.empty() && blocks_.size() > 1) {
        blocks_.erase(blocks_.begin() + std::ptrdiff_t(b));
        hint_ = 0;
        hint_start_ = 0;
    }
}

std::vector<std::uint32_t> Slots::all() const {
    std::vector<std::uint32_t> out;
    out.reserve(size_);
    for (const auto &block : blocks_)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

namespace {
// Whether a history section's op records bring no rows: none, or resets to nothing.
bool brings_no_rows(const Json &ops) {
    if (!ops.is_array())
        return true;
    for (const auto &op : ops) {
        if (!op.is_object())
            continue;
        const Json &reset = at(op, "reset");
        if (!reset.is_array() || !reset.empty())
            return false;
    }
    return true;
}
} // namespace

namespace {
// A long reset's rows, converted in stretches side by side: the window waits for a long history to be
// read while it opens the chat, and a history of thousands costs the slowest stretch.
template <class Row, class Convert> std::vector<Row> read_reset(const Json &reset, Convert convert) {
    constexpr std::size_t kStretch = 2000, kMostStretches = 4;
    const std::size_t n = reset.size();
    const std::size_t parts = std::min(kMostStretches, n / kStretch);
    if (parts < 2)
        return reset_rows<Row>(reset, convert);
    std::vector<std::vector<Row>> made(parts);
    made.front().reserve(roomy(n));
    const auto stretch = [&](std::size_t part) {
        reset_rows(reset, n * part / parts, n * (part + 1) / parts, convert, made[part]);
    };
    {
        std::vector<std::jthread> others;
        for (std::size_t part = 1; part < parts; ++part)
            others.emplace_back(stretch, part);
        stretch(0);
    }
    std::vector<Row> rows = std::move(made.front());
    for (std::size_t part = 1; part < parts; ++part)
        rows.insert(rows.end(), std::make_move_iterator(made[part].begin()),
                    std::make_move_iterator(made[part].end()));
    return rows;
}

// The rows of a section's resets, and of the runs of other records between them that are applied in one
// go, of `fewest` rows or more.
template <class Row, class Convert>
void prepare(const Json &ops, std::size_t fewest, Convert convert, std::vector<ReadyRows<Row>> &out) {
    if (!ops.is_array())
        return;
    // The chat lists keep their unread total: which rows count for it is read here too.
    const auto note = [](ReadyRows<Row> &ready) {
        if constexpr (std::is_same_v<Row, Chat>) {
            ready.notable.reserve(ready.rows.size());
            for (const Chat &c : ready.rows)
                ready.notable.push_back(counted(c) > 0);
        }
    };
    for (auto it = ops.begin(); it != ops.end();) {
        if (const Json &reset = at(*it, "reset"); reset.is_array()) {
            if (reset.size() >= fewest) {
                out.push_back({&reset, read_reset<Row>(reset, convert), {}, {}});
                note(out.back());
            }
            ++it;
            continue;
        }
        auto last = it;
        while (last != ops.end() && !at(*last, "reset").is_array())
            ++last;
        if (const auto n = std::size_t(std::distance(it, last)); n > kSplicedOps && n >= fewest) {
            ReadyRows<Row> run{&*it, {}, {}, {}};
            run.rows.reserve(roomy(n));
            run.ops.reserve(n);
            for (auto op = it; op != last; ++op) {
                RunOp &read = run.ops.emplace_back(run_op(*op));
                if (const Json *row = op_row(*op))
                    if (auto made = convert(*row)) {
                        run.rows.push_back(std::move(*made));
                        read.row = true;
                    }
            }
            note(run);
            out.push_back(std::move(run));
        }
        it = last;
    }
}
} // namespace

Batch Batch::prepared(Json json, std::size_t fewest) {
    Batch out{std::move(json), {}};
    prepare<Message>(at(at(out.json, "history"), "messages"), fewest, message, out.history);
    prepare<Chat>(at(out.json, "conversations"), fewest, chat, out.chats);
    prepare<Chat>(at(out.json, "archived"), fewest, chat, out.chats);
    return out;
}

std::vector<ListChange> Lists::apply(const Json &batch, std::vector<ReadyRows<Message>> *ready,
                                     std::vector<ReadyRows<Chat>> *ready_chats) {
    if (!batch.is_object()) {
        has_older = false;
        return {};
    }
    // The old unread counts of the rows the batch replaces, and the rows it brings: with a hundred
    // thousand chats, a batch that changes one costs that one. A first list brings no news.
    const bool had_chats = !chats.empty();
    Replaced replaced(chats, watchers.chats, chats_brought, unread_sum, had_chats);
    chats_changed = store::apply(chats, at(batch, "conversations"), chat, &replaced, ready_chats, &replaced);
    Brought archive(archived, watchers.archived, archived_brought);
    archived_changed = store::apply(archived, at(batch, "archived"), chat, &archive, ready_chats);
    if (!chats_changed.empty() || !archived_changed.empty())
        ++chat_batches;
    if (had_chats) {
        std::vector<const Chat *> brought;
        brought.reserve(replaced.points.size());
        for (const std::size_t i : replaced.points)
            brought.push_back(&chats[i]);
        auto fresh = news(brought, replaced.unread, connection.user_id);
        notices.insert(notices.end(), fresh.begin(), fresh.end());
    }
    store::apply(queue, at(batch, "queue"), queued, watchers.queue);

    if (const Json &rail = at(batch, "spaces"); rail.is_array()) {
        std::vector<SpaceRow> rows;
        for (const auto &r : rail)
            if (auto row = space_row(r))
                rows.push_back(std::move(*row));
        if (!spaces.empty()) {
            auto fresh = space_news(rows, spaces, connection.user_id);
            notices.insert(notices.end(), fresh.begin(), fresh.end());
        }
        replace(spaces, std::move(rows), watchers.spaces);
    }
    if (const Json &list = at(batch, "folders"); list.is_array()) {
        std::vector<Folder> rows;
        // No more than a reader may make: a server's thousands would each be a tab.
        for (const auto &r : list) {
            if (rows.size() == wemb_proto::rules::folders::kMaxFolders)
                break;
            if (auto row = folder(r))
                rows.push_back(std::move(*row));
        }
        replace(folders, std::move(rows), watchers.folders);
    }
    has_older = at(batch, "cursor").is_string();
    // Absent from a batch that carries the history alone.
    if (const Json &beyond = at(batch, "beyond"); beyond.is_object()) {
        const auto count = [&](const char *list) {
            const Json &n = at(beyond, list);
            return n.is_number_unsigned() ? n.get<std::uint64_t>() : 0;
        };
        chats_beyond = count("chats");
        archived_beyond = count("archived");
    }

    if (const Json &conn = at(batch, "connection"); conn.is_object()) {
        const std::string state = words(at(conn, "state")).toStdString();
        if (state != connection.state)
            spdlog::info("the chat connection: state={} message={} failed={}", dump(at(conn, "state")),
                         dump(at(conn, "message")), dump(at(conn, "failed")));
        const Json &session = at(conn, "session");
        Connection next;
        next.state = state;
        next.user_id = number(at(session, "user_id"));
        next.features = texts(at(session, "features"));
        next.media_hosts = texts(at(session, "media_hosts"));
        connection = std::move(next);
        if (session.is_object()) {
            Privacy seen;
            if (const Json &v = at(session, "presence_visible"); v.is_boolean())
                seen.presence = v.get<bool>();
            if (const Json &v = at(session, "name_hidden"); v.is_boolean())
                seen.name_hidden = v.get<bool>();
            if (auto v = present(at(session, "group_privacy")))
                seen.groups = v->toStdString();
            if (auto v = present(at(session, "message_privacy")); v && connection.has("message_privacy"))
                seen.messages = v->toStdString();
            if (seen != privacy_seen) {
                privacy_seen = seen;
                seen.calls = privacy.calls;
                privacy = std::move(seen);
            }
        }
    }

    std::vector<ListChange> timeline;
    history_replaced = false;
    if (const Json &history = at(batch, "history"); history.is_object()) {
        const auto c = number(at(history, "conversation_id"));
        const Json &ops = at(history, "messages");
        // The core names the chat it opens before its window has read the rows: the rows shown stay
        // until they come, so that no view draws a chat with messages empty in between.
        const Chat *row = c ? find_chat(*c) : nullptr;
        if (c != history_chat && history_chat && row && row->last_id && brings_no_rows(ops)) {
            early_history = c;
            return timeline;
        }
        early_history.reset();
        if (c != history_chat)
            timeline.push_back(show_history(c));
        if (ops.is_array())
            history_replaced = std::any_of(ops.begin(), ops.end(),
                                           [](const Json &op) { return at(op, "reset").is_array(); });
        auto changes = store::apply(messages, ops, message, watchers.messages, ready);
        timeline.insert(timeline.end(), changes.begin(), changes.end());
    }
    return timeline;
}

ListChange Lists::show_history(std::optional<std::int64_t> chat) {
    history_chat = chat;
    const ListChange change = Reset{0};
    if (watchers.messages)
        watchers.messages->before(change);
    messages.clear();
    if (watchers.messages)
        watchers.messages->after(change);
    return change;
}

std::vector<const Queued *> Lists::pending_entries() const {
    std::vector<const Queued *> out;
    if (!history_chat)
        return out;
    for (const auto &q : queue)
        if (q.conversation_id == *history_chat && !q.thread_id)
            out.push_back(&q);
    return out;
}

std::optional<Message> Lists::row(std::size_t n) const {
    if (n < messages.size())
        return messages[n];
    if (!history_chat)
        return std::nullopt;
    const auto entries = pending_entries();
    const auto k = n - messages.size();
    if (k >= entries.size())
        return std::nullopt;
    return pending(connection.user_id.value_or(0), *entries[k]);
}

Message Lists::pending(std::int64_t me, const Queued &entry) {
    Message m;
    m.id = 0;
    m.sender_id = me;
    m.created_at = entry.queued_at;
    m.text = entry.text;
    m.sticker = entry.sticker;
    m.thread_id = entry.thread_id;
    m.key = entry.key;
    m.delivery = entry.failed ? Delivery::Failed : Delivery::Sending;
    return m;
}

QString Lists::preview(std::optional<std::int64_t> me, const Chat &chat) {
    if (chat.last_service)
        return text::describe(*chat.last_service, chat.last_sender_name, chat.last_sender_id, me);
    return chat.last_text;
}

std::vector<std::int64_t> Lists::together(const std::vector<Message> &messages, const Message &message) {
    if (!message.album_id)
        return {message.id};
    std::vector<std::int64_t> out;
    for (const auto &m : messages)
        if (m.album_id == message.album_id)
            out.push_back(m.id);
    return out;
}

QString Lists::copied(const Message &message) {
    if (!message.text.isEmpty())
        return message.text;
    if (message.file_card && message.file_card->kind == FileKind::File && !message.file_card->name.isEmpty())
        return message.file_card->name;
    if (message.photo)
        return text::tr("Фото");
    if (!message.file_card)
        return {};
    switch (message.file_card->kind) {
    case FileKind::Video:
        return text::tr("Видео");
    case FileKind::VideoMessage:
        return text::tr("Видеосообщение");
    case FileKind::Voice:
        return text::tr("Голосовое сообщение");
    case FileKind::File:
        return message.file_card->name;
    }
    return {};
}

std::vector<Notice> Lists::news(const std::vector<const Chat *> &chats,
                                const std::unordered_map<std::int64_t, std::int64_t> &before,
                                std::optional<std::int64_t> me) {
    std::vector<Notice> out;
    for (const Chat *chat : chats) {
        const Chat &c = *chat;
        if (c.is_muted)
            continue;
        auto old = before.find(c.id);
        const bool more = old == before.end() ? c.unread >= 1 : c.unread > old->second;
        if (!more || (me && c.last_sender_id == *me))
            continue;
        QString text = preview(me, c);
        if (c.is_group && c.last_sender_name)
            text = *c.last_sender_name + QStringLiteral(": ") + text;
        out.push_back(Notice{c.name, text, c.id});
    }
    return out;
}

std::int64_t Lists::unread_total() const {
    return unread_sum > INT64_MAX ? INT64_MAX : unread_sum < 0 ? 0 : std::int64_t(unread_sum);
}

const Chat *Lists::find_chat(std::int64_t id) const {
    if (found_at < chats.size() && chats[found_at].id == id)
        return &chats[found_at];
    for (std::size_t i = 0; i < chats.size(); ++i)
        if (chats[i].id == id) {
            found_at = i;
            return &chats[i];
        }
    for (const auto &c : archived)
        if (c.id == id)
            return &c;
    return nullptr;
}

} // namespace wemb::store
