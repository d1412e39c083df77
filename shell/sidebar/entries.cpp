#include "shell/sidebar/entries.hpp"

#include <QMetaEnum>

namespace wemb::shell::sidebar {

namespace {
QString key_of(const ListRow &row) {
    return row.row.key.isEmpty()
               ? QString::fromLatin1(QMetaEnum::fromType<ListRow::Kind>().valueToKey(row.kind))
               : row.row.key;
}
} // namespace

QVariant Entries::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const ListRow &r = rows_[std::size_t(index.row())];
    switch (role) {
    case KindRole:
        return int(r.kind);
    case RowRole:
        return QVariant::fromValue(r.row);
    case TextRole:
        return r.text;
    case BusyRole:
        return r.busy;
    case KeyRole:
        return key_of(r);
    default:
        return {};
    }
}

QHash<int, QByteArray> Entries::roleNames() const {
    return {
        {KindRole, "kind"}, {RowRole, "record"}, {TextRole, "note"}, {BusyRole, "busy"}, {KeyRole, "key"}};
}

void Entries::set(std::vector<ListRow> rows) {
    const int before = count();
    // The rows both sets share at their start and at their end stay; the middle is replaced.
    std::size_t head = 0;
    while (head < rows_.size() && head < rows.size() && key_of(rows_[head]) == key_of(rows[head]))
        ++head;
    std::size_t tail = 0;
    while (tail < rows_.size() - head && tail < rows.size() - head &&
           key_of(rows_[rows_.size() - 1 - tail]) == key_of(rows[rows.size() - 1 - tail]))
        ++tail;

    std::vector<int> touched;
    for (std::size_t i = 0; i < head; ++i)
        if (!(rows_[i] == rows[i]))
            touched.push_back(int(i));
    const std::size_t old_middle = rows_.size() - head - tail, new_middle = rows.size() - head - tail;
    for (std::size_t k = 0; k < tail; ++k)
        if (!(rows_[rows_.size() - 1 - k] == rows[rows.size() - 1 - k]))
            touched.push_back(int(rows.size() - 1 - k));

    if (old_middle > 0) {
        beginRemoveRows({}, int(head), int(head + old_middle - 1));
        rows_.erase(rows_.begin() + std::ptrdiff_t(head), rows_.begin() + std::ptrdiff_t(head + old_middle));
        endRemoveRows();
    }
    if (new_middle > 0) {
        beginInsertRows({}, int(head), int(head + new_middle - 1));
        rows_.insert(rows_.begin() + std::ptrdiff_t(head), rows.begin() + std::ptrdiff_t(head),
                     rows.begin() + std::ptrdiff_t(head + new_middle));
        endInsertRows();
    }
    for (const int i : touched) {
        rows_[std::size_t(i)] = rows[std::size_t(i)];
        Q_EMIT dataChanged(index(i), index(i));
    }
    if (count() != before)
        Q_EMIT count_changed();
}

} // namespace wemb::shell::sidebar
