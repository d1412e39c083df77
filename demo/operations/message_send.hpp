#pragma once

// Pieces of sending that the other ways of creating messages (albums, forwards, scheduled messages
// sent now) build their messages from.

#include "demo/media.hpp"
#include "demo/operations/message_family.hpp"

#include <string_view>

namespace wemb_demo::operations::messages {

// A new message of the account in the chat: the next id of the world's counter and the current time.
v1::Message new_message(State &state, Id chat);

// Puts the content of `source` into `message` as a forward. A forward of a forward names the first
// author and keeps the first text; the formatting always belongs to the text taken.
void copy_forwarded(const State &state, v1::Message &message, const v1::Message &source);

// The photo of a stored upload: its lower-cased id and its metadata.
void attach_photo(v1::Message &message, std::string_view upload_id, const MediaObject &upload);

// Stores the message, appends its "message" push to the outcome and gives the stored message as
// readers receive it.
v1::Message publish(State &state, Outcome &outcome, v1::Message message);

} // namespace wemb_demo::operations::messages
