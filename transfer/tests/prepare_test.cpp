// Pictures made ready for sending: the memory limit checked before decoding, the orientation mark, the
// format named by the file's extension, Lanczos resampling and the form of the JPEG files written.
#include "transfer/prepare.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace wemb::attach {
namespace {

// The view does not own the bytes, so the string has to outlive its use.
std::span<const std::uint8_t> span_of(const std::string &s) {
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

// Left half red, right half blue.
Rgb halves(std::uint32_t w, std::uint32_t h) {
    // The pixels start at zero and green is never set. With an odd width the middle column is
    // blue, since w / 2 rounds down.
    Rgb p{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto *px = &p.pixels[(std::size_t{y} * w + x) * 3];
            px[0] = x < w / 2 ? 230 : 10;
            px[2] = x < w / 2 ? 10 : 230;
        }
    return p;
}

// Four bytes per pixel, red first and blue third. The caller keeps x and y inside the picture.
const std::uint8_t *at(const Picture &p, std::uint32_t x, std::uint32_t y) {
    return &p.rgba[(std::size_t{y} * p.width + x) * 4];
}

// An EXIF segment whose only entry is the orientation, put after the JFIF segment.
std::string with_orientation(const std::string &jpeg, std::uint8_t orientation) {
    // The lengths are given because these literals contain zero bytes, at which a plain conversion
    // to a string would stop.
    const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +
                             std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(orientation) +
                             std::string("\0\0", 2) + std::string("\0\0\0\0", 4);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes but not the marker: a body of 32 bytes gives
    // 34.
    const std::size_t length = body.size() + 2;
    const std::string segment = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
    // The first segment's length is read from bytes 4 and 5, after the start mark and the
    // segment's marker. A length of 16 puts the cut at byte 20.
    const std::size_t app0 = 4 + ((std::uint8_t(jpeg[4]) << 8) | std::uint8_t(jpeg[5]));
    return jpeg.substr(0, app0) + segment + jpeg.substr(app0);
}

// The two wrapping cases both come to exactly 2^64, which is 0 in 64 bits and would pass a check
// that simply multiplied. The limit itself is still allowed, even when it is 0.
TEST(Prepare, TheMemoryLimitIsCheckedWithoutOverflow) {
    struct Case {
        std::uint64_t w, h, limit;
        bool within;
    };
    const Case cases[] = {
        {8192, 16384, kDecodeLimit, true},      // exactly 512 MiB
        {8192, 16385, kDecodeLimit, false},     // one row more
        {1ull << 32, 1ull << 32, ~0ull, false}, // the pixel count wraps
        {1ull << 62, 1, ~0ull, false},          // the byte count wraps
        {0, 5, 0, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(within_limit(c.w, c.h, c.limit), c.within) << c.w << " x " << c.h;
}

TEST(Prepare, AHugePictureIsRefusedFromItsHeader) {
    // A PNG that declares 60000 × 60000 pixels (13.4 GB) and holds none.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) +
                            std::string("\0\0\xea\x60\0\0\xea\x60\x08\x06\0\0\0", 13) +
                            std::string("\x80\xd2\x75\x42", 4) +
                            std::string("\0\0\0\0IDAT\x35\xaf\x06\x1e", 12);
    auto got = decode_with(span_of(png), {});
    ASSERT_FALSE(got);
    // The text matters: the file has no pixel data, so an attempt to decode it would fail too, but
    // for another reason.
    EXPECT_EQ(got.error(), "the picture is larger than the memory limit");
    // A small limit refuses a small picture in the same way.
    auto jpeg = baseline_jpeg(halves(64, 64), 85);
    ASSERT_TRUE(jpeg);
    // The limit counts four bytes per decoded pixel: 64 × 64 × 4 = 16,384 is accepted and 16,383
    // refused.
    EXPECT_FALSE(decode_with(span_of(*jpeg), {.limit = 64 * 64 * 4 - 1, .upright = true, .name = {}}));
    EXPECT_TRUE(decode_with(span_of(*jpeg), {.limit = 64 * 64 * 4, .upright = true, .name = {}}));
}

TEST(Prepare, TheOrientationMarkTurnsThePictureOrNot) {
    auto jpeg = baseline_jpeg(halves(40, 20), 90);
    ASSERT_TRUE(jpeg);
    const std::string turned = with_orientation(*jpeg, 6);
    // The mark 6 swaps the sides, so 40 × 20 becomes 20 × 40. The sampled rows 5 and 35 lie well
    // away from the colour border at 20, and the bound of 180 leaves room for JPEG losses from
    // 230.
    auto upright = decode(span_of(turned));
    ASSERT_TRUE(upright) << upright.error();
    ASSERT_EQ(upright->width, 20u);
    ASSERT_EQ(upright->height, 40u);
    // Turned a quarter clockwise: the stored left half is now the top.
    EXPECT_GT(at(*upright, 10, 5)[0], 180);
    EXPECT_GT(at(*upright, 10, 35)[2], 180);
    auto stored = decode_with(span_of(turned), {.limit = kDecodeLimit, .upright = false, .name = {}});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width, 40u);
    EXPECT_EQ(stored->height, 20u);
}

TEST(Prepare, AFormatIsFoundByContentOrNamedByTheExtension) {
    // An uncompressed true-colour TGA of 2 × 1 pixels, bottom-up, blue-green-red order.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 1;
    tga[16] = 24;
    tga += std::string("\x00\x00\xff\xff\x00\x00", 6);
    tga += std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);
    // The extension is in capitals, so it must be matched without regard to case.
    auto named = decode_with(span_of(tga), {.limit = kDecodeLimit, .upright = true, .name = "photo.TGA"});
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(named->width, 2u);
    // The first pixel is stored as 0, 0, 255 in blue-green-red order and must come out red; the
    // second is blue.
    EXPECT_EQ(at(*named, 0, 0)[0], 255);
    EXPECT_EQ(at(*named, 1, 0)[2], 255);
    // Text under a picture's name is not a picture.
    EXPECT_FALSE(decode_with(span_of(std::string("just some words, not a photo")),
                             {.limit = kDecodeLimit, .upright = true, .name = "a.jpg"}));
}

TEST(Prepare, LanczosKeepsFlatColourAndFollowsEdges) {
    // Lanczos weights are partly negative, and a flat picture keeps its value of 77 only if they
    // add up to one at every output pixel, the borders included.
    Rgb flat{30, 20, std::vector<std::uint8_t>(30 * 20 * 3, 77)};
    const Rgb down = lanczos3(flat, 7, 5);
    ASSERT_EQ(down.pixels.size(), 7u * 5 * 3);
    for (auto v : down.pixels)
        EXPECT_EQ(v, 77);
    // Doubling the width puts the last pixel of the first row at index 15, where offset 2 is its
    // blue byte.
    const Rgb up = lanczos3(halves(8, 2), 16, 4);
    EXPECT_GT(up.pixels[0], 200);            // left edge red
    EXPECT_GT(up.pixels[(15) * 3 + 2], 200); // right edge blue
    const Rgb same = lanczos3(flat, 30, 20);
    EXPECT_EQ(same.pixels, flat.pixels);
    // In a width of 10 the colours change at column 5, so the cut takes column 4, still red, and
    // column 5, already blue.
    const Rgb part = crop(halves(10, 4), 4, 1, 2, 2);
    EXPECT_EQ(part.pixels[0], 230);
    EXPECT_EQ(part.pixels[3], 10);
}

// The segments of a JPEG file up to the scan: marker and body.
std::vector<std::pair<std::uint8_t, std::string>> segments(const std::string &jpeg) {
    std::vector<std::pair<std::uint8_t, std::string>> out;
    // Starts after the two-byte start mark. Each step needs a marker and a length, four bytes, to
    // be present.
    std::size_t i = 2;
    while (i + 4 <= jpeg.size() && std::uint8_t(jpeg[i]) == 0xFF) {
        const std::uint8_t marker = std::uint8_t(jpeg[i + 1]);
        const std::size_t length = (std::uint8_t(jpeg[i + 2]) << 8) | std::uint8_t(jpeg[i + 3]);
        out.emplace_back(marker, jpeg.substr(i + 4, length - 2));
        // Compressed data follows the scan header without lengths of its own, so the walk cannot
        // go on past it.
        if (marker == 0xDA)
            break;
        i += 2 + length;
    }
    return out;
}

TEST(Prepare, TheJpegIsBaselineFullColourWithTheStandardTables) {
    struct Case {
        int quality;
        int luma0, chroma0, luma_last;
    };
    // Scaled entries of the standard tables (16, 17 and 99 at their first and last places).
    const Case cases[] = {{85, 5, 5, 30}, {75, 8, 9, 50}, {65, 11, 12, 69}, {55, 14, 15, 89}};
    // Quality 85 scales by 200 - 2 × 85 = 30 percent, so 16 becomes (16 × 30 + 50) / 100 = 5 and
    // 99 becomes 30, both rounded down.
    for (const auto &c : cases) {
        auto jpeg = baseline_jpeg(halves(24, 16), c.quality);
        ASSERT_TRUE(jpeg);
        ASSERT_EQ(jpeg->substr(0, 2), "\xFF\xD8");
        const auto segs = segments(*jpeg);
        ASSERT_FALSE(segs.empty());
        EXPECT_EQ(segs[0].first, 0xE0);
        EXPECT_EQ(segs[0].second.substr(0, 5), std::string("JFIF\0", 5));
        std::vector<std::string> tables;
        bool sof0 = false;
        int huffman = 0;
        for (const auto &[marker, body] : segs) {
            // Any other marker fails, such as the one for a progressive frame or for EXIF data.
            EXPECT_TRUE(marker == 0xE0 || marker == 0xDB || marker == 0xC0 || marker == 0xC4 ||
                        marker == 0xDA)
                << "marker " << int(marker);
            // One segment may carry several tables. Each takes 65 bytes, an identifying byte and
            // 64 entries, so entry 1 is the first value and entry 64 the last.
            if (marker == 0xDB)
                for (std::size_t k = 0; k + 65 <= body.size(); k += 65)
                    tables.push_back(body.substr(k, 65));
            if (marker == 0xC0) {
                sof0 = true;
                // Byte 5 of the frame header is the number of components. Three bytes follow for
                // each, the second being its sampling factors, and 0x11 means full resolution.
                ASSERT_EQ(std::uint8_t(body[5]), 3);
                for (int comp = 0; comp < 3; ++comp)
                    EXPECT_EQ(std::uint8_t(body[6 + comp * 3 + 1]), 0x11) << "no chroma subsampling";
            }
            if (marker == 0xC4)
                ++huffman;
        }
        EXPECT_TRUE(sof0) << "sequential DCT";
        ASSERT_EQ(tables.size(), 2u);
        EXPECT_EQ(std::uint8_t(tables[0][1]), c.luma0) << c.quality;
        EXPECT_EQ(std::uint8_t(tables[0][64]), c.luma_last) << c.quality;
        EXPECT_EQ(std::uint8_t(tables[1][1]), c.chroma0) << c.quality;
        EXPECT_GE(huffman, 1);
    }
    EXPECT_FALSE(baseline_jpeg(Rgb{0, 0, {}}, 85));
}

TEST(Prepare, QualitiesAreTriedUntilOneFits) {
    const std::array<int, 4> qualities{85, 75, 65, 55};
    // Stands in for the encoder: it notes each quality asked for and returns a string of the
    // listed size, or an error for a quality that is not listed.
    auto sizes = [](std::map<int, std::size_t> by_quality, std::vector<int> *tried) {
        return [by_quality, tried](int q) -> std::expected<std::string, std::string> {
            tried->push_back(q);
            if (!by_quality.contains(q))
                return std::unexpected(std::string("broken"));
            return std::string(by_quality.at(q), 'j');
        };
    };
    struct Case {
        const char *what;
        std::map<int, std::size_t> by_quality;
        std::optional<int> chosen;
        std::vector<int> tried;
        bool error;
    };
    const Case cases[] = {
        {"exactly the limit at the first try", {{85, 100}}, 85, {85}, false},
        {"one byte over goes on", {{85, 101}, {75, 100}}, 75, {85, 75}, false},
        {"none fits", {{85, 900}, {75, 800}, {65, 700}, {55, 101}}, std::nullopt, {85, 75, 65, 55}, false},
        {"an encoder error ends the tries", {{85, 900}}, std::nullopt, {85, 75}, true},
    };
    for (const auto &c : cases) {
        std::vector<int> tried;
        auto got = first_within(qualities, 100, sizes(c.by_quality, &tried));
        EXPECT_EQ(tried, c.tried) << c.what;
        // An encoder error and no fitting quality are different results: the first is an error,
        // the second a success that holds nothing. The list of tries also shows that no quality is
        // encoded after one fits.
        ASSERT_EQ(!got, c.error) << c.what;
        if (!got)
            continue;
        ASSERT_EQ(got->has_value(), c.chosen.has_value()) << c.what;
        if (*got) {
            EXPECT_EQ((*got)->quality, *c.chosen) << c.what;
        }
    }
}

} // namespace
} // namespace wemb::attach
