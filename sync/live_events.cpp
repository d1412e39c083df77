// Server pushes between full passes: the session's ready, and the changed frames.

#include "proto/envelope.hpp"
#include "store/chats.hpp"
#include "store/messages.hpp"
#include "sync/engine.hpp"
#include "sync/engine_internal.hpp"
#include "sync/read_marks.hpp"
#include "sync/sync_state.hpp"

#include <algorithm>
#include <limits>
#include <memory>

namespace wemb_sync::engine {

using wemb_store::Connection;
namespace v1 = wemb_proto::v1;

namespace {

// The largest value a server's counter can take; adding one to it has no meaning.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// The row's newest-message members brought up to the message (a message not newer leaves them).
void bring_up_to(v1::Conversation &row, const v1::Message &message) {
    if (row.has_last_id() && row.last_id() >= message.id())
        return;
    row.set_last_id(message.id());
    row.set_last_at(row.has_last_at() ? std::max(row.last_at(), message.created_at()) : message.created_at());
    row.set_last_sender_id(message.sender_id());
    if (!message.text().empty())
        row.set_last_text(message.text());
}

} // namespace

wemb_store::Result<bool> bump(Connection &conn, const v1::Message &message) {
    if (message.has_thread_id())
        return true;
    auto row = WEMB_TRY(wemb_store::chats::get(conn, message.conversation_id()));
    if (!row)
        return false;
    bring_up_to(*row, message);
    WEMB_CHECK(wemb_store::chats::upsert(conn, *row));
    return true;
}

namespace {

// The write of one new message: the message, the chat's "top" when it is the focused chat, and the chat
// row; true when the row was there to bring up to date.
wemb_store::Result<bool> store_received(Connection &conn, const v1::Message &message, bool focused) {
    const v1::Message list[] = {message};
    WEMB_CHECK(wemb_store::messages::save(conn, list));
    if (focused && !message.has_thread_id()) {
        auto top = WEMB_TRY(state::number(conn, state::kTop, message.conversation_id()));
        if (top && message.id() > *top)
            WEMB_CHECK(state::set_number(conn, state::kTop, message.conversation_id(), message.id()));
    }
    return bump(conn, message);
}

// The writes of new messages one after the other, ending as they do: the focused chat's "top" and each
// chat row are read once, taken through the messages in order and written once. Per message, whether
// its chat row was there (true for a thread's message, which leaves the row alone).
wemb_store::Result<std::vector<char>> store_together(Connection &conn,
                                                     const std::vector<v1::Message> &messages,
                                                     std::optional<std::int64_t> focus) {
    WEMB_CHECK(wemb_store::messages::save(conn, messages));
    if (focus) {
        if (auto top = WEMB_TRY(state::number(conn, state::kTop, *focus))) {
            std::int64_t highest = *top;
            for (const auto &message : messages)
                if (message.conversation_id() == *focus && !message.has_thread_id())
                    highest = std::max(highest, message.id());
            if (highest != *top)
                WEMB_CHECK(state::set_number(conn, state::kTop, *focus, highest));
        }
    }
    std::vector<char> bumped(messages.size(), 1);
    std::vector<std::pair<std::int64_t, std::optional<v1::Conversation>>> rows; // in the order first met
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto &message = messages[i];
        if (message.has_thread_id())
            continue;
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const auto &entry) { return entry.first == message.conversation_id(); });
        if (it == rows.end()) {
            auto row = WEMB_TRY(wemb_store::chats::get(conn, message.conversation_id()));
            rows.emplace_back(message.conversation_id(), std::move(row));
            it = rows.end() - 1;
        }
        if (!it->second)
            bumped[i] = 0;
        else
            bring_up_to(*it->second, message);
    }
    for (const auto &[chat, row] : rows)
        if (row)
            WEMB_CHECK(wemb_store::chats::upsert(conn, *row));
    return bumped;
}

} // namespace

bool Engine::known_group(std::optional<std::int64_t> chat) const {
    return chat && !groups.empty() && groups.contains(*chat);
}

