// The list models the views draw: each follows its list's changes with exactly the matching row
// operations (an inserted row is one insert, an updated row one data change, a replaced list a reset).
#pragma once

#include "model/lists.hpp"

#include <QAbstractListModel>
#include <QHash>
#include <QVariant>

#include <functional>

namespace wemb::store {

class RowsModel : public QAbstractListModel, public ListWatcher {
    Q_OBJECT
public:
    using Count = std::function<std::size_t()>;
    using Data = std::function<QVariant(std::size_t row, int role)>;

    RowsModel(QHash<int, QByteArray> roles, Count count, Data data, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return roles_; }

    void before(const ListChange &change) override;
    void after(const ListChange &change) override;
    // Rows whose content changed outside a list change (the shown presence).
    void touched(std::size_t first, std::size_t last);

protected:
    QHash<int, QByteArray> roles_;
    Count count_;
    Data data_;
};

// The timeline: the loaded messages followed by the shown chat's pending rows. It counts its rows
// itself, so that the pending tail can be brought up to date after the batch's messages are applied.
class TimelineModel final : public RowsModel {
    Q_OBJECT
public:
    TimelineModel(QHash<int, QByteArray> roles, Data data, QObject *parent = nullptr);

    void before(const ListChange &change) override;
    void after(const ListChange &change) override;
    std::size_t rows() const { return rows_; }
    // Replaces the rows from `loaded` to the end by `pending` rows.
    void show_tail(std::size_t loaded, std::size_t pending);

private:
    std::size_t rows_ = 0;
};

} // namespace wemb::store
