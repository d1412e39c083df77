#include "shell/messages/clipboard_picture.hpp"

#include "ui/pictures.hpp"

#include <QMimeData>

#include <spdlog/spdlog.h>

namespace wemb::shell::messages {

namespace {

constexpr std::uint64_t kHeader = 40;
// Pictures are decoded whole; the memory limit bounds them, not a side length.
constexpr std::uint32_t kSide = 1u << 16;

void put32(char *at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xFF);
}
void put16(char *at, std::uint16_t v) {
    at[0] = char(v & 0xFF);
    at[1] = char(v >> 8);
}

} // namespace

std::optional<std::uint64_t> bitmap_size(std::uint64_t width, std::uint64_t height,
                                         std::optional<std::uint64_t> limit) {
    std::uint64_t pixels = 0, bytes = 0, total = 0;
    if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, 4u, &bytes) ||
        __builtin_add_overflow(bytes, kHeader, &total))
        return std::nullopt;
    if (total > limit.value_or(pictures::kMemoryLimit))
        return std::nullopt;
    return total;
}

std::optional<QByteArray> device_bitmap(const QImage &picture) {
    if (picture.isNull())
        return std::nullopt;
    const auto width = std::uint64_t(picture.width()), height = std::uint64_t(picture.height());
    const auto size = bitmap_size(width, height);
    // The header's fields are 32-bit: a bitmap they cannot describe is refused as well.
    if (!size || *size - kHeader > 0xFFFFFFFFu)
        return std::nullopt;
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull())
        return std::nullopt;
    QByteArray out(qsizetype(*size), '\0');
    char *d = out.data();
    put32(d + 0, 40);
    put32(d + 4, std::uint32_t(width));
    put32(d + 8, std::uint32_t(height));
    put16(d + 12, 1);
    put16(d + 14, 32);
    put32(d + 16, 0);
    put32(d + 20, std::uint32_t(*size - kHeader));
    char *pixel = d + kHeader;
    for (int y = int(height) - 1; y >= 0; --y) {
        const auto *row = rgba.constScanLine(y);
        for (std::uint64_t x = 0; x < width; ++x, pixel += 4) {
            pixel[0] = char(row[x * 4 + 2]);
            pixel[1] = char(row[x * 4 + 1]);
            pixel[2] = char(row[x * 4 + 0]);
            pixel[3] = char(row[x * 4 + 3]);
        }
    }
    return out;
}

QString image_type(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG"))
        return QStringLiteral("image/png");
    if (bytes.size() >= 13 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

std::unique_ptr<QMimeData> picture_entries(std::string_view bytes) {
    auto entries = std::make_unique<QMimeData>();
    if (const auto picture = pictures::decode(bytes, kSide)) {
        if (auto bitmap = device_bitmap(*picture))
            entries->setData(kBitmapFormat, *bitmap);
        else
            spdlog::error("the bitmap did not go to the clipboard");
    }
    entries->setData(image_type(bytes), QByteArray(bytes.data(), qsizetype(bytes.size())));
    return entries;
}

} // namespace wemb::shell::messages
