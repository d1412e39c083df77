// The rule by which the changes of one list pile up between two pulls, and its bound.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "store/diff.hpp"

namespace wemb_core::chat {

// The changes of one list between two pulls, which applied in order give the list that every reported
// change gives. A reset drops what was kept before it; an update of a row that an insert, an update or
// a reset kept since the last insert or remove replaces that row (the last row wins), since no index
// has moved in between.
template <class T> class Kept {
public:
    Kept() = default;
    Kept(wemb_store::diff::Batch<T> changes) { keep(std::move(changes)); }
    Kept(std::initializer_list<wemb_store::diff::Diff<T>> changes) {
        keep(wemb_store::diff::Batch<T>(changes));
    }

    void keep(wemb_store::diff::Batch<T> incoming) {
        namespace diff = wemb_store::diff;
        for (auto &change : incoming) {
            if (auto *update = std::get_if<diff::Update<T>>(&change)) {
                if (auto at = placed_.find(update->index); at != placed_.end()) {
                    replace(changes_[at->second], std::move(update->row));
                    continue;
                }
                if (reset_) {
                    auto &rows = std::get<diff::Reset<T>>(changes_.front()).rows;
                    if (update->index < rows.size()) {
                        rows[update->index] = std::move(update->row);
                        continue;
                    }
                }
                placed_.emplace(update->index, changes_.size());
                ++weight_;
            } else if (auto *reset = std::get_if<diff::Reset<T>>(&change)) {
                changes_.clear();
                placed_.clear();
                reset_ = true;
                weight_ = reset->rows.size() + 1;
            } else {
                placed_.clear();
                reset_ = false;
                if (auto *insert = std::get_if<diff::Insert<T>>(&change))
                    placed_.emplace(insert->index, changes_.size());
                ++weight_;
            }
            changes_.push_back(std::move(change));
        }
    }

    // Drops what was kept for a reset to `rows`.
    void reset(std::vector<T> rows) {
        wemb_store::diff::Batch<T> batch;
        batch.push_back(wemb_store::diff::Reset<T>{std::move(rows)});
        keep(std::move(batch));
    }

    const wemb_store::diff::Batch<T> &changes() const { return changes_; }
    wemb_store::diff::Batch<T> release() && { return std::move(changes_); }
    // The rows and changes held: what the kept changes cost beside the list they change.
    std::size_t weight() const { return weight_; }
    bool operator==(const Kept &other) const { return changes_ == other.changes_; }

private:
    static void replace(wemb_store::diff::Diff<T> &change, T row) {
        if (auto *insert = std::get_if<wemb_store::diff::Insert<T>>(&change))
            insert->row = std::move(row);
        else
            std::get<wemb_store::diff::Update<T>>(change).row = std::move(row);
    }

    wemb_store::diff::Batch<T> changes_;
    // Since the last insert, remove or reset: the index of each row an insert or update set, and the
    // place of that change.
    std::unordered_map<std::size_t, std::size_t> placed_;
    // Whether the first change is a reset that no insert or remove has followed.
    bool reset_ = false;
    std::size_t weight_ = 0;
};

// Past this weight beyond twice the length of the list they change, kept changes cost more than a
// reset of the list would: the list is read anew instead.
inline constexpr std::size_t kKeptSlack = 1024;

template <class T> bool over_cap(const Kept<T> &kept, std::size_t length) {
    return kept.weight() > 2 * length + kKeptSlack;
}

} // namespace wemb_core::chat
