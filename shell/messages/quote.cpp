/*
 * Cuts a trimmed quote out of a message's text together with its offset in the full text, and
 * filters chats for a picker by the name shown_name gives them. A selection that cannot be quoted
 * comes back as translated error text. The picker's result points into the given lists, so it
 * holds only while they stay unchanged.
 */
#include "shell/messages/quote.hpp"

#include "model/store_text.hpp"

#include <algorithm>
#include <limits>

namespace wemb::shell::messages {

std::expected<store::Quote, QString> take_quote(const QString &text, int start, int end) {
    const int size = int(text.size());
    start = std::clamp(start, 0, size);
    end = std::clamp(end, 0, size);
    // A selection end between the two halves of a character selects nothing.
    auto inside = [&](int at) { return at > 0 && at < size && text[at].isLowSurrogate(); };
    const bool empty = start > end || inside(start) || inside(end);
    const QString picked = empty ? QString() : text.mid(start, end - start);
    // Counts the blanks that trimming drops in front, so the offset lands on the first kept unit:
    // selecting 2 to 6 in "ab  cd" gives lead 2 and offset 4.
    qsizetype lead = 0;
    while (lead < picked.size() && picked[lead].isSpace())
        ++lead;
    const QString trimmed = picked.trimmed();
    if (trimmed.isEmpty())
        return std::unexpected(store::text::tr("Выделите слова, которые хотите процитировать."));
    if (trimmed.size() > kQuoteLimit)
        return std::unexpected(store::text::tr("В цитате — до 1024 символов."));
    const qsizetype offset = std::min<qsizetype>(start + lead, std::numeric_limits<std::int32_t>::max());
    return store::Quote{trimmed, std::int32_t(offset)};
}

QString shown_name(const store::Chat &chat) {
    return chat.is_saved ? store::text::tr("Заметки") : chat.name;
}

std::vector<const store::Chat *> picker_chats(const store::Lists &lists, const QString &query) {
    const QString wanted = query.trimmed().toLower();
    std::vector<const store::Chat *> out;
    for (const auto *list : {&lists.chats, &lists.archived})
        for (const auto &chat : *list) {
            // Tested before each chat, so a full result also ends the walk through the archive.
            if (out.size() == kPickerRows)
                return out;
            if (wanted.isEmpty() || shown_name(chat).toLower().contains(wanted))
                out.push_back(&chat);
        }
    return out;
}

} // namespace wemb::shell::messages
