/*
 * Builds the clipboard form of a photo: a bitmap made from decoded pixels, and the file's own
 * bytes beside it, put together by picture_entries(). The overloads that take a Picture or a
 * QImage check their input and hand it to the one that takes raw rows, which gets its size from
 * bitmap_size() before it allocates. Failure is an empty optional at each stage; picture_entries()
 * then leaves the bitmap out and still carries the file. Nothing is kept between calls, so the
 * work can be done on a worker thread.
 */
#include "shell/messages/clipboard_picture.hpp"

#include "ui/pictures.hpp"

#include <QMimeData>

#include <cstring>

namespace wemb::shell::messages {

namespace {

constexpr std::uint64_t kHeader = 40;

// Writes the lowest byte first, as the bitmap header requires, whatever the machine's own byte
// order: 40 becomes 28 00 00 00 in hex.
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
    // Each step is checked, since a wrapped product would look small and pass the limit below. For
    // 100 × 50 the steps give 5000 pixels, 20000 bytes and 20040 with the header.
    if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, 4u, &bytes) ||
        __builtin_add_overflow(bytes, kHeader, &total))
        return std::nullopt;
    if (total > limit.value_or(pictures::kMemoryLimit))
        return std::nullopt;
    return total;
}

std::optional<QByteArray> device_bitmap(const std::uint8_t *bgra, std::uint32_t width, std::uint32_t height,
                                        std::size_t stride) {
    if (bgra == nullptr || width == 0 || height == 0 || stride < std::size_t{width} * 4)
        return std::nullopt;
    const auto size = bitmap_size(width, height);
    // The header's fields are 32-bit: a bitmap they cannot describe is refused as well.
    if (!size || *size - kHeader > 0xFFFFFFFFu)
        return std::nullopt;
    QByteArray out(qsizetype(*size), '\0');
    char *d = out.data();
    put32(d + 0, 40);
    put32(d + 4, width);
    // A positive height tells the reader of the bitmap that its rows run from the bottom up, so it
    // has to agree with the copying order below.
    put32(d + 8, height);
    put16(d + 12, 1);
    put16(d + 14, 32);
    put32(d + 16, 0);
    put32(d + 20, std::uint32_t(*size - kHeader));
    // The rows from the bottom up, each already in the bitmap's blue, green, red, alpha order.
    const std::size_t row = std::size_t{width} * 4;
    char *pixel = d + kHeader;
    for (std::uint32_t y = height; y-- > 0; pixel += row)
        std::memcpy(pixel, bgra + std::size_t{y} * stride, row);
    return out;
}

std::optional<QByteArray> device_bitmap(const pictures::Picture &picture) {
    // The overload for raw rows gets a bare pointer and cannot see how long the buffer is, so a
    // short one has to be refused here.
    if (picture.bgra.size() < std::size_t{picture.width} * picture.height * 4)
        return std::nullopt;
    return device_bitmap(picture.bgra.data(), picture.width, picture.height, std::size_t{picture.width} * 4);
}

std::optional<QByteArray> device_bitmap(const QImage &picture) {
    if (picture.isNull())
        return std::nullopt;
    // Format_ARGB32 is blue, green, red, alpha in memory on the little-endian machines the program runs on.
    const QImage bgra = picture.convertToFormat(QImage::Format_ARGB32);
    if (bgra.isNull())
        return std::nullopt;
    return device_bitmap(bgra.constBits(), std::uint32_t(bgra.width()), std::uint32_t(bgra.height()),
                         std::size_t(bgra.bytesPerLine()));
}

QString image_type(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG"))
        return QStringLiteral("image/png");
    // RIFF is a container that other formats use too, so the name at bytes 8 to 11 decides.
    if (bytes.size() >= 13 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

std::unique_ptr<QMimeData> picture_entries(std::string_view bytes, const std::optional<QByteArray> &bitmap) {
    auto entries = std::make_unique<QMimeData>();
    if (bitmap)
        entries->setData(kBitmapFormat, *bitmap);
    entries->setData(image_type(bytes), QByteArray(bytes.data(), qsizetype(bytes.size())));
    return entries;
}

} // namespace wemb::shell::messages
