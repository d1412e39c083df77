// The list-model adapter: a QAbstractListModel over a vector of rows that takes the row changes of the
// core's batches (store/diff.hpp). Runs of neighbouring inserts, removes and updates reach the views as
// one change each, so a batch of a thousand new rows is one insert for the ListView.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QVariant>

#include "store/diff.hpp"

namespace wemb::ui {

class RowModelBase : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    explicit RowModelBase(QObject *parent = nullptr);
    int count() const { return rowCount(); }

Q_SIGNALS:
    void count_changed();
};

template <class Row> class RowModel : public RowModelBase {
public:
    // Each role: its QML name and how a row gives its value.
    using Roles = std::vector<std::pair<QByteArray, std::function<QVariant(const Row &)>>>;
    using Batch = wemb_store::diff::Batch<Row>;

    explicit RowModel(Roles roles, QObject *parent = nullptr)
        : RowModelBase(parent), roles_(std::move(roles)) {}

    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex &index, int role) const override {
        const auto r = static_cast<std::size_t>(role - Qt::UserRole - 1);
        if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size() ||
            role <= Qt::UserRole || r >= roles_.size())
            return {};
        return roles_[r].second(rows_[static_cast<std::size_t>(index.row())]);
    }

    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        for (std::size_t i = 0; i < roles_.size(); ++i)
            names.insert(Qt::UserRole + 1 + static_cast<int>(i), roles_[i].first);
        return names;
    }

    const std::vector<Row> &rows() const { return rows_; }

    // Makes `rows` the model's rows, telling the views only what changed between the two, the rows
    // matched by `key(row)`.
    template <class Key> void take(const std::vector<Row> &rows, Key key) {
        if (auto batch = wemb_store::diff::changes(rows_, rows, key))
            apply(*batch);
    }

    // Applies the batch in order. An operation whose index lies outside the list is skipped, as the
    // store's own lists do; the result says whether every operation applied.
    bool apply(const Batch &batch) {
        namespace diff = wemb_store::diff;
        const int before = count();
        bool all = true;
        std::size_t i = 0;
        while (i < batch.size()) {
            const auto &op = batch[i];
            if (auto *reset = std::get_if<diff::Reset<Row>>(&op)) {
                beginResetModel();
                rows_ = reset->rows;
                endResetModel();
                ++i;
            } else if (auto *insert = std::get_if<diff::Insert<Row>>(&op)) {
                const std::size_t at = insert->index;
                std::size_t n = 1;
                while (i + n < batch.size()) {
                    auto *next = std::get_if<diff::Insert<Row>>(&batch[i + n]);
                    if (next == nullptr || next->index != at + n)
                        break;
                    ++n;
                }
                if (at > rows_.size()) {
                    all = false;
                    ++i;
                    continue;
                }
                beginInsertRows({}, int(at), int(at + n - 1));
                std::vector<Row> added;
                added.reserve(n);
                for (std::size_t k = 0; k < n; ++k)
                    added.push_back(std::get<diff::Insert<Row>>(batch[i + k]).row);
                rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::make_move_iterator(added.begin()),
                             std::make_move_iterator(added.end()));
                endInsertRows();
                i += n;
            } else if (auto *remove = std::get_if<diff::Remove>(&op)) {
                // A block [low, low + n): the next remove either takes the row before it (descending
                // indexes) or the row that moved into its place (the same index again).
                std::size_t low = remove->index;
                std::size_t n = 1;
                if (low >= rows_.size()) {
                    all = false;
                    ++i;
                    continue;
                }
                while (i + n < batch.size()) {
                    auto *next = std::get_if<diff::Remove>(&batch[i + n]);
                    if (next == nullptr)
                        break;
                    if (next->index + 1 == low)
                        low = next->index;
                    else if (next->index != low || low + n >= rows_.size())
                        break;
                    ++n;
                }
                beginRemoveRows({}, int(low), int(low + n - 1));
                rows_.erase(rows_.begin() + std::ptrdiff_t(low), rows_.begin() + std::ptrdiff_t(low + n));
                endRemoveRows();
                i += n;
            } else if (auto *update = std::get_if<diff::Update<Row>>(&op)) {
                const std::size_t first = update->index;
                if (first >= rows_.size()) {
                    all = false;
                    ++i;
                    continue;
                }
                std::size_t n = 0;
                while (i + n < batch.size()) {
                    auto *next = std::get_if<diff::Update<Row>>(&batch[i + n]);
                    if (next == nullptr || next->index != first + n || next->index >= rows_.size())
                        break;
                    rows_[next->index] = next->row;
                    ++n;
                }
                Q_EMIT dataChanged(index(int(first)), index(int(first + n - 1)));
                i += n;
            }
        }
        if (count() != before)
            Q_EMIT count_changed();
        return all;
    }

private:
    Roles roles_;
    std::vector<Row> rows_;
};

} // namespace wemb::ui
