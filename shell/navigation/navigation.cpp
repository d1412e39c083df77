// Moving between home, chats, community channels and communities. Every move first leaves what was
// shown: the composer's per-chat state goes, the draft is flushed and the typing report ends.
#include "shell/navigation/navigation.hpp"

#include "shell/ids.hpp"
#include "shell/shell.hpp"

#include <algorithm>

namespace wemb::shell {

namespace navigation {

// A step of 0 counts as a step back: from outside the list it gives the last chat, and from a
// listed chat it lands on that same chat, so the result is none.
std::optional<std::int64_t> step_target(const std::vector<std::int64_t> &ids,
                                        std::optional<std::int64_t> open, std::int64_t step) {
    if (ids.empty())
        return std::nullopt;
    const auto last = static_cast<std::int64_t>(ids.size()) - 1;
    // This start holds when nothing is open or the open id is not in the list; the search below
    // replaces it only when the id is found.
    std::int64_t target = step > 0 ? 0 : last;
    const auto at = open ? std::find(ids.begin(), ids.end(), *open) : ids.end();
    if (at != ids.end()) {
        const auto i = static_cast<std::int64_t>(at - ids.begin());
        // Clamped steps: a step past either end stays on the end chat.
        const auto room = step > 0 ? last - i : i;
        // The step is cut to the room left before it is applied, so a huge step cannot run past
        // the ends. With ids {1, 2, 3}, chat 1 open and step 5: i is 0, room is 2, target is 0 +
        // min(5, 2) = 2, which is chat 3.
        target = step > 0 ? i + std::min(step, room) : i - std::min(-step, room);
    }
    const std::int64_t id = ids[static_cast<std::size_t>(target)];
    if (open && *open == id)
        return std::nullopt;
    return id;
}

// Only the sign of `step` matters here, not its size; 0 walks back like -1.
std::optional<std::int64_t> unread_target(const std::vector<std::pair<std::int64_t, bool>> &chats,
                                          std::optional<std::int64_t> open, std::int64_t step) {
    const auto n = static_cast<std::int64_t>(chats.size());
    auto at = open ? std::find_if(chats.begin(), chats.end(), [&](const auto &c) { return c.first == *open; })
                   : chats.end();
    // For an empty list n is 0, so the walk starts at 0 or -1, the loop does not run and the
    // result is none.
    std::int64_t from = step < 1 ? n - 1 : 0;
    // The walk starts beside the open chat, so that chat is not its own answer even when it is
    // unread. With the fifth of five chats open and step 0, it starts at index 4 - 1 = 3.
    if (at != chats.end())
        from = (at - chats.begin()) + (step < 1 ? -1 : 1);
    for (std::int64_t i = from; i >= 0 && i < n; i += step < 1 ? -1 : 1)
        if (chats[static_cast<std::size_t>(i)].second)
            return chats[static_cast<std::size_t>(i)].first;
    return std::nullopt;
}

// The limit is strict: at 5.9 seconds the stop is still told, at exactly 6 it is not.
bool stop_reported(store::Instant at, store::Instant now) {
    return at > now || now - at < std::chrono::seconds(6);
}

} // namespace navigation

void Shell::stop_watching() {
    if (store_->watched_section)
        store_->send_watch(store_->watched_section, false);
}

// The mark is dropped whatever its age; only telling the chat depends on how fresh it is.
void Shell::stop_typing() {
    auto &mark = store_->live.mine;
    if (!mark)
        return;
    // `mark` refers to the store's own optional, so both values are copied out before the reset
    // empties it.
    const auto at = mark->at;
    const std::int64_t chat = mark->chat;
    mark.reset();
    if (navigation::stop_reported(at, context_.clock->now()))
        store_->say_typing(chat, false);
}

void Shell::leave_chat() {
    peer_shown = false;
    // A voice recording goes on in another chat: it is sent to the chat it was started in.
    close_search();
    close_columns();
    if (auto *composing = composer_state())
        composing->leave_chat();
    selection.reset();
    // The conversation is cleared in the same step that reads it, so leaving twice flushes the
    // draft and ends the typing report once. From a place with no conversation, both are skipped.
    if (auto left = std::exchange(conversation_, std::nullopt)) {
        if (auto real = store_->core ? store_->core->real() : std::nullopt)
            real->flush_draft(*left);
        stop_typing();
    }
    composer_.set_text(QString());
}

void Shell::open_chat(qint64 chat) {
    if (open_.is_chat(chat))
        return;
    as_one_change([&] {
        leave_chat();
        open_ = Place::chat(chat);
        stop_watching();
        // The row is null for an id the store has no chat for. The chat then opens with an empty
        // composer and without the group's preview or members.
        const store::Chat *row = store_->lists.find_chat(chat);
        const bool group = row && row->is_group;
        if (group)
            store_->load_preview(chat);
        // The draft goes in after leave_chat(), which empties the input, and the cursor is put at
        // its start.
        composer_.set_text(row ? row->draft : QString(), 0);
        conversation_ = chat;
        store_->open(chat);
        if (group && members_shown) {
            member_search_.reset();
            member_input_.set_text(QString());
            store_->start_members(chat, true);
        }
    });
    // The chat's composer is there once the views have followed the change.
    composer_.focus();
}

void Shell::step_chat(qint64 step) {
    std::vector<std::int64_t> ids;
    ids.reserve(store_->lists.chats.size());
    for (const auto &c : store_->lists.chats)
        ids.push_back(c.id);
    // Home and communities count as no open chat, so from there the walk begins at an end of the
    // list.
    const auto open = open_.kind == Place::Kind::Chat ? std::optional(open_.id) : std::nullopt;
    if (auto target = navigation::step_target(ids, open, step))
        open_chat(*target);
}

void Shell::step_unread(qint64 step) {
    std::vector<std::pair<std::int64_t, bool>> chats;
    chats.reserve(store_->lists.chats.size());
    for (const auto &c : store_->lists.chats)
        chats.emplace_back(c.id, c.unread >= 1 || c.marked_unread);
    const auto open = open_.kind == Place::Kind::Chat ? std::optional(open_.id) : std::nullopt;
    if (auto target = navigation::unread_target(chats, open, step))
        open_chat(*target);
}

// `open_` stays as it is: a channel is shown inside the place that is already open.
void Shell::open_section(qint64 channel) {
    if (section_ == channel)
        return;
    as_one_change([&] {
        leave_chat();
        stage_shown = false;
        section_ = channel;
        conversation_ = channel;
        // The old channel's watch ends before the new one begins, which keeps a single channel
        // watched.
        if (store_->watched_section != channel) {
            stop_watching();
            store_->send_watch(channel, true);
        }
        store_->open(channel);
    });
    composer_.focus();
}

// A channel other than the current one is ignored, so a late call cannot close what was opened
// since.
void Shell::close_section(std::int64_t channel) {
    if (section_ != channel)
        return;
    gone_section_ = channel;
    leave_chat();
    section_.reset();
    stop_watching();
    store_->open(std::nullopt);
    notify();
}

void Shell::open_community(const QString &id) {
    if (const auto read = view_id(id))
        open_community(*read);
}

void Shell::open_community(std::int64_t id) {
    if (open_.is_community(id))
        return;
    leave_chat();
    open_ = Place::community(id);
    // The section belongs to the community just left, so the new one starts with no channel, no
    // watch and no open conversation.
    section_.reset();
    stop_watching();
    store_->open(std::nullopt);
    store_->load_community(id);
    if (members_shown)
        store_->start_members(id, false);
    member_search_.reset();
    member_input_.set_text(QString());
    notify();
}

void Shell::go_home() {
    leave_chat();
    open_ = Place::home();
    stop_watching();
    store_->open(std::nullopt);
    notify();
}

} // namespace wemb::shell
