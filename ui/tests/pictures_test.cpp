#include <link.h>

#include <QBuffer>
#include <QImageWriter>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string_view>
#include <thread>

#include "ui/pictures.hpp"
#include "ui/testing/hostile_pictures.hpp"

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

// What a peer's small file makes a decoder allocate or go through is read from its header and bounded
// before any decoder runs: the canvas of an animation, the coefficients of a progressive JPEG, its
// scans, and the screen of a GIF that reports a one-pixel frame.
TEST(Pictures, HeadersTellWhatDecodingTakesBeforeItRuns) {
    using namespace wemb::testing::pictures;
    const std::string small_jpeg = progressive_jpeg(64, 0);
    const struct {
        const char *what;
        std::string bytes;
        QSize stored;
        bool decodes;
    } cases[] = {
        {"an animated WebP on a small canvas", animated_webp(64, 3), {64, 64}, true},
        {"an animated WebP on an 11000 px canvas", animated_webp(11000, 100), {11000, 11000}, false},
        {"a progressive JPEG", small_jpeg, {64, 64}, true},
        // Its coefficients alone would take 768 MB.
        {"a progressive JPEG claiming 16000 px", claiming(small_jpeg, 16000, 16000), {16000, 16000}, false},
        {"a JPEG of 11500 px and 100 more scans",
         claiming(progressive_jpeg(64, 100), 11500, 11500),
         {11500, 11500},
         false},
        {"a JPEG of 10,000 scans", progressive_jpeg(64, 10'000), {64, 64}, false},
        // Within the bound of scans, but forty passes over 64 million pixels.
        {"a JPEG of 8000 px and 40 scans",
         claiming(progressive_jpeg(64, 30), 8000, 8000),
         {8000, 8000},
         false},
        {"a GIF of one pixel", pixel_gif(), {1, 1}, true},
        {"a GIF of one pixel on a 65535 px screen", pixel_gif(65535, 65535), {65535, 65535}, false},
    };
    for (const auto &c : cases) {
        const auto needs = needs_of(c.bytes, 800);
        ASSERT_TRUE(needs) << c.what;
        EXPECT_EQ(needs->stored, c.stored) << c.what;
        EXPECT_EQ(decode(c.bytes, 800).has_value(), c.decodes) << c.what;
    }
    EXPECT_GT(needs_of(progressive_jpeg(64, 0), 800)->scans, 1u);
    EXPECT_FALSE(needs_of("\xFF\xD8\xFF\xE0", 800)) << "a JPEG without its frame";
}

// A PNG of an IHDR chunk and the end chunk alone: what its header claims, for the checks made before any
// decoder runs.
std::string png_header(std::uint32_t side, std::uint8_t depth, std::uint8_t colour, std::uint8_t interlace) {
    std::string b("\x89PNG\r\n\x1A\n", 8);
    auto be = [&](std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            b += char((v >> (8 * i)) & 0xFF);
    };
    be(13);
    b += "IHDR";
    be(side);
    be(side);
    b += char(depth);
    b += char(colour);
    b += std::string(2, '\0');
    b += char(interlace);
    be(0);
    be(0);
    b += "IEND";
    be(0);
    return b;
}

// A PNG that the decoder takes whole (16 bits a channel, interlaced, a palette, grey alone) goes through a
// second copy of the whole on its way to its size, and is counted with it: at 8000 px such pictures held
// 733-990 MB under a bound of 512.
TEST(Pictures, PngsThatDecodeWholeCountTheirSecondCopy) {
    const struct {
        const char *what;
        std::uint8_t depth, colour, interlace;
        std::uint64_t per_pixel;
    } cases[] = {
        {"8-bit colour, reduced row by row", 8, 2, 0, 4},
        {"8-bit colour and alpha", 8, 6, 0, 4},
        {"8-bit grey and alpha", 8, 4, 0, 4},
        {"16-bit colour and alpha", 16, 6, 0, 16},
        {"16-bit grey", 16, 0, 0, 16},
        {"interlaced 8-bit colour", 8, 2, 1, 8},
        {"an 8-bit palette", 8, 3, 0, 8},
        {"8-bit grey", 8, 0, 0, 8},
        {"1-bit grey", 1, 0, 0, 8},
    };
    constexpr std::uint32_t kSide = 1000;
    const std::uint64_t fitted_copies = 2ull * 800 * 800 * 4;
    for (const auto &c : cases) {
        const auto needs = needs_of(png_header(kSide, c.depth, c.colour, c.interlace), 800);
        ASSERT_TRUE(needs) << c.what;
        EXPECT_EQ(needs->memory, std::uint64_t(kSide) * kSide * c.per_pixel + fitted_copies) << c.what;
    }
    // Refused from the header: a 16-bit picture of 6000 px, an interlaced or palette one of 8200.
    EXPECT_FALSE(decode(png_header(6000, 16, 6, 0), 800));
    EXPECT_FALSE(decode(png_header(8200, 8, 2, 1), 800));
    EXPECT_FALSE(decode(png_header(8200, 8, 3, 0), 800));
}

// Decodes share one budget of memory: one waits while another holds what it needs, one alone always
// goes, and a stop ends a wait as it ends a decode.
TEST(Pictures, DecodesShareABudgetAndStopWhenAsked) {
    Budget budget(100);
    ASSERT_TRUE(budget.take(60, nullptr));
    std::atomic<bool> taken{false};
    std::thread second([&] { taken = budget.take(60, nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken) << "60 more do not fit beside 60";
    budget.give(60);
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(budget.held(), 60u);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> waited{true};
    std::thread stopped([&] { waited = budget.take(50, stop); });
    stop->store(true);
    budget.wake();
    stopped.join();
    EXPECT_FALSE(waited);
    budget.give(60);
    EXPECT_TRUE(budget.take(1000, nullptr)) << "alone, more than the budget goes";
    budget.give(1000);

    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::green);
    const std::string png = encode(image, "png");
    EXPECT_TRUE(decode(png, 64, std::make_shared<std::atomic<bool>>(false), &budget));
    EXPECT_EQ(budget.held(), 0u) << "a decode gives its needs back";
    EXPECT_FALSE(decode(png, 64, std::make_shared<std::atomic<bool>>(true), &budget));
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
