// Pictures through the loopback room's VP8 encoder and decoder, with the camera's settings and a shared
// screen's: what the peer decodes stays close to what was sent while the content moves.
#include "room/codecs.hpp"
#include "room/fake.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace wemb_room;

// Lines of dark strokes on a light page, scrolled up by `top` rows, grey chroma.
I420Frame page(std::uint32_t width, std::uint32_t height, std::uint32_t top) {
    auto f = I420Frame::blank(width, height);
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::uint32_t y = r + top, line = y / 16, in_line = y % 16;
        for (std::uint32_t c = 0; c < width; ++c) {
            const std::uint32_t glyph = (c / 6) * 31 + line * 7;
            const bool ink = in_line >= 3 && in_line < 12 && (c / 6) % 8 != 7 &&
                             ((glyph * 2654435761u) >> ((in_line + c % 6) % 24) & 1) && c % 6 < 4;
            f.y[std::size_t(r) * f.stride_y + c] = ink ? 30 : 220;
        }
    }
    std::fill(f.u.begin(), f.u.end(), 128);
    std::fill(f.v.begin(), f.v.end(), 128);
    return f;
}

double mean_luma_error(const I420Frame &a, const I420Frame &b) {
    double sum = 0;
    for (std::uint32_t r = 0; r < a.height; ++r)
        for (std::uint32_t c = 0; c < a.width; ++c)
            sum += std::abs(int(a.y[std::size_t(r) * a.stride_y + c]) -
                            int(b.y[std::size_t(r) * b.stride_y + c]));
    return sum / (double(a.width) * a.height);
}

TEST(Codecs, MovingPicturesDecodeCloseToWhatWasSent) {
    for (const bool screen : {false, true}) {
        PictureEncoder encoder(640, 360, {1'500'000, 30}, screen);
        PictureDecoder decoder;
        double worst = 0;
        int decoded = 0;
        for (std::uint32_t n = 0; n < 60; ++n) {
            const auto sent = page(640, 360, 2 * n);
            const auto data = encoder.encode(sent, n == 0);
            ASSERT_FALSE(data.empty()) << screen << " " << n;
            EXPECT_EQ(data[0] == 1, n == 0) << screen << " " << n; // a key picture first, then changes
            auto got = decoder.decode(data);
            ASSERT_TRUE(got) << screen << " " << n;
            ASSERT_EQ(got->width, 640u);
            ASSERT_EQ(got->height, 360u);
            worst = std::max(worst, mean_luma_error(sent, *got));
            ++decoded;
        }
        EXPECT_EQ(decoded, 60);
        EXPECT_LT(worst, 4.0) << screen; // a picture two rows behind is off by far more
    }
}

// After a missed picture the decoder takes nothing but a key picture: the changes that follow would be
// drawn on a reference it does not hold.
TEST(Codecs, AfterAMissedPictureOnlyAKeyPictureDecodes) {
    PictureEncoder encoder(320, 180, {300'000, 30});
    PictureDecoder decoder;
    EXPECT_FALSE(decoder.keyed());
    ASSERT_TRUE(decoder.decode(encoder.encode(page(320, 180, 0), true)));
    ASSERT_TRUE(decoder.decode(encoder.encode(page(320, 180, 2), false)));
    EXPECT_TRUE(decoder.keyed());
    encoder.encode(page(320, 180, 4), false); // dropped on the way
    decoder.lost();
    EXPECT_FALSE(decoder.decode(encoder.encode(page(320, 180, 6), false)));
    EXPECT_FALSE(decoder.keyed());
    auto got = decoder.decode(encoder.encode(page(320, 180, 8), true));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 320u);
    EXPECT_TRUE(decoder.keyed());
}

} // namespace

// A key picture larger than a member sends is refused before the codec sees it, whatever the first byte
// claims, and so are the pictures that refer to it: the decoder takes the next key picture it may.
TEST(Codecs, AKeyPictureLargerThanAMemberSendsIsNotDecoded) {
    struct Case {
        std::uint32_t width, height;
        bool decoded;
    } cases[] = {{1280, 720, true}, {1282, 720, false}, {1280, 722, false}, {720, 1280, false}};
    for (const auto &c : cases) {
        PictureEncoder encoder(c.width, c.height, {1'000'000, 30});
        PictureDecoder decoder;
        auto key = encoder.encode(page(c.width, c.height, 0), true);
        ASSERT_FALSE(key.empty()) << c.width << "x" << c.height;
        key[0] = 0; // a sender may call it anything
        EXPECT_EQ(decoder.decode(key).has_value(), c.decoded) << c.width << "x" << c.height;
        EXPECT_EQ(decoder.refused(), !c.decoded) << c.width << "x" << c.height;
        EXPECT_EQ(decoder.decode(encoder.encode(page(c.width, c.height, 2), false)).has_value(), c.decoded)
            << c.width << "x" << c.height;
    }

    // Between the pictures of a stream it takes: the stream's next change is refused, its next key taken.
    PictureEncoder small(320, 180, {300'000, 30}), large(1920, 1080, {1'000'000, 30});
    PictureDecoder decoder;
    ASSERT_TRUE(decoder.decode(small.encode(page(320, 180, 0), true)));
    EXPECT_FALSE(decoder.decode(large.encode(page(1920, 1080, 0), true)));
    EXPECT_FALSE(decoder.keyed());
    EXPECT_FALSE(decoder.decode(small.encode(page(320, 180, 2), false)));
    EXPECT_FALSE(decoder.refused()); // not decoded, but not for its size
    auto got = decoder.decode(small.encode(page(320, 180, 4), true));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 320u);
}
