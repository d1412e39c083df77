// Where a chat found in the store's lists stands: in the chat list or the archive, and at what place.
#pragma once

#include "model/rows.hpp"

#include <cstddef>
#include <functional>
#include <vector>

namespace wemb::store {

struct ChatPlace {
    const std::vector<Chat> *list = nullptr;
    std::size_t at = 0;
    bool archived = false;
};

// `chat` points into `chats` or `archived`. Pointers into two arrays are ordered only through
// std::less.
inline ChatPlace place_of(const Chat *chat, const std::vector<Chat> &chats,
                          const std::vector<Chat> &archived) {
    const std::less<const Chat *> before;
    const bool listed =
        !chats.empty() && !before(chat, chats.data()) && before(chat, chats.data() + chats.size());
    const std::vector<Chat> &list = listed ? chats : archived;
    return {&list, std::size_t(chat - list.data()), !listed};
}

} // namespace wemb::store
