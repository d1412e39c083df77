#include "shell/attach/photo.hpp"

#include "model/store_text.hpp"
#include "transfer/prepare.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <new>

namespace wemb::attach {

std::pair<std::uint32_t, std::uint32_t> fitted(std::uint32_t width, std::uint32_t height) {
    if (std::max(width, height) <= kPhotoSide || width == 0 || height == 0)
        return {width, height};
    const double f = std::min(double(kPhotoSide) / width, double(kPhotoSide) / height);
    auto side = [f](std::uint32_t v) {
        return std::max<std::uint32_t>(1, std::uint32_t(std::lround(v * f)));
    };
    return {side(width), side(height)};
}

std::expected<Prepared, QString> photo(std::string name, std::span<const std::uint8_t> bytes) {
    auto picture = decode(bytes);
    if (!picture)
        return std::unexpected(store::text::tr("Не удалось прочитать фото."));
    const auto [width, height] = fitted(picture->width, picture->height);
    auto id = store::client_id();
    if (!id)
        return std::unexpected(store::text::tr("Не удалось подготовить фото"));
    Rgb rgb = rgb_of(*picture);
    picture = {};
    rgb = lanczos3(rgb, width, height);
    static constexpr std::array<int, 3> kQualities{85, 70, 55};
    auto encoded =
        first_within(kQualities, kPhotoBytes, [&rgb](int quality) { return baseline_jpeg(rgb, quality); });
    if (!encoded)
        return std::unexpected(QString::fromStdString(encoded.error()));
    if (!*encoded)
        return std::unexpected(store::text::tr("Фото слишком большое."));
    Prepared out;
    out.upload_id = std::move(*id);
    out.photo = true;
    out.bytes = std::move((*encoded)->bytes);
    out.width = width;
    out.height = height;
    out.name = std::move(name);
    return out;
}

} // namespace wemb::attach

namespace wemb::portrait {

Square centred(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t side = std::min(width, height);
    return {(width - side) / 2, (height - side) / 2, side};
}

namespace {

std::optional<std::string> read_whole(const std::filesystem::path &path) {
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            return std::nullopt;
        return bytes;
    } catch (const std::exception &) {
        // A file that cannot be held in memory, or a folder, reads as one that cannot be opened.
        return std::nullopt;
    }
}

} // namespace

std::expected<std::string, QString> square(const std::filesystem::path &path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::unexpected(store::text::tr("Не удалось открыть файл"));
    auto bytes = read_whole(path);
    if (!bytes)
        return std::unexpected(store::text::tr("Не удалось открыть файл"));
    const std::string name = path.filename().string();
    auto picture = attach::decode_with(
        std::span(reinterpret_cast<const std::uint8_t *>(bytes->data()), bytes->size()),
        attach::DecodeOptions{.limit = attach::kDecodeLimit, .upright = false, .name = name});
    bytes.reset();
    if (!picture)
        return std::unexpected(store::text::tr("Это не фото или его формат не поддерживается"));
    const Square cut = centred(picture->width, picture->height);
    if (cut.side < kSmallest)
        return std::unexpected(store::text::tr("Фото слишком маленькое"));
    attach::Rgb rgb = attach::crop(attach::rgb_of(*picture), cut.x, cut.y, cut.side, cut.side);
    picture = {};
    if (cut.side > kLargest)
        rgb = attach::lanczos3(rgb, kLargest, kLargest);
    static constexpr std::array<int, 4> kQualities{85, 75, 65, 55};
    auto encoded = attach::first_within(kQualities, kMostBytes,
                                        [&rgb](int quality) { return attach::baseline_jpeg(rgb, quality); });
    if (!encoded)
        return std::unexpected(store::text::tr("Не удалось подготовить фото"));
    if (!*encoded)
        return std::unexpected(store::text::tr("Фото слишком большое"));
    return std::move((*encoded)->bytes);
}

} // namespace wemb::portrait
