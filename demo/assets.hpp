#pragma once

// Constant media built into the demo server: the media of the demo messages and the made sticker set.

#include "proto/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace wemb_demo::assets {

// The demo photo, a JPEG of kPhotoWidth × kPhotoHeight drawn at build time.
inline constexpr std::uint32_t kPhotoWidth = 1600;
inline constexpr std::uint32_t kPhotoHeight = 1200;
std::string_view photo_jpg();
// The wide demo clip and the round clip.
std::string_view encore_mp4();
std::string_view circle_mp4();

} // namespace wemb_demo::assets

namespace wemb_demo::stickers {

inline constexpr std::string_view kMadeSet = "wemb_places";
// Its title, in Russian (the server gives it in the reader's words).
inline constexpr std::string_view kMadeTitle = "Места";
// The largest picture of a made sticker, and where the upload link of one points.
inline constexpr std::int32_t kUploadBytes = 1048576;
inline constexpr std::string_view kUploadPrefix = "/stickers/upload/";

struct MadeItem {
    std::string emoji;
    std::string file;
};

// An item of the built-in set: the set must be "wemb_places" and the id one of "1" to "4".
std::optional<MadeItem> made(std::string_view set, std::string_view id);
// The built-in set as the sticker panel lists it, under `title`.
wemb_proto::v1::StickerSetResult made_set(bool added, std::string title = std::string(kMadeTitle));

} // namespace wemb_demo::stickers
