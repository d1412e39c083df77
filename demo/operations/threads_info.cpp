#include "demo/state.hpp"

#include <algorithm>
#include <limits>

namespace wemb_demo::operations::threads {

std::optional<wemb_proto::v1::ThreadInfo> info(const state::State &state, state::Id root) {
    auto it = state.threads.find(root);
    if (it == state.threads.end())
        return std::nullopt;
    const auto &thread = it->second;
    constexpr std::size_t cap = std::numeric_limits<std::int32_t>::max();
    std::size_t count = 0, unread = 0;
    const wemb_proto::v1::Message *last = nullptr;
    const state::Id read = thread.read_id.value_or(0);
    for (const auto &m : state.messages) {
        if (!m.has_thread_id() || m.thread_id() != root)
            continue;
        ++count;
        if (!last || m.id() > last->id())
            last = &m;
        if (m.sender_id() != state.me && m.id() > read)
            ++unread;
    }
    wemb_proto::v1::ThreadInfo out;
    out.set_conversation_id(thread.conversation_id);
    out.set_root_id(root);
    out.set_title(thread.title);
    out.set_created_by(thread.created_by);
    out.set_message_count(static_cast<std::int32_t>(std::min(count, cap)));
    if (last) {
        out.set_last_message_id(last->id());
        out.set_last_at(last->created_at());
    } else if (const auto *root_message = state.find_message(root)) {
        out.set_last_at(root_message->created_at());
    }
    out.set_archive_after(static_cast<std::int32_t>(std::min<std::uint32_t>(thread.archive_after, cap)));
    out.set_archived(thread.archived);
    out.set_locked(thread.locked);
    out.set_following(thread.followers.contains(state.me));
    out.set_unread_count(static_cast<std::int32_t>(std::min(unread, cap)));
    if (thread.read_id)
        out.set_read_message_id(*thread.read_id);
    return out;
}

} // namespace wemb_demo::operations::threads
