// Photos in the timeline: the row plan of an album's grid, its tile heights and the box of a single
// photo sized from the photo's dimensions.
#pragma once

#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::timeline {

// The photos one bubble draws of an album: as many as an album is sent with. A longer run of one album
// id, which only a hostile peer makes, is drawn in bubbles of that many.
inline constexpr std::size_t kAlbumPhotos = 10;

// The room between an album's rows (AlbumGrid.qml leaves the same between the tiles of a row).
inline constexpr int kTileGap = 2;
// The lengths (1 to 3) of the grid's rows for n photos, top to bottom.
std::vector<int> album_rows(std::size_t n);
// The height of a tile in a row of this length.
int tile_height(int row_length);
// The box of a single photo: scaled to fit 400 × 320 (small photos grow too), at least 120 a side;
// 400 × 320 when a dimension is unknown or 0.
QSize photo_box(std::optional<std::uint32_t> width, std::optional<std::uint32_t> height);

} // namespace wemb::shell::timeline
