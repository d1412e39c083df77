// How one send splits the tray into messages: photos first, in groups of at most ten (an album for two
// to ten, a single photo message for one), then every other file as its own message, in tray order.
#pragma once

#include "model/rows_helpers.hpp"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wemb::shell::send {

inline constexpr std::size_t kAlbum = 10;

struct Piece {
    enum class Kind { Attachment, Album };
    Kind kind = Kind::Attachment;
    // Indexes into the tray.
    std::vector<std::size_t> items;
    bool operator==(const Piece &) const = default;
};

// `photos[i]` tells whether tray entry i is a photo; without albums every entry goes on its own.
std::vector<Piece> plan(const std::vector<bool> &photos, bool albums);

} // namespace wemb::shell::send
