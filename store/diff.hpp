#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace wemb_store::diff {

template <class T> struct Reset {
    std::vector<T> rows;
    bool operator==(const Reset &) const = default;
};
template <class T> struct Insert {
    std::size_t index;
    T row;
    bool operator==(const Insert &) const = default;
};
struct Remove {
    std::size_t index;
    bool operator==(const Remove &) const = default;
};
template <class T> struct Update {
    std::size_t index;
    T row;
    bool operator==(const Update &) const = default;
};

// One change to a list of rows. The indexes of a batch refer to the list as the changes before it left it.
template <class T> struct Diff : std::variant<Reset<T>, Insert<T>, Remove, Update<T>> {
    using std::variant<Reset<T>, Insert<T>, Remove, Update<T>>::variant;

    // Applies the change; an index outside the list changes nothing and gives false.
    bool apply(std::vector<T> &list) const {
        if (auto *reset = std::get_if<Reset<T>>(this)) {
            list = reset->rows;
        } else if (auto *insert = std::get_if<Insert<T>>(this)) {
            if (insert->index > list.size())
                return false;
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(insert->index), insert->row);
        } else if (auto *remove = std::get_if<Remove>(this)) {
            if (remove->index >= list.size())
                return false;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(remove->index));
        } else if (auto *update = std::get_if<Update<T>>(this)) {
            if (update->index >= list.size())
                return false;
            list[update->index] = update->row;
        }
        return true;
    }
};

template <class T> using Batch = std::vector<Diff<T>>;

namespace detail {
// Counts of the elements still present, by position (a Fenwick tree).
class Present {
public:
    explicit Present(std::size_t n) : tree_(n + 1, 0) {
        for (std::size_t i = 1; i <= n; ++i) {
            tree_[i] += 1;
            if (auto parent = i + (i & (~i + 1)); parent <= n)
                tree_[parent] += tree_[i];
        }
    }
    void clear(std::size_t position) {
        for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1))
            tree_[i] -= 1;
    }
    // How many present elements stand before the position.
    std::size_t before(std::size_t position) const {
        std::size_t sum = 0;
        for (std::size_t i = position; i > 0; i -= i & (~i + 1))
            sum += tree_[i];
        return sum;
    }

private:
    std::vector<std::size_t> tree_;
};
} // namespace detail

// The batch that turns `old_rows` into `new_rows`, or none when they are equal. Rows are matched by
// `key(row)`; `equal(a, b)` tells whether a kept row needs an update.
// GCC 12 warns falsely that the unset payload of an empty optional, expected or variant is read once
// it is moved inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <class T, class KeyFn, class EqualFn>
std::optional<Batch<T>> changes(const std::vector<T> &old_rows, const std::vector<T> &new_rows, KeyFn key,
                                EqualFn equal) {
    const std::size_t n = old_rows.size();
    const std::size_t m = new_rows.size();
    if (n == m) {
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i)
            same = equal(old_rows[i], new_rows[i]);
        if (same)
            return std::nullopt;
    }
    auto reset = [&] { return Batch<T>{Reset<T>{new_rows}}; };
    if (n == 0 || m == 0)
        return reset();

    using K = std::decay_t<decltype(key(new_rows[0]))>;
    std::unordered_set<K> new_keys;
    new_keys.reserve(m);
    for (const auto &row : new_rows) {
        if (!new_keys.insert(key(row)).second)
            return reset();
    }

    // A': the old rows that survive the removal pass, with their keys' places in A'.
    Batch<T> out;
    std::vector<const T *> kept;
    kept.reserve(n);
    std::unordered_map<K, std::size_t> place;
    place.reserve(n);
    std::unordered_set<K> old_keys;
    old_keys.reserve(n);
    std::vector<std::size_t> removed;
    for (std::size_t i = 0; i < n; ++i) {
        auto k = key(old_rows[i]);
        if (!old_keys.insert(k).second)
            return reset();
        if (!new_keys.contains(k)) {
            removed.push_back(i);
        } else {
            place.emplace(std::move(k), kept.size());
            kept.push_back(&old_rows[i]);
        }
    }
    if (removed.size() > m)
        return reset();
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        out.push_back(Remove{*it});

    // The working list is new_rows[0..k) followed by the A' rows not yet consumed, in order.
    detail::Present present(kept.size());
    std::vector<bool> consumed(kept.size(), false);
    std::size_t first = 0;
    for (std::size_t k = 0; k < m; ++k) {
        const T &row = new_rows[k];
        while (first < kept.size() && consumed[first])
            ++first;
        auto row_key = key(row);
        if (first < kept.size() && key(*kept[first]) == row_key) {
            if (!equal(*kept[first], row))
                out.push_back(Update<T>{k, row});
            consumed[first] = true;
            present.clear(first);
        } else {
            if (auto found = place.find(row_key); found != place.end()) {
                std::size_t p = found->second;
                out.push_back(Remove{k + present.before(p)});
                consumed[p] = true;
                present.clear(p);
            }
            out.push_back(Insert<T>{k, row});
        }
        if (out.size() > m)
            return reset();
    }
    return out;
}
#pragma GCC diagnostic pop

template <class T, class KeyFn>
std::optional<Batch<T>> changes(const std::vector<T> &old_rows, const std::vector<T> &new_rows, KeyFn key) {
    return changes(old_rows, new_rows, key, [](const T &a, const T &b) { return a == b; });
}

} // namespace wemb_store::diff
