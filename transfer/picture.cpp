/*
 * Encodes pixel buffers as JPEG: a still picture is scaled through Qt to the size asked for, while
 * a video frame keeps its size and goes through baseline_jpeg. Both check the buffer against the
 * stated dimensions before reading a pixel, and return nothing when it is too short.
 */
#include "transfer/picture.hpp"
#include "transfer/prepare.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace {

std::optional<std::string> encode_jpeg(const QImage &image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Qt reads a quality of -1 as its default, so clamping keeps a negative value at the lowest
    // quality instead.
    if (!image.save(&buffer, "JPEG", std::clamp(quality, 1, 100))) {
        return std::nullopt;
    }
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

} // namespace

namespace wemb::attach {

std::expected<Picture, std::string> decode(std::span<const std::uint8_t> bytes) {
    return decode_with(bytes, DecodeOptions{});
}

std::optional<std::string> jpeg(const Picture &picture, std::uint32_t width, std::uint32_t height,
                                int quality) {
    constexpr std::uint32_t most_side = 32'767;
    // The side limit is tested before the product, which then stays below 2^32, and keeps the
    // casts to int in range. A 100 by 50 picture needs 20,000 bytes.
    if (picture.width == 0 || picture.height == 0 || picture.width > most_side ||
        picture.height > most_side || width == 0 || height == 0 || width > most_side || height > most_side ||
        picture.rgba.size() < std::size_t{picture.width} * picture.height * 4) {
        return std::nullopt;
    }
    // Wraps the pixels without copying them, so picture must stay alive while source is used.
    const QImage source(picture.rgba.data(), static_cast<int>(picture.width),
                        static_cast<int>(picture.height), static_cast<qsizetype>(picture.width) * 4,
                        QImage::Format_RGBA8888);
    // Stretches to exactly width by height, so the caller must choose matching proportions. JPEG
    // has no alpha, hence RGB888.
    const QImage scaled = source
                              .scaled(static_cast<int>(width), static_cast<int>(height),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB888);
    if (scaled.isNull()) {
        return std::nullopt;
    }
    return encode_jpeg(scaled, quality);
}

} // namespace wemb::attach

namespace wemb::video {

std::optional<std::string> jpeg(const Frame &frame, int quality) {
    // Counts whole rows by division, so large dimensions cannot overflow: at 4 by 2, 32 bytes give
    // 2 rows, but 31 give 1 and are refused.
    if (frame.width == 0 || frame.height == 0 || frame.bgra.size() / 4 / frame.width < frame.height)
        return std::nullopt;
    attach::Rgb rgb;
    rgb.width = frame.width;
    rgb.height = frame.height;
    rgb.pixels.resize(std::size_t(frame.width) * frame.height * 3);
    // Swaps blue and red and drops alpha: 10, 20, 30, 255 becomes 30, 20, 10.
    for (std::size_t i = 0, n = rgb.pixels.size() / 3; i < n; ++i) {
        rgb.pixels[i * 3] = frame.bgra[i * 4 + 2];
        rgb.pixels[i * 3 + 1] = frame.bgra[i * 4 + 1];
        rgb.pixels[i * 3 + 2] = frame.bgra[i * 4];
    }
    auto encoded = attach::baseline_jpeg(rgb, quality);
    if (!encoded)
        return std::nullopt;
    return std::move(*encoded);
}

} // namespace wemb::video
