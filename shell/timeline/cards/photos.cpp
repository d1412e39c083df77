/*
 * Splits an album into rows of one to three tiles and sizes the box of a lone photo.
 */
#include "shell/timeline/cards/photos.hpp"

#include <algorithm>
#include <cmath>

namespace wemb::shell::timeline {

std::vector<int> album_rows(std::size_t n) {
    switch (n) {
    case 0:
        return {};
    case 1:
        return {1};
    case 2:
        return {2};
    case 3:
        return {1, 2};
    case 4:
        return {2, 2};
    default:
        break;
    }
    std::vector<int> rows;
    std::size_t left = n;
    // Rows of two take up the remainder so that the rest divides by three and no tile stands
    // alone: 5 gives 2, 3 and 7 gives 2, 2, 3.
    if (n % 3 == 2) {
        rows.push_back(2);
        left -= 2;
    } else if (n % 3 == 1) {
        rows.insert(rows.end(), {2, 2});
        left -= 4;
    }
    rows.insert(rows.end(), left / 3, 3);
    return rows;
}

int tile_height(int row_length) {
    return row_length <= 1 ? 200 : row_length == 2 ? 160 : 112;
}

QSize photo_box(std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
    if (!width || !height || *width == 0 || *height == 0)
        return {400, 320};
    const double w = *width, h = *height;
    const double s = std::min(400.0 / w, 320.0 / h);
    // The minimum applies after scaling: 100 × 1000 scales to 32 × 320 and becomes 120 × 320.
    return {int(std::lround(std::max(w * s, 120.0))), int(std::lround(std::max(h * s, 120.0)))};
}

} // namespace wemb::shell::timeline
