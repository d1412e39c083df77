#pragma once

// The helper's standard output: one JSON object a line, keys in ascending byte order, escaped only where
// JSON requires, LF alone at the end.

#include "runtime/channel.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace wemb_media {

// An event object; nlohmann's default object keeps its keys sorted by byte value.
using Event = nlohmann::json;
using EventSender = wemb_runtime::Sender<Event>;

// The line of an event, with its LF.
std::string event_line(const Event &event);

// Puts an event on the event channel; dropped silently once the writer has gone.
void emit_event(const EventSender &events, Event event);

// {"event":"trace","text":text}, with control characters shown as \u00XX so that a text from outside
// cannot break the client's log lines.
void trace(const EventSender &events, std::string_view text);
std::string printable(std::string_view text);

} // namespace wemb_media