asio::awaitable<void> Engine::event(wemb_net::client::Event ev) {
    if (auto *r = std::get_if<wemb_net::client::event::Ready>(&ev)) {
        co_await on_ready(r->session);
    } else if (auto *c = std::get_if<wemb_net::client::event::Changed>(&ev)) {
        if (ready)
            co_await on_changed(*c->record);
    }
}

asio::awaitable<void> Engine::on_ready(const wemb_net::client::Session &session) {
    ready = true;
    me = session.user_id;
    events = session.supports("events");
    cloud_drafts = session.supports("cloud_drafts");
    marked.clear();
    last_seq.reset();
    co_await schedule_dirty_drafts();

    if (focus && events && known_group(focus)) {
        auto step1 = [chat = *focus](Connection &conn) { return state::number(conn, state::kPts, chat); };
        auto pts = co_await store.read(*pool, std::move(step1));
        if (pts && *pts) {
            begin();
            auto listed = co_await list(std::nullopt);
            finish(listed ? std::expected<bool, SyncError>(false) : std::unexpected(listed.error()));
            co_return;
        }
    }
    pass_due = true;
}

asio::awaitable<void> Engine::on_changed(const v1::Changed &frame) {
    bool in_order = true;
    if (frame.seq() > 0) {
        if (last_seq && *last_seq == kLargest) {
            // No frame can follow the top of the range: the server's count is broken. Counted anew from
            // this frame, which is not applied; a full pass stands in for whatever it carried.
            last_seq = frame.seq();
            pass_due = true;
            finish(std::unexpected(SyncError::bad_answer()));
            co_return;
        }
        const auto step = wemb_proto::envelope::seq_step(last_seq, frame.seq());
        in_order = !step.gap;
        last_seq = step.last;
    }
    const auto path = wemb_proto::envelope::changed_path(frame);
    if (path == wemb_proto::envelope::ChangedPath::ReloadList) {
        list_soon();
        co_return;
    }
    std::optional<std::int64_t> chat;
    if (frame.has_conversation_id())
        chat = frame.conversation_id();
    else if (frame.has_message())
        chat = frame.message().conversation_id();

    Done outcome;
    if (path == wemb_proto::envelope::ChangedPath::ApplyMessage) {
        outcome = co_await received(frame, in_order);
    } else if (path == wemb_proto::envelope::ChangedPath::ApplyRead && frame.has_conversation_id()) {
        const auto id = frame.conversation_id();
        const bool recount = focus == id;
        auto job1 = [id, reader = frame.reader_id(), read = frame.read_id(), me = me,
                     recount](Connection &conn) {
            return reading::apply_read(conn, id, reader, read, me, recount);
        };
        auto applied = co_await store.write(*pool, std::move(job1));
        if (!applied) {
            outcome = std::unexpected(SyncError::from(applied.error()));
        } else if (frame.reader_id() == me) {
            auto &entry = marked[id];
            entry = std::max(entry, frame.read_id());
            list_soon();
        }
    } else {
        outcome = co_await other_change(frame, chat);
    }
    if (!outcome)
        finish(std::unexpected(outcome.error()));
}

asio::awaitable<Done> Engine::received(const v1::Changed &frame, bool in_order) {
    const v1::Message &message = frame.message();
    if (held_ && joins_burst(frame)) {
        held_->push_back(Held{message, in_order});
        co_return Done();
    }
    const auto chat = message.conversation_id();
    const bool focused = focus == chat;
    auto job2 = [message, focused](Connection &conn) { return store_received(conn, message, focused); };
    auto bumped = co_await store.write(*pool, std::move(job2));
    if (!bumped)
        co_return std::unexpected(SyncError::from(bumped.error()));

    std::optional<std::int64_t> frame_chat =
        frame.has_conversation_id() ? std::optional<std::int64_t>(frame.conversation_id()) : chat;
    if (known_group(frame_chat) && frame.has_pts()) {
        const auto id = *frame_chat;
        auto job3 = [id](Connection &conn) { return state::number(conn, state::kPts, id); };
        auto stored = co_await store.read(*pool, std::move(job3));
        if (!stored)
            co_return std::unexpected(SyncError::from(stored.error()));
        if (*stored && **stored == kLargest) {
            // A log number at the top of the range has no next one: nothing is written over it, and a
            // full pass takes the server's number afresh.
            pass_due = true;
            co_return std::unexpected(SyncError::bad_answer());
        }
        const bool gap = *stored && frame.pts() > **stored + 1;
        if (gap) {
            if (focus == id && events)
                co_return co_await catch_up(id);
        } else {
            auto value = *stored ? std::max(**stored, frame.pts()) : frame.pts();
            auto step2 = [id, value](Connection &conn) {
                return state::set_number(conn, state::kPts, id, value);
            };
            auto written = co_await store.write(*pool, std::move(step2));
            if (!written)
                co_return std::unexpected(SyncError::from(written.error()));
        }
    }
    if (in_order && *bumped)
        list_soon();
    else
        pass_due = true;
    co_await mark_read();
    co_return Done();
}

