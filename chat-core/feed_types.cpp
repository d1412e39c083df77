#include "chat-core/feed_types.hpp"

#include <algorithm>

namespace wemb_core::chat {

wemb_store::Result<std::uint64_t> View::shown(wemb_store::Connection &conn, std::int64_t chat_id) const {
    if (from)
        return wemb_store::messages::count(conn, chat_id, from);
    auto all = wemb_store::messages::count(conn, chat_id, std::nullopt);
    if (!all)
        return all;
    return std::min(*all, kWindow);
}

std::optional<wemb_store::messages::Timeline> View::window() const {
    if (!chat)
        return std::nullopt;
    return wemb_store::messages::Timeline{*chat, from, kWindow};
}

} // namespace wemb_core::chat
