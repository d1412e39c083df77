// The open chat's reading state: opening a chat, the unread line, jumps with their highlight, going to
// the end and the settling of the store's own moves; and the timeline's scroll events.
#include "model/store.hpp"

namespace wemb::store {

namespace {
constexpr auto kHighlight = std::chrono::milliseconds(1500);
constexpr auto kDividerWait = std::chrono::seconds(1);
constexpr auto kSettle = std::chrono::milliseconds(300);
// A first visible row of 0 to 7 makes scrolled ask for older messages.
constexpr std::size_t kOlderNear = 8;

std::optional<std::size_t> position_of(const std::vector<Message> &messages, std::int64_t id) {
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i].id == id)
            return i;
    return std::nullopt;
}
} // namespace

// Each wait has its own Task in waits_, so a highlight and a settling can run side by side. A
// finished one is found by its address and removed before fn runs.
void Store::wait(std::chrono::nanoseconds delay, std::function<void()> fn) {
    auto &task = *waits_.emplace(waits_.end(), std::make_unique<Task>());
    Task *raw = task.get();
    raw->after(*clock_, delay, [this, raw, fn = std::move(fn)] {
        std::erase_if(waits_, [raw](const auto &t) { return t.get() == raw; });
        fn();
    });
}

// The core may mark messages read only while a chat is open, its first placement is done and the
// list is not scrolled away. Call this after changing any of the three.
void Store::tell_core_reading() {
    if (core)
        core->can_mark_read(placed && open_chat && !scrolled_away);
}

// Uses history_chat, not open_chat: the loaded messages belong to it, and the two can differ.
void Store::seen_to_end() {
    if (!core || !lists.history_chat || lists.messages.empty())
        return;
    core->seen(*lists.history_chat, lists.messages.back().id);
    read_section(*lists.history_chat, lists.messages.back().id);
}

void Store::open(std::optional<std::int64_t> chat) {
    if (chat != open_chat) {
        const Chat *row = chat ? lists.find_chat(*chat) : nullptr;
        // Remembered here because the row's count may change before place_unread needs it. With 3
        // unread, placed starts false and marking stays off until the placement; with 0 there is
        // nothing to place.
        unread_at_open = row ? row->unread : 0;
        placed = unread_at_open <= 0;
        divider_retry = false;
        divider_forced = false;
        unread_mark.reset();
        mark_pending = false;
        scrolled_away = false;
        jump_to.reset();
    }
    open_chat = chat;
    if (core) {
        // Told before focus, so that the new chat is not focused under the previous chat's
        // permission to mark read.
        tell_core_reading();
        core->focus(chat);
        core->chat_active(chat.has_value());
    }
    follow_pins();
    notify();
}

void Store::place_unread() {
    if (placed || !open_chat || lists.history_chat != open_chat)
        return;
    const Chat *row = lists.find_chat(*open_chat);
    if (!row)
        return;
    if (row->last_id) {
        const bool newest = std::any_of(lists.messages.begin(), lists.messages.end(),
                                        [&](const Message &m) { return m.id >= *row->last_id; });
        // With last_id 90 and nothing loaded beyond 88, the newest message is still awaited. The
        // first such call starts one timer and later calls return; when it fires, divider_forced
        // lets the placement use what is loaded.
        if (!newest) {
            if (lists.messages.empty())
                return;
            if (!divider_forced) {
                if (divider_retry)
                    return;
                divider_retry = true;
                const auto chat = open_chat;
                wait(kDividerWait, [this, chat] {
                    if (open_chat != chat || placed)
                        return;
                    divider_forced = true;
                    place_unread();
                    // Setting a divider also sets scrolled_away, so the end is reported here only
                    // when the placement made none.
                    if (following && !scrolled_away && placed)
                        seen_to_end();
                    notify();
                });
                return;
            }
        }
    } else if (lists.messages.empty()) {
        return;
    }
    placed = true;
    std::vector<std::size_t> others;
    const auto me = lists.connection.user_id;
    for (std::size_t i = 0; i < lists.messages.size(); ++i) {
        const auto &m = lists.messages[i];
        // Own messages and those with id 0 are left out of the unread count; while the user id is
        // unknown, only id 0 is.
        if (m.id != 0 && !(me && m.sender_id == *me))
            others.push_back(i);
    }
    if (unread_at_open >= 1 && !others.empty()) {
        const auto count = static_cast<std::int64_t>(others.size());
        // With 10 such messages and 3 unread, at is 7, the first of the last three. With 2 loaded
        // and 5 unread it is held at 0, the oldest one loaded.
        const auto at = count - unread_at_open < 0 ? 0 : count - unread_at_open;
        const auto row_index = others[static_cast<std::size_t>(at)];
        unread_mark = lists.messages[row_index].id;
        mark_pending = true;
        // A divider on the last row leaves following as it was, so settle_away can soon count the
        // list as at its end. Higher up, following goes off and the chat stays unread.
        if (row_index + 1 < timeline_model_->rows())
            following = false;
        Q_EMIT row_to_top(static_cast<int>(row_index));
        scrolled_away = true;
        settle_away();
    }
    tell_core_reading();
}

