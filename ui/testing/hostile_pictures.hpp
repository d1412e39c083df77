// Pictures a hostile peer sends, small as files and huge once a decoder takes them at their word: an
// animation on a vast canvas, a JPEG whose frame claims another size, one of endless scans, a GIF of
// one pixel on a vast screen. Made here from pictures Qt writes, for the decoder's tests, the window's
// and its benchmark.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <string>
#include <string_view>

namespace wemb::testing::pictures {

inline std::string le(std::uint32_t v, int bytes) {
    std::string out(std::size_t(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        out[std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return out;
}

inline std::string chunk(std::string_view fourcc, const std::string &data) {
    std::string out = std::string(fourcc) + le(std::uint32_t(data.size()), 4) + data;
    if (data.size() % 2 != 0)
        out += '\0';
    return out;
}

inline std::string written(const QImage &image, const char *format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes.toStdString();
}

// An animated WebP of `frames` frames of one pixel on a canvas of side × side.
inline std::string animated_webp(std::uint32_t side, int frames) {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    // The still picture's own image chunk, its header and padding included.
    const std::string image = written(pixel, "webp").substr(12);
    std::string body =
        chunk("VP8X", std::string(1, '\x12') + std::string(3, '\0') + le(side - 1, 3) + le(side - 1, 3)) +
        chunk("ANIM", le(0, 4) + le(0, 2));
    const std::string frame =
        chunk("ANMF", le(0, 3) + le(0, 3) + le(0, 3) + le(0, 3) + le(40, 3) + std::string(1, '\0') + image);
    for (int i = 0; i < frames; ++i)
        body += frame;
    return "RIFF" + le(std::uint32_t(body.size() + 4), 4) + "WEBP" + body;
}

// A progressive JPEG of side × side whose last scan comes again `again` more times.
inline std::string progressive_jpeg(int side, int again) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    std::string jpeg = written(image, "jpeg", true);
    const std::size_t last = jpeg.rfind("\xFF\xDA");
    const std::string scan = jpeg.substr(last, jpeg.size() - 2 - last);
    std::string more;
    for (int i = 0; i < again; ++i)
        more += scan;
    jpeg.insert(jpeg.size() - 2, more);
    return jpeg;
}

// The JPEG with a frame header that claims width × height: the few bytes of its scans stand for a
// picture of any size.
inline std::string claiming(std::string jpeg, std::uint32_t width, std::uint32_t height) {
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == '\xFF' && (jpeg[at + 1] == '\xC0' || jpeg[at + 1] == '\xC2')) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xFF);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xFF);
            break;
        }
    return jpeg;
}

// A GIF of one pixel; on a logical screen of width × height when given.
inline std::string pixel_gif(std::uint32_t width = 1, std::uint32_t height = 1) {
    std::string gif =
        QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==").toStdString();
    gif.replace(6, 2, le(width, 2));
    gif.replace(8, 2, le(height, 2));
    return gif;
}

} // namespace wemb::testing::pictures
