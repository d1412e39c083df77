// The rows of the sidebar's scrolling list: the archive row, the notes on an empty list, the chats, and
// the found messages with their heading and state. A new set of rows reaches the view as the smallest
// change at its ends and a data change for rows whose content changed, never as a reset.
#pragma once

#include "shell/sidebar/row.hpp"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace wemb::shell::sidebar {

struct ListRow {
    Q_GADGET

public:
    // The archive row, the first-chat block, the empty folder's note, a chat, the found messages'
    // heading, a found message, the more button and the search's note or its empty picture.
    enum Kind {
        Archive,
        FirstChat,
        EmptyFolder,
        Chat,
        FoundHeading,
        Found,
        FoundMore,
        FoundNote,
        FoundEmpty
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

class Entries final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    enum Role { KindRole = Qt::UserRole + 1, RowRole, TextRole, BusyRole, KeyRole };
    using QAbstractListModel::QAbstractListModel;

    int count() const { return int(rows_.size()); }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<ListRow> &rows() const { return rows_; }
    void set(std::vector<ListRow> rows);

Q_SIGNALS:
    void count_changed();

private:
    std::vector<ListRow> rows_;
};

} // namespace wemb::shell::sidebar
