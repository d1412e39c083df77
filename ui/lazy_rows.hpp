// A list model whose rows are made only when a view asks for them. A refresh gives each row's key and a
// hint of where its inputs are, so that a hundred thousand rows cost it their keys and not their rows. A
// made row keeps the stamp of the inputs it was made from; a later refresh makes again, and tells the
// views of, only the made rows whose stamp changed. The rows both lists share at their start and end
// stay; one row moved up or down within the rest is told as a move, any other change as the removal and
// insertion of that stretch, never as a reset. A caller that knows what changed splices the list in
// place instead, and the made rows alone are looked at again.
#pragma once

#include "ui/rows.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace wemb::ui {

template <class Key, class Stamp, class Row> class LazyRows : public RowModelBase {
public:
    struct Item {
        Key key;
        std::size_t hint = 0;
    };
    using Roles = std::vector<std::pair<QByteArray, std::function<QVariant(const Row &)>>>;
    // The inputs of the row of `key` now, found by the hint first; none when it is gone.
    using StampOf = std::function<std::optional<Stamp>(const Key &, std::size_t hint)>;
    // The row of `key` from its inputs; a row whose inputs are gone is made from none.
    using Make = std::function<Row(const Key &, const Stamp *)>;

    LazyRows(Roles roles, StampOf stamp, Make make, QObject *parent = nullptr)
        : RowModelBase(parent), roles_(std::move(roles)), stamp_(std::move(stamp)), make_(std::move(make)) {}

    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(items_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        const auto r = static_cast<std::size_t>(role - Qt::UserRole - 1);
        if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= items_.size() ||
            role <= Qt::UserRole || r >= roles_.size())
            return {};
        return roles_[r].second(row(static_cast<std::size_t>(index.row())));
    }
    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        for (std::size_t i = 0; i < roles_.size(); ++i)
            names.insert(Qt::UserRole + 1 + static_cast<int>(i), roles_[i].first);
        return names;
    }

    std::size_t size() const { return items_.size(); }
    const Key &key(std::size_t i) const { return items_[i].key; }
    // Row `i`, made now when it was not yet.
    const Row &row(std::size_t i) const {
        auto &made = made_rows_[i];
        if (!made) {
            const Item &item = items_[i];
            made = std::make_unique<Made>();
            made->stamp = stamp_(item.key, item.hint);
            made->row = make_(item.key, made->stamp ? &*made->stamp : nullptr);
            made_.push_back(i);
        }
        return made->row;
    }
    // Every row, each made (for a look at the whole list).
    std::vector<Row> rows() const {
        std::vector<Row> out;
        out.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i)
            out.push_back(row(i));
        return out;
    }

    // The room of the list set before the last one, empty, for the caller to fill with the next list:
    // a list of a hundred thousand rows refreshed on every change is neither copied nor allocated anew.
    std::vector<Item> room() { return std::move(spare_); }

    // Makes `items` the list. `remake` drops every made row: what all of them depend on changed.
    void set(std::vector<Item> &&items, bool remake = false) {
        const int before = count();
        bool everything = false;
        if (remake)
            for (auto &made : made_rows_)
                if (made) {
                    made.reset();
                    everything = true;
                }
        const std::size_t n = items_.size(), m = items.size();
        const auto same = [&](std::size_t old_at, std::size_t new_at) {
            return items_[old_at].key == items[new_at].key;
        };
        std::size_t head = 0;
        while (head < n && head < m && same(head, head))
            ++head;
        std::size_t tail = 0;
        while (tail < n - head && tail < m - head && same(n - 1 - tail, m - 1 - tail))
            ++tail;
        // The rows kept at both ends take their new hints first: a view may ask for them while it hears
        // of the change in between.
        for (std::size_t i = 0; i < head; ++i)
            items_[i].hint = items[i].hint;
        for (std::size_t t = 0; t < tail; ++t)
            items_[n - 1 - t].hint = items[m - 1 - t].hint;
        const std::size_t old_middle = n - head - tail, new_middle = m - head - tail;
        const auto run_same = [&](std::size_t old_from, std::size_t new_from, std::size_t k) {
            for (std::size_t j = 0; j < k; ++j)
                if (!same(old_from + j, new_from + j))
                    return false;
            return true;
        };
        const std::size_t k = old_middle;
        const auto at = [&](std::size_t i) { return made_rows_.begin() + std::ptrdiff_t(i); };
        // The new list takes the old one's place once the views may see it; the old one's room is kept.
        const auto take = [&] {
            items_.swap(items);
            spare_ = std::move(items);
            spare_.clear();
        };
        if (k >= 2 && new_middle == k && same(head + k - 1, head) && run_same(head, head + 1, k - 1)) {
            beginMoveRows({}, int(head + k - 1), int(head + k - 1), {}, int(head));
            std::rotate(at(head), at(head + k - 1), at(head + k));
            take();
            endMoveRows();
        } else if (k >= 2 && new_middle == k && same(head, head + k - 1) && run_same(head + 1, head, k - 1)) {
            beginMoveRows({}, int(head), int(head), {}, int(head + k));
            std::rotate(at(head), at(head + 1), at(head + k));
            take();
            endMoveRows();
        } else {
            // Between the removal and the insertion the list is the rows both share at their ends.
            if (old_middle > 0) {
                beginRemoveRows({}, int(head), int(head + old_middle - 1));
                items_.erase(items_.begin() + std::ptrdiff_t(head),
                             items_.begin() + std::ptrdiff_t(head + old_middle));
                made_rows_.erase(at(head), at(head + old_middle));
                endRemoveRows();
            }
            if (new_middle > 0) {
                beginInsertRows({}, int(head), int(head + new_middle - 1));
                open(head, new_middle);
                take();
                endInsertRows();
            } else {
                take();
            }
        }
        // A made row whose inputs changed is made again when asked.
        std::vector<int> touched;
        made_.clear();
        for (std::size_t i = 0; i < made_rows_.size(); ++i) {
            auto &made = made_rows_[i];
            if (!made)
                continue;
            const Item &item = items_[i];
            if (stamp_(item.key, item.hint) != made->stamp) {
                made.reset();
                touched.push_back(int(i));
            } else {
                made_.push_back(i);
            }
        }
        if (everything && count() > 0) {
            touched.clear();
            Q_EMIT dataChanged(index(0), index(count() - 1));
        }
        tell(touched);
        if (count() != before)
            Q_EMIT count_changed();
    }

    // Replaces items first..first+removed by `inserted`: the items both share at their ends stay and take
    // the new hints, the rest is told as one removal and one insertion. The items after take `shift` more
    // on their hints, as their inputs moved. Made rows are looked at again by `restamp`.
    void splice(std::size_t first, std::size_t removed, std::span<const Item> inserted,
                std::ptrdiff_t shift) {
        const int before = count();
        std::size_t head = 0, tail = 0;
        while (head < removed && head < inserted.size() && items_[first + head].key == inserted[head].key) {
            items_[first + head].hint = inserted[head].hint;
            ++head;
        }
        while (tail < removed - head && tail < inserted.size() - head &&
               items_[first + removed - 1 - tail].key == inserted[inserted.size() - 1 - tail].key) {
            items_[first + removed - 1 - tail].hint = inserted[inserted.size() - 1 - tail].hint;
            ++tail;
        }
        if (shift != 0)
            for (std::size_t i = first + removed; i < items_.size(); ++i)
                items_[i].hint = std::size_t(std::ptrdiff_t(items_[i].hint) + shift);
        const std::size_t at = first + head, old_middle = removed - head - tail,
                          new_middle = inserted.size() - head - tail;
        // The made places move with the rows, before the views hear of it: a view asks for rows then.
        const auto moved = [&](std::ptrdiff_t by) {
            std::erase_if(made_,
                          [&](std::size_t m) { return by < 0 && m >= at && m < at + std::size_t(-by); });
            for (std::size_t &m : made_)
                if (m >= at)
                    m = std::size_t(std::ptrdiff_t(m) + by);
        };
        if (old_middle > 0) {
            beginRemoveRows({}, int(at), int(at + old_middle - 1));
            items_.erase(items_.begin() + std::ptrdiff_t(at),
                         items_.begin() + std::ptrdiff_t(at + old_middle));
            made_rows_.erase(made_rows_.begin() + std::ptrdiff_t(at),
                             made_rows_.begin() + std::ptrdiff_t(at + old_middle));
            moved(-std::ptrdiff_t(old_middle));
            endRemoveRows();
        }
        if (new_middle > 0) {
            beginInsertRows({}, int(at), int(at + new_middle - 1));
            const auto fresh = inserted.subspan(head, new_middle);
            items_.insert(items_.begin() + std::ptrdiff_t(at), fresh.begin(), fresh.end());
            open(at, new_middle);
            moved(std::ptrdiff_t(new_middle));
            endInsertRows();
        }
        if (count() != before)
            Q_EMIT count_changed();
    }

    // Makes again, and tells of, the made rows whose inputs changed; `remake` drops every made row, as in
    // `set`. The rows never made cost nothing.
    void restamp(bool remake = false) {
        std::sort(made_.begin(), made_.end());
        made_.erase(std::unique(made_.begin(), made_.end()), made_.end());
        if (remake) {
            for (const std::size_t i : made_)
                made_rows_[i].reset();
            const bool any = !made_.empty();
            made_.clear();
            if (any && count() > 0)
                Q_EMIT dataChanged(index(0), index(count() - 1));
            return;
        }
        std::vector<int> touched;
        std::erase_if(made_, [&](std::size_t i) {
            auto &made = made_rows_[i];
            if (stamp_(items_[i].key, items_[i].hint) == made->stamp)
                return false;
            made.reset();
            touched.push_back(int(i));
            return true;
        });
        tell(touched);
    }