asio::awaitable<Done> Engine::other_change(const v1::Changed &frame, std::optional<std::int64_t> chat) {
    if (known_group(chat) && events && frame.has_pts()) {
        if (focus == chat)
            co_return co_await catch_up(*chat);
        list_soon();
        co_return Done();
    }
    if (chat && frame.has_message_id()) {
        auto step3 = [id = *chat, message = frame.message_id()](Connection &conn) {
            return state::add_stale(conn, id, message);
        };
        auto added = co_await store.write(*pool, std::move(step3));
        if (!added)
            co_return std::unexpected(SyncError::from(added.error()));
    }
    pass_due = true;
    co_return Done();
}

// Bursts of pushes.

bool Engine::joins_burst(const v1::Changed &frame) const {
    if (!frame.has_event() || frame.event() != "message" || !frame.has_message())
        return false;
    const std::int64_t chat =
        frame.has_conversation_id() ? frame.conversation_id() : frame.message().conversation_id();
    return !(known_group(chat) && frame.has_pts());
}

asio::awaitable<void> Engine::burst(std::vector<wemb_net::client::Event> items) {
    held_.emplace();
    for (auto &ev : items) {
        // Whatever else acts finds the messages before it stored, as if each had been on its own; the
        // pushes this engine ignores, and every changed frame while it is not ready, change nothing.
        const auto *changed = std::get_if<wemb_net::client::event::Changed>(&ev);
        if (std::holds_alternative<wemb_net::client::event::Ready>(ev) ||
            (changed && ready && !joins_burst(*changed->record)))
            co_await store_held();
        co_await event(std::move(ev));
    }
    co_await store_held();
    held_.reset();
}

asio::awaitable<void> Engine::store_held() {
    if (!held_ || held_->empty())
        co_return;
    const std::vector<Held> list = std::exchange(*held_, {});
    // The jobs own what they read: one may still run after this task has gone.
    auto messages = std::make_shared<std::vector<v1::Message>>();
    for (const auto &held : list)
        messages->push_back(held.message);
    // All in one transaction, ending as the messages' own writes one after the other would, so that the
    // burst costs one commit and the live queries one refresh.
    std::vector<char> bumped;
    if (list.size() > 1) {
        auto job = [messages, focus = focus](Connection &conn) {
            return store_together(conn, *messages, focus);
        };
        auto stored = co_await store.write(*pool, std::move(job));
        if (stored)
            bumped = std::move(*stored);
    }
    if (bumped.empty()) {
        // One message, or the shared write failed and left nothing: each on its own, failures reported
        // one by one as they would have been.
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto job = [messages, i, focused = focus == list[i].message.conversation_id()](Connection &conn) {
                return store_received(conn, (*messages)[i], focused);
            };
            auto stored = co_await store.write(*pool, std::move(job));
            if (!stored) {
                finish(std::unexpected(SyncError::from(stored.error())));
                continue;
            }
            if (list[i].in_order && *stored)
                list_soon();
            else
                pass_due = true;
            co_await mark_read();
        }
        co_return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].in_order && bumped[i])
            list_soon();
        else
            pass_due = true;
    }
    co_await mark_read();
}

} // namespace wemb_sync::engine