void Store::jump(std::int64_t chat, std::int64_t message) {
    if (!core)
        return;
    // The message the user asked for is where the chat stands: its first placement at the unread divider
    // gives way.
    if (open_chat == chat) {
        placed = true;
        mark_pending = false;
    }
    core->reveal(chat, message,
                 here<bridge::ChatResult<bool>>([this, message](bridge::ChatResult<bool> found) {
                     if (found && *found) {
                         // Stays set until the message is among the loaded ones, since try_jump
                         // returns without clearing it. Opening another chat drops it.
                         jump_to = message;
                         try_jump();
                     } else {
                         Q_EMIT failure(text::tr("Этого сообщения больше нет"));
                     }
                 }));
}

void Store::try_jump() {
    if (!jump_to)
        return;
    const auto at = position_of(lists.messages, *jump_to);
    if (!at)
        return;
    following = false;
    Q_EMIT reveal_row(static_cast<int>(*at));
    scrolled_away = true;
    mark_pending = false;
    if (core)
        core->can_mark_read(false);
    settle_away();
    const auto m = *jump_to;
    jump_to.reset();
    highlight = m;
    notify();
    wait(kHighlight, [this, m] {
        // If a jump to 55 follows one to 40 within the highlight time, the timer for 40 finds 55
        // here and leaves it lit.
        if (highlight == m) {
            highlight.reset();
            notify();
        }
    });
}

void Store::go_to_end() {
    following = true;
    Q_EMIT to_end();
    scrolled_away = false;
    mark_pending = false;
    seen_to_end();
    tell_core_reading();
    notify();
}

void Store::settle_away() {
    wait(kSettle, [this] {
        // After a jump following is false, so the list stays away unless a scroll to the end has
        // turned it on again.
        if (!scrolled_away || !following)
            return;
        scrolled_away = false;
        seen_to_end();
        tell_core_reading();
        notify();
    });
}

void Store::show_more_chats() {
    if (core && (lists.chats_beyond > 0 || lists.archived_beyond > 0))
        core->show_more_chats();
}

void Store::scrolled(int first_visible, bool away) {
    following = !away;
    // A list without rows stands near no older message: the rows it is about to get are the newest.
    const bool on_row = first_visible >= 0;
    const auto first = static_cast<std::size_t>(std::max(first_visible, 0));
    // The store changes after the list's own processing of the scroll, in event order.
    guard_->post([this, first, on_row, away] {
        mark_pending = false;
        if (away != scrolled_away) {
            scrolled_away = away;
            if (!away)
                seen_to_end();
            tell_core_reading();
            notify();
        }
        if (on_row && first < kOlderNear && core && lists.history_chat && lists.has_older && !loading_older) {
            loading_older = true;
            core->older(*lists.history_chat, here<bridge::ChatResult<bool>>([this](bridge::ChatResult<bool>) {
                // Cleared whatever the result, so after a failed load a later scroll near the top
                // can ask again.
                loading_older = false;
                notify();
            }));
        }
    });
}

} // namespace wemb::store
