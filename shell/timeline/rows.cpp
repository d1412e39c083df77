#include "shell/timeline/rows.hpp"

#include "model/store_text.hpp"
#include "shell/timeline/cards/photos.hpp"

#include <deque>

namespace wemb::shell::timeline {

namespace {

using store::Message;

constexpr std::uint32_t kGroupGap = 299;
constexpr std::uint32_t kFresh = 2;

bool same_album(const Message &a, const Message &b) {
    return a.album_id && b.album_id && *a.album_id == *b.album_id;
}

// The rows that one plan reads: a loaded message in place, a pending row made once.
class Rows {
public:
    explicit Rows(const store::Lists &lists) : lists_(lists) {}
    const Message *at(std::size_t n) {
        if (n < lists_.messages.size())
            return &lists_.messages[n];
        for (const auto &[k, m] : made_)
            if (k == n)
                return &m;
        auto m = lists_.row(n);
        return m ? &made_.emplace_back(n, std::move(*m)).second : nullptr;
    }

private:
    const store::Lists &lists_;
    std::deque<std::pair<std::size_t, Message>> made_;
};

// The first row of the album run that holds row `index`.
std::size_t run_first(Rows &rows, std::size_t index, AlbumRuns *runs) {
    std::size_t k = index;
    std::optional<std::size_t> known;
    while (k > 0 && !known) {
        const Message *earlier = rows.at(k - 1);
        if (!earlier || !same_album(*earlier, *rows.at(k)))
            break;
        --k;
        if (runs)
            known = runs->first_of(k);
    }
    const std::size_t first = known.value_or(k);
    if (runs)
        runs->seen(first, index);
    return first;
}

} // namespace

std::optional<std::size_t> AlbumRuns::first_of(std::size_t row) const {
    auto it = runs_.upper_bound(row);
    if (it == runs_.begin())
        return std::nullopt;
    --it;
    return row <= it->second ? std::optional(it->first) : std::nullopt;
}

void AlbumRuns::seen(std::size_t first, std::size_t row) {
    auto &last = runs_.try_emplace(first, first).first->second;
    last = std::max(last, row);
}

bool grouped(const Message &earlier, const Message &later) {
    if (earlier.sender_id != later.sender_id || earlier.service || later.service)
        return false;
    const std::uint32_t gap =
        later.created_at > earlier.created_at ? later.created_at - earlier.created_at : 0;
    return gap <= kGroupGap && text::same_day(earlier.created_at, later.created_at);
}

std::optional<store::Chat> call_target(const store::Lists &lists, std::optional<std::int64_t> open_chat) {
    if (!open_chat)
        return std::nullopt;
    const store::Chat *chat = lists.find_chat(*open_chat);
    if (!chat || chat->is_group || chat->is_saved || chat->blocked || !chat->peer)
        return std::nullopt;
    return *chat;
}

RowPlan plan_row(const Sources &in, std::size_t index) {
    RowPlan plan;
    Rows rows(in.lists);
    const Message *message = rows.at(index);
    if (!message)
        return plan;
    const Message *previous = index > 0 ? rows.at(index - 1) : nullptr;
    // A later photo of an album is drawn by the album's first row. A longer run of one album, which
    // only a hostile peer sends, is drawn a bubble of its first ones at a time: no row of it is left
    // empty after a full bubble, and a thousand photos are not a thousand empty rows in a row.
    if (previous && same_album(*previous, *message) &&
        (index - run_first(rows, index, in.runs)) % kAlbumPhotos != 0)
        return plan;

    bool group = true;
    std::int64_t peer_read = 0;
    if (in.open_chat)
        if (const store::Chat *chat = in.lists.find_chat(*in.open_chat)) {
            group = chat->is_group;
            peer_read = chat->peer_read_id;
        }

    // The album's row stands for all its messages: an unread mark on any of them draws the divider
    // here, and the row below is the first one after the album.
    std::size_t last = index;
    bool unread = in.unread_mark && *in.unread_mark == message->id;
    if (message->album_id)
        for (std::size_t k = index + 1; k < index + kAlbumPhotos; ++k) {
            const Message *m = rows.at(k);
            if (!m || !same_album(*m, *message))
                break;
            last = k;
            unread = unread || (in.unread_mark && *in.unread_mark == m->id);
        }
    const Message *next = rows.at(last + 1);

    plan.id = message->id;
    plan.unread = unread;
    const bool above = previous && grouped(*previous, *message);
    plan.joined_above = above && !unread;
    plan.joined_below = next && grouped(*message, *next);
    plan.top = plan.joined_above ? 2 : 8;
    if (!previous || !text::same_day(previous->created_at, message->created_at))
        plan.day = QString::fromStdString(text::day_title(message->created_at, in.local_now));

    const auto me = in.lists.connection.user_id;
    plan.mine = me && message->sender_id == *me;
    if (!message->service) {
        plan.kind = RowPlan::Bubble;
        plan.read = plan.mine && message->id != 0 && message->id <= peer_read;
        plan.show_sender = group && !plan.mine;
    } else if (message->service->type == "call") {
        plan.kind = RowPlan::Call;
        const service::CallRecord record = message->service->call.value_or(service::CallRecord{});
        plan.line = QString::fromStdString(record.line(plan.mine));
        plan.clock = QString::fromStdString(text::clock(message->created_at));
        plan.video = record.video;
        plan.danger = !plan.mine && (record.reason == "missed" || record.reason == "busy");
        if (call_target(in.lists, in.open_chat))
            plan.call_back = store::text::tr(record.video ? "Перезвонить по видео" : "Перезвонить");
    } else {
        plan.kind = RowPlan::Service;
        plan.line = !message->text.isEmpty() ? message->text
                                             : store::text::describe(*message->service, message->sender_name,
                                                                     message->sender_id, me);
    }

    plan.enter = message->id == 0 ||
                 (in.now >= message->created_at && in.now - message->created_at <= kFresh) ||
                 in.now < message->created_at;
    plan.enter_key = QStringLiteral("enter-%1-%2").arg(message->sender_id).arg(message->created_at);
    return plan;
}

} // namespace wemb::shell::timeline
