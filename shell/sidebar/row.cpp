/*
 * Fills the records the sidebar draws for a chat, for the archive and for a found message. The
 * functions depend on their arguments alone, the current time included, so equal inputs give equal
 * rows and rows can be compared to see what changed. A chat's preview passes through several steps
 * whose order matters: the text is chosen, put into the interface language, given a sender's
 * prefix, and only then searched for a kind emoji. Positions in a found text need care, since
 * matches are counted in UTF-8 bytes while QString counts UTF-16 units.
 */
#include "shell/sidebar/row.hpp"

#include "model/store_text.hpp"
#include "shell/faces.hpp"
#include "shell/threads/plans.hpp"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <limits>

namespace wemb::shell::sidebar {

using store::text::fill;
using store::text::tr;

namespace {

// No time gives an empty string, which the row takes as showing none.
QString time_of(std::optional<std::uint32_t> at, const text::LocalTime &now) {
    if (!at)
        return {};
    return QString::fromStdString(text::row_time(*at, now));
}

// The leading kind emoji of a text and its icon, with the emoji, the spaces and U+FE0F after it gone.
std::optional<std::pair<QString, QString>> leading_kind(const QString &text) {
    static const std::array<std::pair<char32_t, const char *>, 4> kinds{{
        {U'\U0001F9E9', "wemb-apps"},
        {U'\U0001F4CA', "chart-bar"},
        {U'\U0001F4D6', "play"},
        {U'\U0001F4DE', "phone"},
    }};
    // Each of the four is one character outside the basic plane: two UTF-16 units.
    if (text.size() < 2 || !text[0].isHighSurrogate() || !text[1].isLowSurrogate())
        return std::nullopt;
    const char32_t first = QChar::surrogateToUcs4(text[0], text[1]);
    for (const auto &[emoji, icon] : kinds) {
        if (emoji != first)
            continue;
        // Starts past the surrogate pair. U+1F4CA, U+FE0F, a space and "Итоги" give "chart-bar"
        // and "Итоги".
        qsizetype i = 2;
        while (i < text.size() && (text[i] == u' ' || text[i] == QChar(0xFE0F)))
            ++i;
        return std::pair{QString::fromLatin1(icon), text.mid(i)};
    }
    return std::nullopt;
}

// The first word of a sender's name; empty when it has none.
QString first_word(const QString &name) {
    // Skipping empty parts keeps a leading space from giving an empty first word; a name of spaces
    // alone gives no words at all.
    const auto words = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.front();
}

} // namespace

QString badge_text(std::int64_t count) {
    return QString::number(count);
}

// Tries the text after the first ": " before the start, since a group's preview has the sender in
// front. A colon that belongs to the message does no harm: in "📊 Итоги: май" the part "май" has no
// emoji, so the start is tried and the whole "Итоги: май" is kept.
std::pair<QString, QString> kind_icon(const QString &preview) {
    const qsizetype split = preview.indexOf(QStringLiteral(": "));
    if (split >= 0) {
        if (auto kind = leading_kind(preview.mid(split + 2)))
            return {kind->first, preview.left(split) + QStringLiteral(": ") + kind->second};
    }
    if (auto kind = leading_kind(preview))
        return *kind;
    return {QString(), preview};
}

QString server_preview(const QString &preview) {
    static const char *const kinds[] = {"Фото",           "Видео",  "Файл",  "Голосовое сообщение",
                                        "Видеосообщение", "Альбом", "Стикер"};
    const QString sticker = QStringLiteral(" Стикер");
    // Keeps what stands before the word together with its space, hence the + 1: "🎉 Стикер" is 9
    // units, the suffix 7, and the first 3 stay. The bare word is left to the list below.
    if (preview.endsWith(sticker) && preview.size() > sticker.size())
        return preview.left(preview.size() - sticker.size() + 1) + tr("Стикер");
    for (const char *kind : kinds)
        if (preview == QString::fromUtf8(kind))
            return tr(kind);
    return preview;
}

// The label is put together after the title and the delivery state, which it reads; moving it up
// would lose them.
Row chat_row(const store::Chat &chat, const ChatInputs &in) {
    Row row;
    row.key = QStringLiteral("chat-%1").arg(chat.id);
    row.chat = chat.id;

    QString preview;
    // Typing wins over a draft, and a draft over the last message. What the composer holds
    // replaces the stored draft even when empty, so clearing the field brings back the last
    // message at once. Trimming only decides whether there is a draft; the text is shown
    // untrimmed.
    if (in.typing) {
        preview = *in.typing;
        row.typing = true;
    } else if (const QString draft = in.composing.value_or(chat.draft); !draft.trimmed().isEmpty()) {
        preview = draft;
        row.draft = true;
    } else {
        // Must come before the sender's prefix: the server's words are compared as a whole text,
        // and "Вы: Фото" would match none of them.
        preview = server_preview(in.preview);
        if (chat.is_group && !chat.last_service && !preview.isEmpty()) {
            QString prefix;
            if (in.me && chat.last_sender_id == *in.me)
                prefix = tr("Вы");
            else if (chat.last_sender_name)
                prefix = first_word(*chat.last_sender_name);
            // A sender whose name is blank gives an empty prefix, and the message then stands
            // without a stray ": ".
            if (!prefix.isEmpty())
                preview = prefix + QStringLiteral(": ") + preview;
        }
    }
    // Runs on whichever text was chosen, drafts included, and after the prefix, which it knows how
    // to step over.
    auto [icon, shown] = kind_icon(preview);
    row.kind_icon = icon;
    row.preview = shown;

    if (chat.is_saved) {
        row.title = tr("Заметки");
        row.face = Row::Notes;
    } else {
        row.title = chat.name;
        row.face = Row::Avatar;
        row.face_name = chat.name;
        row.photo = faces::chat_key(chat).value_or(QString());
    }
    row.color_id = chat.is_group ? chat.id : chat.peer_or_id;
    row.online = chat.peer_online;

    // Ticks belong to the user's own last message only. The test of `last_id` here is also what
    // allows it to be dereferenced below.
    const bool ticks =
        chat.last_id && !chat.is_saved && !chat.last_service && in.me && *in.me == chat.last_sender_id;
    // The peer's read mark covers messages up to and including its id: with 40 read, message 40 is
    // Read and 41 is Sent.
    if (ticks)
        row.delivery = *chat.last_id <= chat.peer_read_id ? Row::Read : Row::Sent;

    row.label = row.title;
    // A real count takes the place of the unread mark, here and in the trailing slot below.
    if (chat.unread > 0)
        row.label += fill(wemb::i18n::tr(", непрочитанных: {a0}"), {{"a0", chat.unread}});
    else if (chat.marked_unread)
        row.label += tr(", отмечен непрочитанным");
    if (chat.is_pinned)
        row.label += tr(", закреплён");
    if (chat.is_muted)
        row.label += tr(", без звука");
    if (row.delivery == Row::Sent)
        row.label += tr(", отправлено");
    else if (row.delivery == Row::Read)
        row.label += tr(", прочитано");
    if (in.failed_send)
        row.label += tr(", есть неотправленное сообщение");

    // There is one slot, so the first that applies wins: a pinned chat with 3 unread shows the
    // badge and no pin. The label above has no such limit and names both.
    if (in.failed_send) {
        row.trailing = Row::Alert;
    } else if (chat.unread > 0) {
        row.trailing = Row::Badge;
        row.badge = badge_text(chat.unread);
        row.badge_muted = chat.is_muted;
    } else if (chat.marked_unread) {
        row.trailing = Row::Dot;
        row.badge_muted = chat.is_muted;
    } else if (chat.is_pinned) {
        row.trailing = Row::Pin;
    }

    row.time = time_of(chat.last_at, in.now);
    row.is_group = chat.is_group && !chat.is_saved;
    row.muted = chat.is_muted;
    // Being open emphasises a row even with nothing unread.
    const bool open = in.open_chat && *in.open_chat == chat.id;
    row.emphasised = chat.unread > 0 || chat.marked_unread || open;
    row.selected = open;
    return row;
}

Row archive_row(const std::vector<store::Chat> &archived, const text::LocalTime &now) {
    Row row;
    row.key = QStringLiteral("archive");
    row.face = Row::Archive;
    row.title = tr("Архив");
    QStringList names;
    for (std::size_t i = 0; i < archived.size() && i < 3; ++i)
        names.push_back(archived[i].name);
    row.preview = names.join(QStringLiteral(", "));
    // The newest time is searched for over the whole archive rather than taken from the first
    // chat; chats without a time are passed over.
    std::optional<std::uint32_t> latest;
    std::int64_t waiting = 0;
    for (const auto &chat : archived) {
        if (chat.last_at && (!latest || *chat.last_at > *latest))
            latest = chat.last_at;
        // Summed as the rows inside show them; a server's count never wraps the sum.
        if (chat.unread > 0 && !chat.is_muted)
            waiting = chat.unread > std::numeric_limits<std::int64_t>::max() - waiting
                          ? std::numeric_limits<std::int64_t>::max()
                          : waiting + chat.unread;
    }
    row.time = time_of(latest, now);
    if (waiting > 0) {
        row.trailing = Row::Badge;
        row.badge = badge_text(waiting);
        // Muted chats are not in the sum, yet the badge is drawn muted so that the archive does
        // not call for attention like a chat.
        row.badge_muted = true;
    }
    const auto count = static_cast<std::int64_t>(archived.size());
    row.label = fill(wemb::i18n::tr("Архив, {a0}"), {{"a0", text::chats(count)}});
    if (waiting > 0)
        row.label += fill(wemb::i18n::tr(", непрочитанных: {waiting}"), {{"waiting", waiting}});
    return row;
}

QString found_excerpt(const QString &text, const QString &query, int lead) {
    const auto found = threads::matches(text, query);
    if (found.empty())
        return text;
    // The match's first character, counted in characters of the UTF-8 bytes before it.
    const int at = int(QString::fromUtf8(text.toUtf8().left(found.front().first)).size());
    // A match this near the start is visible anyway, so the text is not cut.
    if (at <= lead)
        return text;
    // Goes back half of `lead`, then on to the start of that word. For a match at 40 with a lead
    // of 16 it starts from 32; if the word there began at 29, the excerpt does too. With no space
    // before it the walk reaches 0 and the whole text is returned, without "…".
    int from = at - lead / 2;
    while (from > 0 && !text[from - 1].isSpace())
        --from;
    return from > 0 ? QChar(0x2026) + text.mid(from) : text;
}

Row found_row(const store::Hit &hit, const store::Chat &chat, const text::LocalTime &now,
              const QString &query) {
    Row row;
    // Keyed by the message, since one chat can have several hits.
    row.key = QStringLiteral("found-%1").arg(hit.message);
    row.chat = chat.id;
    row.message = hit.message;
    row.face = Row::Avatar;
    row.face_name = chat.name;
    row.color_id = chat.is_group ? chat.id : chat.peer_or_id;
    row.photo = faces::chat_key(chat).value_or(QString());
    row.title = chat.is_saved ? tr("Заметки") : chat.name;
    const QString words = hit.text.isEmpty() ? tr("Вложение") : hit.text;
    const QString shown = hit.text.isEmpty() ? words : found_excerpt(words, query);
    row.preview = hit.mine ? fill(wemb::i18n::tr("Вы: {words}"), {{"words", shown.toStdString()}}) : shown;
    if (!hit.text.isEmpty()) {
        // The shown words end the preview, after any "Вы: " before them.
        const int before = int(row.preview.toUtf8().size() - shown.toUtf8().size());
        // Matched again on the excerpt, as ranges from the full text would be off by what was cut.
        // "Вы: " takes 6 bytes, so a match at bytes 13 to 19 of the shown words becomes the mark
        // (19, 6).
        for (const auto &[from, to] : threads::matches(shown, query))
            row.marks.push_back({before + from, to - from});
    }
    // The hit's time is signed; without the clamp -1 would turn into 4294967295, a date far ahead.
    row.time = QString::fromStdString(text::row_time(static_cast<std::uint32_t>(std::max(hit.time, 0)), now));
    row.label = row.title + QStringLiteral(", ") + row.time + QStringLiteral(": ") + words;
    return row;
}

} // namespace wemb::shell::sidebar
