// The rows of the sidebar's scrolling list: the archive row, the notes on an empty list, the chats, and
// the found messages with their heading and state. A row is made only when a view asks for it, so that a
// hundred thousand chats cost a refresh their ids and not their rows; a new set of rows reaches the view
// as the smallest change (ui/lazy_rows.hpp), never as a reset.
#pragma once

#include "shell/sidebar/row.hpp"
#include "ui/lazy_rows.hpp"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace wemb::shell::sidebar {

struct ListRow {
    Q_GADGET

public:
    // The archive row, the first-chat block, the empty folder's note, a chat, the found messages'
    // heading, a found message, the more button and the search's note or its empty picture, and after
    // the chats the count of those stored past them with its more button.
    enum Kind {
        Archive,
        FirstChat,
        EmptyFolder,
        Chat,
        FoundHeading,
        Found,
        FoundMore,
        FoundNote,
        FoundEmpty,
        ChatsMore
    };
    Q_ENUM(Kind)
    Kind kind = Chat;
    Row row;
    // The text of a note, the more button's label.
    QString text;
    bool busy = false;
    bool operator==(const ListRow &) const = default;
};

// The row kinds for QML, which compares them by name.
namespace list_row_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::sidebar::ListRow)
QML_NAMED_ELEMENT(SidebarEntry)
} // namespace list_row_qml

// A row of the list: a chat by its id (`archived` when it is the archive's), another row by its kind and
// its row key.
struct EntryKey {
    ListRow::Kind kind = ListRow::Chat;
    std::int64_t chat = 0;
    bool archived = false;
    QString key;
    bool operator==(const EntryKey &) const = default;
};

// What a chat's row is made from besides the own id, the day and the language.
struct ChatStamp {
    store::Chat chat;
    std::optional<QString> typing;
    bool failed_send = false;
    bool open = false;
    // What the composer holds for the open chat (not while editing).
    std::optional<QString> composing;
    bool operator==(const ChatStamp &) const = default;
};

// What a row is made from: a chat's inputs, or the whole row of another kind.
struct EntryStamp {
    std::optional<ChatStamp> chat;
    ListRow made;
    bool operator==(const EntryStamp &) const = default;
};

// What every chat row depends on: the own id, the day its time is read against, the language.
struct RowWorld {
    std::optional<std::int64_t> me;
    int year = 0, month = 0, day = 0;
    int language = 0;
    bool operator==(const RowWorld &) const = default;
};

using Entries = ui::LazyRows<EntryKey, EntryStamp, ListRow>;
// The roles the list's view reads: kind, record, note, busy, key.
Entries::Roles entry_roles();

} // namespace wemb::shell::sidebar
