#include "demo/assets.hpp"

#include <array>
#include <cstddef>

namespace wemb_demo::assets::embedded {
// Generated from the files of assets/ by cmake/embed.cmake.
extern const unsigned char photo_jpg[], encore_mp4[], circle_mp4[];
extern const std::size_t photo_jpg_size, encore_mp4_size, circle_mp4_size;
} // namespace wemb_demo::assets::embedded

namespace wemb_demo::assets {

namespace {
std::string_view view(const unsigned char *data, std::size_t size) {
    return {reinterpret_cast<const char *>(data), size};
}
} // namespace

std::string_view photo_jpg() {
    return view(embedded::photo_jpg, embedded::photo_jpg_size);
}
std::string_view encore_mp4() {
    return view(embedded::encore_mp4, embedded::encore_mp4_size);
}
std::string_view circle_mp4() {
    return view(embedded::circle_mp4, embedded::circle_mp4_size);
}

} // namespace wemb_demo::assets

namespace wemb_demo::stickers {

namespace {
struct Item {
    std::string_view id, emoji, file;
};
constexpr std::array<Item, 4> kItems = {{
    {"1", "🌆", "5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e61"},
    {"2", "🏞", "5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e62"},
    {"3", "🍕", "5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e63"},
    {"4", "🎉", "5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e64"},
}};
} // namespace

std::optional<MadeItem> made(std::string_view set, std::string_view id) {
    if (set != kMadeSet)
        return std::nullopt;
    for (const auto &item : kItems)
        if (item.id == id)
            return MadeItem{std::string(item.emoji), std::string(item.file)};
    return std::nullopt;
}

wemb_proto::v1::StickerSetResult made_set(bool added, std::string title) {
    wemb_proto::v1::StickerSetResult set;
    set.set_set(std::string(kMadeSet));
    set.set_title(std::move(title));
    set.set_mine(false);
    set.set_cover(std::string(kItems[0].file));
    set.set_added(added);
    set.set_archived(false);
    for (const auto &item : kItems) {
        auto *sticker = set.add_stickers();
        sticker->set_id(std::string(item.id));
        sticker->add_emoji(std::string(item.emoji));
        sticker->set_file(std::string(item.file));
    }
    return set;
}

} // namespace wemb_demo::stickers
