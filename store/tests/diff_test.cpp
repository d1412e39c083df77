/*
 * Pins down how the difference between two row lists becomes a batch of positioned changes. Fixed
 * cases spell out exact batches, and a slow reference version gives the expected answer for
 * thousands of random pairs. Batches are also replayed on the old list, which has to turn into the
 * new one. The changes must be applied in order, because a position counts in the list as the
 * earlier changes left it.
 */
#include <random>
#include <unordered_set>

#include <gtest/gtest.h>

#include "store/diff.hpp"

namespace wemb_store::diff {
namespace {

// A row is its key letter followed by its content: "b" and "b2" share the key 'b'.
using Row = std::string;
char key(const Row &r) {
    return r[0];
}
using Rows = std::vector<Row>;
using B = Batch<Row>;

std::optional<B> run(const Rows &a, const Rows &b) {
    return changes(a, b, key);
}

TEST(Diff, Cases) {
    struct Case {
        const char *name;
        Rows old_rows, new_rows;
        std::optional<B> expected;
    };
    // A changed key counts as remove plus insert, so {"a"} to {"b"} would need two changes for one
    // new row and becomes a Reset. A moved row carries its new content in the Insert, as with
    // "f2", so no Update follows.
    const Case cases[] = {
        {"removed first", {"a", "b", "c"}, {"b", "c"}, B{Remove{0}}},
        {"moved to top", {"a", "b", "c"}, {"c", "a", "b"}, B{Remove{2}, Insert<Row>{0, "c"}}},
        {"changed content", {"a", "b"}, {"a", "b2"}, B{Update<Row>{1, "b2"}}},
        {"two changes for one row", {"a"}, {"b"}, B{Reset<Row>{{"b"}}}},
        {"from empty", {}, {"x"}, B{Reset<Row>{{"x"}}}},
        {"to empty", {"x"}, {}, B{Reset<Row>{{}}}},
        {"both empty", {}, {}, std::nullopt},
        {"equal", {"a", "b"}, {"a", "b"}, std::nullopt},
        {"duplicate new key", {"a", "b"}, {"a", "a2", "b"}, B{Reset<Row>{{"a", "a2", "b"}}}},
        {"duplicate old key", {"a", "a2", "c"}, {"a", "c"}, B{Reset<Row>{{"a", "c"}}}},
        {"newer activity moves 5 to 0",
         {"a", "b", "c", "d", "e", "f"},
         {"f2", "a", "b", "c", "d", "e"},
         B{Remove{5}, Insert<Row>{0, "f2"}}},
        {"insert in the middle", {"a", "c"}, {"a", "b", "c"}, B{Insert<Row>{1, "b"}}},
        {"remove and update", {"a", "b", "c"}, {"a2", "c"}, B{Remove{1}, Update<Row>{0, "a2"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto batch = run(c.old_rows, c.new_rows);
        EXPECT_EQ(batch, c.expected);
        if (batch) {
            Rows applied = c.old_rows;
            for (const auto &change : *batch)
                EXPECT_TRUE(change.apply(applied));
            EXPECT_EQ(applied, c.new_rows);
        }
    }
}

// Keys are the byte values 0 to 199, and the new list drops 0 and gains 200. The Insert is at 199
// because the Remove has already shortened the list to 199 rows.
TEST(Diff, FullWindowTakesOneRemoveAndOneInsert) {
    Rows old_rows, new_rows;
    for (int i = 0; i < 200; ++i)
        old_rows.push_back(std::string(1, static_cast<char>(i)) + "m");
    new_rows.assign(old_rows.begin() + 1, old_rows.end());
    new_rows.push_back(std::string(1, static_cast<char>(200)) + "m");
    EXPECT_EQ(run(old_rows, new_rows), (B{Remove{0}, Insert<Row>{199, new_rows.back()}}));
}

// Remove and Update need an existing position, while Insert also takes the position equal to the
// size, which appends.
TEST(Diff, ApplyOutsideTheListChangesNothing) {
    Rows rows{"a"};
    EXPECT_FALSE(Diff<Row>(Remove{1}).apply(rows));
    EXPECT_FALSE(Diff<Row>(Update<Row>{1, "x"}).apply(rows));
    EXPECT_FALSE(Diff<Row>(Insert<Row>{2, "x"}).apply(rows));
    EXPECT_EQ(rows, Rows{"a"});
    EXPECT_TRUE(Diff<Row>(Insert<Row>{1, "b"}).apply(rows));
    EXPECT_EQ(rows, (Rows{"a", "b"}));
}

// The algorithm as written step by step, on a plain working list, to check the faster one against.
std::optional<B> reference(const Rows &a, const Rows &b) {
    // Equality comes first so that two empty lists give no batch rather than a Reset.
    if (a == b)
        return std::nullopt;
    B reset{Reset<Row>{b}};
    if (a.empty() || b.empty())
        return reset;
    std::unordered_set<char> ka, kb;
    for (const auto &r : a)
        ka.insert(key(r));
    for (const auto &r : b)
        kb.insert(key(r));
    if (ka.size() < a.size() || kb.size() < b.size())
        return reset;
    Rows w = a;
    B out;
    // Going from the back keeps the lower indices of a valid in w: removing 2 and then 0 needs no
    // adjustment.
    for (std::size_t i = a.size(); i-- > 0;) {
        if (!kb.contains(key(a[i]))) {
            out.push_back(Remove{i});
            w.erase(w.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Before step k the first k rows of w equal those of b, so w has at least k rows and inserting
    // at k is in range.
    for (std::size_t k = 0; k < b.size(); ++k) {
        const Row &r = b[k];
        if (k < w.size() && key(w[k]) == key(r)) {
            if (w[k] != r) {
                out.push_back(Update<Row>{k, r});
                w[k] = r;
            }
            continue;
        }
        // Rows before k are settled, so an old copy of this key can only be further back. Finding
        // none means the key is new and the Insert stands alone.
        for (std::size_t j = k + 1; j < w.size(); ++j) {
            if (key(w[j]) == key(r)) {
                out.push_back(Remove{j});
                w.erase(w.begin() + static_cast<std::ptrdiff_t>(j));
                break;
            }
        }
        out.push_back(Insert<Row>{k, r});
        w.insert(w.begin() + static_cast<std::ptrdiff_t>(k), r);
    }
    if (out.size() > b.size())
        return reset;
    return out;
}

TEST(Diff, MatchesTheStepByStepAlgorithmOnRandomLists) {
    std::mt19937 rng(20240611);
    // Shuffled letters make the keys distinct; with duplicates allowed, about one row in twenty
    // takes the first letter again. Contents are just 0 to 2, so the same row often turns up in
    // both lists.
    auto random_rows = [&](bool allow_duplicates) {
        std::string keys = "abcdefghijkl";
        std::shuffle(keys.begin(), keys.end(), rng);
        std::size_t n = rng() % 10;
        Rows rows;
        for (std::size_t i = 0; i < n; ++i) {
            char k = allow_duplicates && rng() % 20 == 0 ? keys[0] : keys[i];
            rows.push_back(std::string(1, k) + std::to_string(rng() % 3));
        }
        return rows;
    };
    for (int round = 0; round < 5000; ++round) {
        Rows a = random_rows(round % 7 == 0);
        // Often the new list is a small edit of the old one, as after a typical write.
        Rows b = round % 2 ? random_rows(round % 11 == 0) : a;
        if (round % 2 == 0 && !b.empty()) {
            std::size_t i = rng() % b.size();
            switch (rng() % 3) {
            case 0:
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            case 1:
                b[i] = std::string(1, key(b[i])) + "x";
                break;
            default:
                std::rotate(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(i), b.end());
            }
        }
        SCOPED_TRACE(::testing::PrintToString(a) + " -> " + ::testing::PrintToString(b));
        auto batch = run(a, b);
        ASSERT_EQ(batch, reference(a, b));
        if (!batch)
            continue;
        // An emptied list still takes one Reset, hence the floor of 1.
        EXPECT_LE(batch->size(), std::max<std::size_t>(b.size(), 1));
        Rows applied = a;
        for (const auto &change : *batch)
            ASSERT_TRUE(change.apply(applied));
        ASSERT_EQ(applied, b);
    }
}

} // namespace
} // namespace wemb_store::diff