private:
    struct Made {
        std::optional<Stamp> stamp;
        Row row;
    };

    // Room for `count` rows not yet made at place `at` of the made rows.
    void open(std::size_t at, std::size_t count) {
        const std::size_t n = made_rows_.size();
        made_rows_.resize(n + count);
        std::move_backward(made_rows_.begin() + std::ptrdiff_t(at), made_rows_.begin() + std::ptrdiff_t(n),
                           made_rows_.end());
    }
    // Tells the views of the rows at these places, ascending, in runs.
    void tell(const std::vector<int> &touched) {
        for (std::size_t j = 0; j < touched.size();) {
            std::size_t end = j + 1;
            while (end < touched.size() && touched[end] == touched[end - 1] + 1)
                ++end;
            Q_EMIT dataChanged(index(touched[j]), index(touched[end - 1]));
            j = end;
        }
    }

    Roles roles_;
    StampOf stamp_;
    Make make_;
    // The rows' keys and hints, and beside them the rows made so far (none where a view never asked).
    std::vector<Item> items_;
    mutable std::vector<std::unique_ptr<Made>> made_rows_;
    std::vector<Item> spare_;
    // The places of the made rows, so that a spliced list looks at those alone.
    mutable std::vector<std::size_t> made_;
};

} // namespace wemb::ui
