#include <link.h>

#include <QBuffer>
#include <QImageWriter>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "ui/pictures.hpp"

namespace wemb::pictures {
namespace {

std::string encode(const QImage &image, const char *format, QImageIOHandler::Transformations turn = {}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(turn);
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
    return bytes.toStdString();
}

TEST(Pictures, AnExifTurnedPhotoComesUprightAndFitsTheLimit) {
    // Stored 4000 × 3000 with a red left half; orientation 6 means "turn 90 degrees clockwise to show".
    QImage stored(4000, 3000, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 3000; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(stored.scanLine(y)), 2000, qRgb(255, 0, 0));
    const std::string jpeg = encode(stored, "jpeg", QImageIOHandler::TransformationRotate90);
    auto picture = decode(jpeg, 2560);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(1920, 2560));
    // The left half, turned clockwise, is now the top.
    EXPECT_GT(picture->pixelColor(960, 100).red(), 200);
    EXPECT_GT(picture->pixelColor(960, 2460).blue(), 200);
}

TEST(Pictures, SmallPicturesKeepTheirSizeAndPixels) {
    QImage rgba(200, 100, QImage::Format_RGBA8888);
    rgba.fill(QColor(10, 20, 30, 128));
    auto picture = decode(encode(rgba, "png"), 256);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(200, 100));
    // Blue, green, red, alpha in memory, the alpha not multiplied in.
    const uchar *pixel = picture->constBits();
    EXPECT_EQ(pixel[0], 30);
    EXPECT_EQ(pixel[1], 20);
    EXPECT_EQ(pixel[2], 10);
    EXPECT_EQ(pixel[3], 128);
}

TEST(Pictures, DamagedOrOversizedBytesGiveNone) {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::green);
    const std::string jpeg = encode(image, "jpeg");
    // A PNG header that claims 100000 × 100000 pixels: refused before anything is allocated.
    QImage tiny(1, 1, QImage::Format_RGB32);
    std::string huge = encode(tiny, "png");
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            huge[at + std::size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put(16, 100000);
    put(20, 100000);
    // The header's checksum, so that only the size is wrong.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(huge[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    put(29, ~crc);
    for (const std::string &bad :
         {std::string(), std::string("just some text"), jpeg.substr(0, jpeg.size() / 3), huge})
        EXPECT_FALSE(decode(bad, 256)) << bad.size();
}

TEST(Pictures, OnlyPngJpegWebpAndGifDecode) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">)"
                            R"(<rect width="40" height="30" fill="red"/></svg>)";
    const struct {
        const char *format;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"png", encode(image, "png"), true},   {"jpeg", encode(image, "jpeg"), true},
        {"webp", encode(image, "webp"), true}, {"svg", svg, false},
        {"bmp", encode(image, "bmp"), false},  {"ppm", encode(image, "ppm"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decode(c.bytes, 64).has_value(), c.decodes) << c.format;
}

// The image format plugins loaded in this process, by file name.
std::set<std::string> format_plugins() {
    std::set<std::string> out;
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            const std::string_view name = info->dlpi_name;
            if (name.find("/imageformats/") != std::string_view::npos)
                static_cast<std::set<std::string> *>(data)->emplace(name.substr(name.rfind('/') + 1));
            return 0;
        },
        &out);
    return out;
}

TEST(Pictures, AKnownFormatLoadsOnlyItsOwnDecoder) {
    // Written out, not encoded here: an encoder asked for a format may load every plugin to find it.
    const std::string png =
        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHw"
                               "AFBQIAX8jx0gAAAABJRU5ErkJggg==")
            .toStdString();
    const std::string gif =
        QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==").toStdString();
    const auto before = format_plugins();
    ASSERT_TRUE(decode(png, 16));
    EXPECT_EQ(format_plugins(), before); // Qt decodes PNG itself
    ASSERT_TRUE(decode(gif, 16));
    for (const auto &name : format_plugins())
        if (!before.contains(name)) {
            EXPECT_EQ(name, "libqgif.so");
        }
}

TEST(Pictures, FittingRoundsAndNeverEnlarges) {
    EXPECT_EQ(fitted({4000, 3000}, 2560), QSize(2560, 1920));
    EXPECT_EQ(fitted({200, 100}, 256), QSize(200, 100));
    EXPECT_EQ(fitted({10000, 3}, 256), QSize(256, 1));
    EXPECT_EQ(fitted({333, 1000}, 100), QSize(33, 100));
}

TEST(Pictures, RetiredPicturesAreLetGoOncePerRetirement) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    EXPECT_EQ(retired(), 0u);
    retire(picture);
    retire(picture);
    EXPECT_EQ(retired(), 2u);
    QQuickWindow window;
    let_go(window);
    EXPECT_EQ(retired(), 0u);
    let_go(window); // an empty queue: nothing happens
}

} // namespace
} // namespace wemb::pictures
