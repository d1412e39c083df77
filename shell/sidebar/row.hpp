// One row of the sidebar's lists as the row view draws it: a chat, the archive, a found message. The
// record is filled by pure functions from the store's rows, so that every rule of a row is a table test.
#pragma once

#include "model/rows.hpp"
#include "shell/ids.hpp"
#include "text/phrases.hpp"
#include "ui/palette.hpp"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace wemb::shell::sidebar {

struct Row {
    Q_GADGET
    QML_VALUE_TYPE(sidebarRow)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString chat READ chat_text)
    Q_PROPERTY(QString message READ message_text)
    Q_PROPERTY(Face face MEMBER face)
    Q_PROPERTY(QString faceName MEMBER face_name)
    Q_PROPERTY(int colorFace READ color_face)
    Q_PROPERTY(QString photo MEMBER photo)
    Q_PROPERTY(bool online MEMBER online)
    Q_PROPERTY(Trailing trailing MEMBER trailing)
    Q_PROPERTY(QString badge MEMBER badge)
    Q_PROPERTY(bool badgeMuted MEMBER badge_muted)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString preview MEMBER preview)
    Q_PROPERTY(QList<QPair<int, int>> marks MEMBER marks)
    Q_PROPERTY(QString kindIcon MEMBER kind_icon)
    Q_PROPERTY(bool isGroup MEMBER is_group)
    Q_PROPERTY(bool muted MEMBER muted)
    Q_PROPERTY(bool draft MEMBER draft)
    Q_PROPERTY(bool typing MEMBER typing)
    Q_PROPERTY(bool emphasised MEMBER emphasised)
    Q_PROPERTY(Delivery delivery MEMBER delivery)
    Q_PROPERTY(bool selected MEMBER selected)

public:
    enum Face { Avatar, Notes, Archive };
    Q_ENUM(Face)
    enum Trailing { NoMark, Badge, Alert, Dot, Pin };
    Q_ENUM(Trailing)
    enum Delivery { NoTicks, Sent, Read };
    Q_ENUM(Delivery)

    QString key;
    std::int64_t chat = 0;
    // The found message of a search row.
    std::int64_t message = 0;
    QString chat_text() const { return view_text(chat); }
    QString message_text() const { return view_text(message); }
    Face face = Avatar;
    QString face_name;
    std::int64_t color_id = 0;
    // The face colour by its index: the id would round above 2^53 in a view.
    int color_face() const { return theme::person_index(color_id); }
    // The picture key of the face; empty when it has none.
    QString photo;
    bool online = false;
    Trailing trailing = NoMark;
    QString badge;
    bool badge_muted = false;
    // Empty when the row shows no time.
    QString time;
    QString label;
    QString title;
    // The preview as drawn: a leading kind emoji turned into `kind_icon`.
    QString preview;
    // A found message's matched words in `preview`, as (start, length) byte ranges.
    QList<QPair<int, int>> marks;
    QString kind_icon;
    bool is_group = false;
    bool muted = false;
    bool draft = false;
    bool typing = false;
    bool emphasised = false;
    Delivery delivery = NoTicks;
    bool selected = false;

    bool operator==(const Row &) const = default;
};
// The row's enums for QML, which compares them by name.
namespace row_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::sidebar::Row)
QML_NAMED_ELEMENT(SidebarRow)
} // namespace row_qml

// The counter pill's text: the count in decimal, in full.
QString badge_text(std::int64_t count);

// A preview's leading kind emoji (after a "Sender: " prefix or at the start) as an icon name, and the
// text without it; no icon and the text unchanged otherwise.
std::pair<QString, QString> kind_icon(const QString &preview);

// What a chat row reads besides the chat.
struct ChatInputs {
    std::optional<std::int64_t> me;
    std::optional<QString> typing;
    // `Lists::preview` of the chat.
    QString preview;
    bool failed_send = false;
    std::optional<std::int64_t> open_chat;
    // What the composer holds now for this chat (the open one, not being edited): the draft shown, ahead
    // of the stored one.
    std::optional<QString> composing;
    text::LocalTime now;
};
Row chat_row(const store::Chat &chat, const ChatInputs &in);
// A preview the server wrote in Russian for a message without words ("Фото", "🎉 Стикер", ...), in the
// interface language; any other text as it stands.
QString server_preview(const QString &preview);

// The archive row of the chat list, from the archived chats.
Row archive_row(const std::vector<store::Chat> &archived, const text::LocalTime &now);
// A found message in its chat, the words the search `query` matched marked in its preview, which starts
// shortly before the first of them when it lies past the row's first words.
Row found_row(const store::Hit &hit, const store::Chat &chat, const text::LocalTime &now,
              const QString &query = {});
// The part of a found text a row shows: from the start of the word a few characters before the first
// match when that match starts past `lead` characters (then after "…"), else the whole text.
QString found_excerpt(const QString &text, const QString &query, int lead = 16);

} // namespace wemb::shell::sidebar
