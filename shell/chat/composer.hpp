// The composer's rules: the "@" mention being typed, the text a picked candidate puts in, the typing
// report's pace, the formatting wrap and the message that Up starts editing.
#pragma once

#include "model/rows.hpp"
#include "model/rows_helpers.hpp"
#include "shell/shell.hpp"

#include <QString>

#include <optional>
#include <vector>

namespace wemb::shell::composer {

// The longest query after an at sign, in characters.
inline constexpr int kMentionQuery = 32;
// At most one typing report per this long per chat.
inline constexpr auto kTypingPace = std::chrono::seconds(4);

// The mention the cursor stands in: an "@" at the start or after white space, then word characters up
// to the cursor (at most 32 characters). Positions in UTF-16 units.
std::optional<MentionQuery> detect_mention(const QString &text, int cursor);

// What a picked candidate puts in: "@" and the role's name for a role, "@" and the user name when
// there is one, else the display name alone.
QString mention_text(const store::Member &member);

// Whether a change in `chat` at `now` sends a typing report, given the last report's mark.
bool typing_due(const std::optional<live::Mine> &mark, std::int64_t chat, store::Instant now);

// Whether ending a typing report whose mark was set at `at` tells the chat that typing stopped: only
// while the report is younger than 6 seconds (or dated after now).
bool stop_reported(store::Instant at, store::Instant now);

// The text with [start, end) wrapped in the marker on both sides; none for an empty selection or one
// whose ends split a character.
std::optional<QString> wrapped(const QString &text, int start, int end, const QString &marker);

// The newest message of the timeline that Up edits: the user's own, sent (id not 0), not a service
// message, without a poll and with text.
const store::Message *last_editable(const std::vector<store::Message> &messages, std::int64_t me);

} // namespace wemb::shell::composer
