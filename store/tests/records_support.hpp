#pragma once

#include <optional>
#include <string>

#include "proto/records.hpp"

namespace wemb_store::testing {

inline wemb_proto::v1::Conversation conversation(std::int64_t id, std::optional<std::uint32_t> last_at = {},
                                                 bool pinned = false, bool archived = false,
                                                 std::optional<std::string> kind = {},
                                                 std::optional<std::int64_t> pts = {}) {
    wemb_proto::v1::Conversation c;
    c.set_id(id);
    if (last_at)
        c.set_last_at(*last_at);
    c.set_is_pinned(pinned);
    c.set_is_archived(archived);
    if (kind)
        c.set_kind(*kind);
    if (pts)
        c.set_pts(*pts);
    return c;
}

inline wemb_proto::v1::Message message(std::int64_t conversation_id, std::int64_t id, std::string text = "",
                                       std::optional<std::string> client_id = {}, std::int64_t sender = 1) {
    wemb_proto::v1::Message m;
    m.set_conversation_id(conversation_id);
    m.set_id(id);
    m.set_text(std::move(text));
    if (client_id)
        m.set_client_message_id(*client_id);
    m.set_sender_id(sender);
    m.set_created_at(static_cast<std::uint32_t>(1700000000 + id));
    return m;
}

} // namespace wemb_store::testing
