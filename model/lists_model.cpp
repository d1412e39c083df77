/*
 * Turns list changes into Qt row signals, in two phases around the change. before() announces it
 * while the row count is still the old one; after() closes the announced operation and reports the
 * rows that kept their place. Both must see the same change, since each works out from the splice
 * which begin or end call belongs to it. The timeline differs in holding its own row count, which
 * after() and show_tail() move forward between the begin and end calls.
 */
#include "model/lists_model.hpp"

namespace wemb::store {

RowsModel::RowsModel(QHash<int, QByteArray> roles, Count count, Data data, QObject *parent)
    : QAbstractListModel(parent), roles_(std::move(roles)), count_(std::move(count)), data_(std::move(data)) {
}

int RowsModel::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(count_());
}

QVariant RowsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= count_())
        return {};
    return data_(static_cast<std::size_t>(index.row()), role);
}

namespace {
int to_int(std::size_t n) {
    return static_cast<int>(n);
}
} // namespace

// A splice of a long run of changes replaces a stretch of rows by a stretch of another length: the rows
// both have are changed, the rest are inserted or removed.
void RowsModel::before(const ListChange &change) {
    // A splice over rows 2 to 4 (start 2, end 5) with count 5 announces an insert at 5 to 6; with
    // count 1 it announces a removal of 3 to 4. Equal lengths announce nothing.
    if (std::holds_alternative<Reset>(change)) {
        beginResetModel();
        return;
    }
    const auto &s = std::get<Splice>(change);
    const std::size_t old = s.end - s.start;
    if (s.count > old)
        beginInsertRows({}, to_int(s.start + old), to_int(s.start + s.count - 1));
    else if (s.count < old)
        beginRemoveRows({}, to_int(s.start + s.count), to_int(s.end - 1));
}

void RowsModel::after(const ListChange &change) {
    if (std::holds_alternative<Reset>(change)) {
        endResetModel();
        return;
    }
    const auto &s = std::get<Splice>(change);
    const std::size_t old = s.end - s.start;
    if (s.count > old)
        endInsertRows();
    else if (s.count < old)
        endRemoveRows();
    // Sent after the row operation is closed, so the indexes are made against the new count. With
    // start 2, end 5 and count 5 it covers rows 2 to 4.
    if (const std::size_t both = std::min(old, s.count); both > 0)
        Q_EMIT dataChanged(index(to_int(s.start)), index(to_int(s.start + both - 1)));
}

void RowsModel::touched(std::size_t first, std::size_t last) {
    Q_EMIT dataChanged(index(to_int(first)), index(to_int(last)));
}

// The base constructor merely stores the lambda; rows_ is not initialised until that constructor
// has finished, so the count must not be called there.
TimelineModel::TimelineModel(QHash<int, QByteArray> roles, Data data, QObject *parent)
    : RowsModel(
          std::move(roles), [this] { return rows_; }, std::move(data), parent) {}

void TimelineModel::before(const ListChange &change) {
    RowsModel::before(change);
}

void TimelineModel::after(const ListChange &change) {
    // The count must change before the base ends the operation, because views ask for rowCount()
    // as soon as they get the end signal.
    if (const auto *r = std::get_if<Reset>(&change))
        rows_ = r->count;
    else {
        const auto &s = std::get<Splice>(change);
        // Adding before subtracting keeps the unsigned sum from wrapping: 10 rows with 3 replaced
        // by 1 give 10 + 1 - 3 = 8.
        rows_ = rows_ + s.count - (s.end - s.start);
    }
    RowsModel::after(change);
}

void TimelineModel::show_tail(std::size_t loaded, std::size_t pending) {
    // Keeps the tail length below from wrapping under zero.
    if (loaded > rows_)
        loaded = rows_;
    // With 10 rows, loaded 7 and pending 5, rows 7 to 9 are changed and 10 to 11 inserted, leaving
    // 12. With pending 1, row 7 is changed and 8 to 9 removed, leaving 8.
    const std::size_t old_tail = rows_ - loaded;
    const std::size_t same = std::min(old_tail, pending);
    if (same > 0)
        Q_EMIT dataChanged(index(to_int(loaded)), index(to_int(loaded + same - 1)));
    if (old_tail > pending) {
        beginRemoveRows({}, to_int(loaded + pending), to_int(rows_ - 1));
        rows_ = loaded + pending;
        endRemoveRows();
    } else if (pending > old_tail) {
        beginInsertRows({}, to_int(rows_), to_int(loaded + pending - 1));
        rows_ = loaded + pending;
        endInsertRows();
    }
}

} // namespace wemb::store
