#pragma once

// The message family's shared rules and the files its operations are split over.

#include "demo/operations/families.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace wemb_demo::operations::messages {

// Drops the message from its chat's pinned list, keeping the other pins in order.
void remove_pin(State &state, Id chat, Id message);
// Whether the account may remove other people's messages in the chat (groups only).
bool can_moderate(const State &state, Id chat);
// The push announcing one deleted message; in a group it is also written to the change log.
v1::Changed deletion_changed(State &state, Id message, Id chat);
// Whether the trimmed, lower-cased query occurs in the message's text, forwarded text or file name.
bool matches(const v1::Message &message, std::string_view query);
// The chat's name for reply previews: the conversation's name, else "#" and the section's name.
std::optional<std::string> chat_name(const State &state, Id chat);

// A chat the world knows: a conversation, else a section of a community.
bool known_chat(const State &state, Id chat);
// A cursor: a decimal signed 64-bit integer with an optional sign; anything else is absent.
std::optional<Id> parse_cursor(std::string_view text);

// Sending one message.
Outcome send(State &state, v1::SendRequest request);
// edit, delete, delete_messages, react, pin_message, voice_listened, app_card.
Outcome handle_changes(State &state, v1::ClientFrame &operation);
// send_album, forward_messages, auto_delete.
Outcome handle_albums(State &state, v1::ClientFrame &operation);
// schedule_message, scheduled_messages, scheduled_edit, scheduled_delete, scheduled_send_now.
Outcome handle_scheduled(State &state, v1::ClientFrame &operation);

} // namespace wemb_demo::operations::messages
