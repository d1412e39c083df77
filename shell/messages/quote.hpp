// Taking a quote from the words the user selected in a message, and the chats a chat picker offers.
#pragma once

#include "model/lists.hpp"
#include "model/rows_helpers.hpp"

#include <QString>

#include <expected>
#include <vector>

namespace wemb::shell::messages {

// The longest quote the server takes, in UTF-16 units.
inline constexpr qsizetype kQuoteLimit = 1024;

// The quote of the selection [start, end) (UTF-16 positions) of `text`, without blanks at its ends;
// the error text when nothing is left or the quote is too long.
std::expected<store::Quote, QString> take_quote(const QString &text, int start, int end);

// The most chats a picker lists.
inline constexpr std::size_t kPickerRows = 50;

// A chat's name as the picker shows it: "Заметки" for the saved messages.
QString shown_name(const store::Chat &chat);

// The chats whose shown name holds the query (trimmed, any letter case), the chat list first, then the
// archive; at most kPickerRows.
std::vector<const store::Chat *> picker_chats(const store::Lists &lists, const QString &query);

} // namespace wemb::shell::messages
