// Album grids and single photo boxes.
#include "shell/timeline/cards/photos.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::timeline {
namespace {

// Short rows come first and no row is longer than three: 7 splits into 2, 2, 3, and 10 into 2, 2,
// 3, 3.
TEST(Photos, AlbumRowsAndTheirHeights) {
    struct Case {
        std::size_t n;
        std::vector<int> rows;
    } cases[] = {{0, {}},     {1, {1}},       {2, {2}},       {3, {1, 2}},    {4, {2, 2}},       {5, {2, 3}},
                 {6, {3, 3}}, {7, {2, 2, 3}}, {8, {2, 3, 3}}, {9, {3, 3, 3}}, {10, {2, 2, 3, 3}}};
    for (const auto &c : cases) {
        EXPECT_EQ(album_rows(c.n), c.rows) << c.n;
        // Checks the table itself: a row list that loses or doubles a photo fails here.
        int sum = 0;
        for (int r : c.rows)
            sum += r;
        EXPECT_EQ(std::size_t(sum), c.n);
    }
    EXPECT_EQ(tile_height(1), 200);
    EXPECT_EQ(tile_height(2), 160);
    EXPECT_EQ(tile_height(3), 112);
}

// The scale fits 400 by 320, then a side under 120 is raised: 100x1000 gives 32x320, so 120x320.
// Small photos grow, and a missing or zero side takes the full box.
TEST(Photos, ASinglePhotoFitsItsBox) {
    struct Case {
        std::optional<std::uint32_t> w, h;
        QSize box;
    } cases[] = {{4000, 3000, {400, 300}},        {100, 1000, {120, 320}}, {50, 40, {400, 320}},
                 {std::nullopt, 300, {400, 320}}, {0, 300, {400, 320}},    {3000, 100, {400, 120}}};
    for (const auto &c : cases)
        EXPECT_EQ(photo_box(c.w, c.h), c.box) << c.w.value_or(0) << "x" << c.h.value_or(0);
}

} // namespace
} // namespace wemb::shell::timeline
