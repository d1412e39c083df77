// The video decoder the clip player reads, over files that the ffmpeg command makes for each test.
#include "local-media/testing/clips.hpp"
#include "runtime/tests/wait.hpp"
#include "transfer/engine.hpp"
#include "transfer/video.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>

namespace {

using namespace wemb::video;
namespace fixtures = wemb::video::testing;
using decode::fitted;

TEST(VideoFitted, LongerSideBroughtDownToEvenSides) {
    struct Case {
        std::uint32_t w, h, most, want_w, want_h;
    };
    // 1920 × 1080 into 640 gives 1080 × 640 / 1920 = 360. The short side of 4000 × 1 would come to
    // 0.16 and is raised to 2. A limit of 0 means none, and a size that needs no reduction keeps
    // its odd sides, as 801 × 601 does. The last case has a product that does not fit in 32 bits.
    const Case cases[] = {
        {1920, 1080, 640, 640, 360}, {1080, 1920, 320, 180, 320}, {4000, 1, 640, 640, 2},
        {800, 600, 800, 800, 600},   {800, 600, 0, 800, 600},     {801, 601, 0, 801, 601},
        {3, 1001, 100, 2, 100},      {4294967295u, 1, 2, 2, 2},
    };
    for (const auto &c : cases) {
        const auto [w, h] = fitted(c.w, c.h, c.most);
        EXPECT_EQ(std::tie(w, h), std::tie(c.want_w, c.want_h)) << c.w << "x" << c.h << " into " << c.most;
    }
}

TEST(VideoFitted, FrameSizesFromFilesAreBoundedBeforeAllocating) {
    EXPECT_TRUE(decode::frame_fits(1920, 1080));
    // 8192 × 8192 is 67,108,864 pixels, or 268,435,456 bytes at 4 a pixel; one more column is
    // refused.
    EXPECT_TRUE(decode::frame_fits(8192, 8192)) << "exactly the limit";
    EXPECT_FALSE(decode::frame_fits(8193, 8192));
    EXPECT_FALSE(decode::frame_fits(0, 100));
    EXPECT_FALSE(decode::frame_fits(65536, 65536)) << "4 bytes a pixel would pass 32 bits";
    // 2^32 × 2^32 is 2^64, which wraps to 0 in 64 bits: a check on the plain product would take
    // this for a tiny frame.
    EXPECT_FALSE(decode::frame_fits(4294967296ull, 4294967296ull)) << "the product would pass 64 bits";
}

TEST(VideoFitted, QuarterTurnsOfTheDisplayMatrix) {
    // The matrix counts counter-clockwise.
    EXPECT_EQ(decode::quarter_turns(0), 0u);
    // A negative angle is clockwise, so -90 is one clockwise quarter and 90 is three.
    EXPECT_EQ(decode::quarter_turns(-90), 1u);
    EXPECT_EQ(decode::quarter_turns(180), 2u);
    EXPECT_EQ(decode::quarter_turns(-180), 2u);
    EXPECT_EQ(decode::quarter_turns(90), 3u);
    // -450 is one full turn and -90 more.
    EXPECT_EQ(decode::quarter_turns(-450), 1u);
    // The division gives NaN, which has no integer value and must count as no turn.
    EXPECT_EQ(decode::quarter_turns(0.0 / 0.0), 0u);
}

TEST(VideoDecode, TurningMovesEveryPixelWhereTheTurnSays) {
    // 3 × 2 pixels numbered 0..5 in their first byte.
    Pixels pixels(24, 0);
    for (int i = 0; i < 6; ++i)
        pixels[std::size_t(i) * 4] = std::uint8_t(i);
    // Picks the first byte of each pixel, which leaves the pixel numbers in row order.
    auto first = [](const Pixels &p) {
        std::vector<int> out;
        for (std::size_t i = 0; i < p.size(); i += 4)
            out.push_back(p[i]);
        return out;
    };
    struct Case {
        std::uint32_t quarters, w, h;
        std::vector<int> order;
    };
    // The rows are 0 1 2 and 3 4 5. After one clockwise quarter the left column, read from the
    // bottom, becomes the top row: 3 0, then 4 1, then 5 2.
    const Case cases[] = {
        {0, 3, 2, {0, 1, 2, 3, 4, 5}},
        {1, 2, 3, {3, 0, 4, 1, 5, 2}},
        {2, 3, 2, {5, 4, 3, 2, 1, 0}},
        {3, 2, 3, {2, 5, 1, 4, 0, 3}},
    };
    for (const auto &c : cases) {
        // The call turns these two along with the pixels, so every case starts from fresh ones.
        std::uint32_t w = 3, h = 2;
        const auto out = decode::turned(pixels, w, h, c.quarters);
        EXPECT_EQ(std::tie(w, h), std::tie(c.w, c.h)) << c.quarters;
        EXPECT_EQ(first(out), c.order) << c.quarters;
    }
}

TEST(VideoDecode, ATurnedVideoIsProbedAndDecodedUpright) {
    const std::string file = fixtures::turned_clip();
    ASSERT_FALSE(file.empty()) << "ffmpeg made no file";
    auto probe = probe_input(file, 0);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->width, 180u) << "stored 320 × 180, shown a quarter turned";
    EXPECT_EQ(probe->height, 320u);
    // The tolerance is one and a half frames at 10 frames a second.
    EXPECT_NEAR(probe->duration, 1.0, 0.15);
    const Frame &f = probe->frame;
    ASSERT_EQ(f.width, 180u);
    ASSERT_EQ(f.height, 320u);
    ASSERT_EQ(f.bgra.size(), 180u * 320u * 4u);
    // Points at the four bytes of one pixel in the order blue, green, red, alpha, so [0] is blue
    // and [2] is red.
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        return &f.bgra[(std::size_t(y) * f.width + x) * 4];
    };
    // The stored right half (blue) comes to the top as the file's own display turn puts it.
    EXPECT_GT(pixel(90, 10)[0], 200);
    // The bounds are loose because the colours went through lossy coding and subsampled chroma;
    // the sample points lie 10 rows from the edges, far from the seam in the middle.
    EXPECT_LT(pixel(90, 10)[2], 60);
    EXPECT_GT(pixel(90, 310)[2], 200);
    EXPECT_LT(pixel(90, 310)[0], 60);
    EXPECT_EQ(pixel(0, 0)[3], 255);

    auto small = probe_input(file, 160);
    // The limit applies to the longer shown side: 320 becomes 160 and 180 becomes 90.
    ASSERT_TRUE(small);
    EXPECT_EQ(small->frame.width, 90u) << "fitted in display orientation";
    EXPECT_EQ(small->frame.height, 160u);
    EXPECT_EQ(small->width, 180u) << "the natural size is before fitting";
}

TEST(VideoDecode, EveryPixelComesOutOpaque) {
    // The scaler's same-size and resizing paths, a picture with its own alpha, and a turned one.
    struct Case {
        const char *what;
        std::string file;
        std::uint32_t most;
    };
    const std::string plain = fixtures::clip(false, 0.3);
    // The mixer scales alpha to 0.4 and the PNG codec keeps that channel, so a decoder that merely
    // passed alpha on would fail here.
    const std::string see_through = fixtures::ffmpeg(
        "-f lavfi -i testsrc2=size=64x36:rate=10:duration=0.3,format=rgba,colorchannelmixer=aa=0.4 -c:v png");
    const Case cases[] = {
        {"same size", plain, 0},
        {"scaled down", plain, 100},
        {"alpha of its own", see_through, 0},
        {"alpha of its own, scaled", see_through, 32},
        {"turned", fixtures::turned_clip(), 0},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.file.empty()) << c.what << ": ffmpeg made no file";
        auto source = decode::Source::open(c.file, false, c.most);
        ASSERT_TRUE(source) << c.what;
        // A second frame is checked too, since it passes through a source that has already
        // converted one. The shortest clips hold three frames.
        for (int n = 0; n < 2; ++n) {
            auto got = (*source)->video();
            ASSERT_TRUE(got && std::holds_alternative<Frame>(*got)) << c.what;
            const auto &pixels = std::get<Frame>(*got).bgra;
            ASSERT_FALSE(pixels.empty()) << c.what;
            std::size_t clear = 0;
            // Starts at the first alpha byte and steps a pixel at a time. Counting gives one
            // message a frame instead of one a pixel.
            for (std::size_t i = 3; i < pixels.size(); i += 4)
                clear += pixels[i] != 255;
            EXPECT_EQ(clear, 0u) << c.what << ", frame " << n;
        }
    }
}

// Each frame comes out in the colours its file is tagged with (matrix and range), as the ffmpeg command
// converts it; at the natural size and scaled down.
TEST(VideoDecode, FramesKeepTheirTaggedMatrixAndRange) {
    struct Case {
        const char *what;
        const char *encoding;
        std::uint32_t most;
    };
    // Each file's colours are made in the matrix and range it is tagged with.
    const Case cases[] = {
        {"untagged, limited", "-pix_fmt yuv420p", 0},
        {"BT.709, limited", "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p -colorspace bt709", 0},
        {"untagged, full", "-vf scale=out_range=pc -pix_fmt yuvj420p", 0},
        {"BT.709, full", "-vf scale=out_color_matrix=bt709:out_range=pc -pix_fmt yuvj420p -colorspace bt709",
         0},
        {"untagged, full, 4:2:2", "-vf scale=out_range=pc -pix_fmt yuvj422p", 0},
        {"BT.709, full, 4:4:4",
         "-vf scale=out_color_matrix=bt709:out_range=pc -pix_fmt yuvj444p -colorspace bt709", 0},
        {"BT.2020, limited",
         "-vf scale=out_color_matrix=bt2020:out_range=tv -pix_fmt yuv420p -colorspace bt2020nc", 0},
        {"BT.709, limited, scaled", "-vf scale=out_color_matrix=bt709 -pix_fmt yuv420p -colorspace bt709",
         160},
        {"untagged, full, scaled", "-vf scale=out_range=pc -pix_fmt yuvj420p", 160},
    };
    constexpr int frames = 3;
    for (const auto &c : cases) {
        // The case's options follow the codec, so its filter sets the matrix and range of the
        // pixels and its tag tells the decoder about them.
        const std::string file =
            fixtures::ffmpeg("-f lavfi -i testsrc2=size=320x180:rate=10:duration=0.3 -c:v libx264 -preset "
                             "ultrafast " +
                             std::string(c.encoding));
        ASSERT_FALSE(file.empty()) << c.what << ": ffmpeg made no file";
        // For the scaled cases -2 lets ffmpeg work out an even height in proportion: 160 wide
        // gives 90.
        const std::string expected = fixtures::bgra_frames(
            file, frames, c.most ? "scale=" + std::to_string(c.most) + ":-2:flags=bilinear" : std::string());
        auto source = decode::Source::open(file, false, c.most);
        ASSERT_TRUE(source) << c.what;
        const std::size_t size = std::size_t((*source)->frame_width()) * (*source)->frame_height() * 4;
        // Must hold before the loop below indexes expected: it shows that the command gave all
        // three frames, at the size the source reports.
        ASSERT_EQ(expected.size(), size * frames) << c.what;
        for (int n = 0; n < frames; ++n) {
            auto got = (*source)->video();
            ASSERT_TRUE(got && std::holds_alternative<Frame>(*got)) << c.what;
            const auto &pixels = std::get<Frame>(*got).bgra;
            ASSERT_EQ(pixels.size(), size) << c.what;
            // Converters round a little differently; a wrong matrix or range moves colours by tens.
            int worst = 0;
            double sum = 0;
            for (std::size_t i = 0; i < size; ++i) {
                // The expected bytes are chars, which may be signed; without the step through an
                // unsigned byte 255 could read as -1.
                const int d = std::abs(int(pixels[i]) - int(std::uint8_t(expected[size * n + i])));
                worst = std::max(worst, d);
                sum += d;
            }
            // Two bounds catch different faults: the mean finds a small shift of the whole
            // picture, the worst byte finds a large one in a few places.
            EXPECT_LE(sum / double(size), 1.0) << c.what << ", frame " << n;
            EXPECT_LE(worst, 4) << c.what << ", frame " << n;
        }
    }
}

TEST(VideoDecode, AFileWithoutAPictureIsNoVideo) {
    const std::string tone = fixtures::sound_only();
    ASSERT_FALSE(tone.empty());
    EXPECT_FALSE(probe_input(tone, 320));
    // Sound is asked for and is there, yet opening must still fail for want of a picture.
    auto opened = decode::Source::open(tone, true, 320);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "no video track");
    EXPECT_FALSE(probe_input(std::string("not a video at all"), 320));
    // An empty input has to be refused like any other that is no video.
    EXPECT_FALSE(probe_input(std::string(), 320));
}

// Hands out at most 65,480 bytes a call, like the media cache's segments.
class Segmented final : public Stream {
public:
    explicit Segmented(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() override { return bytes_.size(); }
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset,
                                                    std::span<std::uint8_t> buffer) override {
        ++calls;
        // Also keeps the subtraction below from wrapping, as the sizes are unsigned.
        if (offset >= bytes_.size())
            return 0;
        const std::size_t n =
            std::min({buffer.size(), std::size_t(65'480), std::size_t(bytes_.size() - offset)});
        std::memcpy(buffer.data(), bytes_.data() + offset, n);
        return n;
    }
    // Public so that a test can see how many pieces a read took.
    int calls = 0;

private:
    std::string bytes_;
};

TEST(VideoDecode, AStreamThatHandsOutLittleAtATimeIsReadWhole) {
    std::string bytes(1'200'000, '\0');
    // The second term shifts the pattern as it goes: i * 7 alone repeats every 256 bytes, but here
    // byte 0 is 0 and byte 256 is 1. A piece copied from the wrong place therefore shows in the
    // comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    auto stream = std::make_shared<Segmented>(bytes);
    decode::Reader reader(stream);
    std::vector<std::uint8_t> buffer(1'000'000);
    // A single read has to fill the whole buffer, although the stream gives at most 65,480 bytes a
    // time.
    auto got = reader.read(buffer);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 1'000'000u);
    // 1,000,000 / 65,480 is about 15.3, so at least 16 pieces are needed.
    EXPECT_GE(stream->calls, 16);
    EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), buffer.size()), 0);
    auto rest = reader.read(buffer);
    ASSERT_TRUE(rest);
    // The reader goes on from where it stopped, and near the end a short count is no error.
    EXPECT_EQ(*rest, 200'000u);
    auto end = reader.read(buffer);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 0u) << "nothing at the end";

    // A whole video decodes through such a stream too.
    const std::string file = fixtures::clip(false);
    ASSERT_FALSE(file.empty());
    // An MPEG-4 file written without further options has its index at the end, so this also makes
    // the decoder jump about in the stream.
    auto probe = probe_input(std::make_shared<Segmented>(file), 320);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->frame.width, 320u);
    EXPECT_EQ(probe->frame.height, 180u);
}

TEST(VideoDecode, FramesSoundAndSeeking) {
    const std::string file = fixtures::clip(true);
    ASSERT_FALSE(file.empty());
    auto opened = decode::Source::open(file, true, 0);
    ASSERT_TRUE(opened) << opened.error();
    // Unwraps the result and then the pointer in it; the reference is good only as long as opened
    // lives.
    auto &source = **opened;
    EXPECT_TRUE(source.sound());
    EXPECT_EQ(source.rate(), 48'000u);
    EXPECT_EQ(source.channels(), 1u);
    int frames = 0;
    double last = -1;
    // End leaves the loop, while a decoding error fails the assertion and ends the test.
    for (;;) {
        auto got = source.video();
        ASSERT_TRUE(got);
        if (std::holds_alternative<decode::End>(*got))
            break;
        const double t = std::get<Frame>(*got).time;
        // Strictly later each time: a frame given twice or out of order would fail.
        EXPECT_GT(t, last);
        last = t;
        ++frames;
    }
    EXPECT_EQ(frames, 10);
    std::vector<float> samples;
    // The calls add to samples until no sound is left. The pictures were all read first, so the
    // sound met on the way must have been kept.
    while (source.audio(samples)) {
    }
    // AAC is coded in blocks of 1024 samples, so the total need not be exactly 48,000.
    EXPECT_NEAR(double(samples.size()) / 48'000.0, 1.0, 0.1);
    // Both tracks have been read to their end by now; the seek must bring the source back to
    // giving frames.
    ASSERT_TRUE(source.seek(0.5));
    auto again = source.video();
    ASSERT_TRUE(again && std::holds_alternative<Frame>(*again));
    EXPECT_LE(std::get<Frame>(*again).time, 0.5) << "from the key frame at or before the position";

    auto silent = decode::Source::open(file, false, 0);
    ASSERT_TRUE(silent);
    EXPECT_FALSE((*silent)->sound()) << "sound not asked for";
}

TEST(VideoDecode, StillsAreJpeg) {
    auto probe = probe_input(fixtures::clip(false), 320);
    ASSERT_TRUE(probe);
    auto still = jpeg(probe->frame, 80);
    ASSERT_TRUE(still);
    ASSERT_GT(still->size(), 2u);
    // FF D8 is the marker that opens every JPEG file.
    EXPECT_EQ(std::uint8_t((*still)[0]), 0xFF);
    EXPECT_EQ(std::uint8_t((*still)[1]), 0xD8);
    Frame short_one = probe->frame;
    // With one byte less than width × height × 4 the encoder would read past the buffer, so the
    // frame must be refused.
    short_one.bgra.resize(short_one.bgra.size() - 1);
    EXPECT_FALSE(jpeg(short_one, 80)) << "fewer pixels than the size says";
}

// FFmpeg's library goes once nothing it made lives for the idle time, and comes back for the next video.
TEST(VideoDecode, TheMediaLibraryGoesWhenNothingItMadeLivesAndComesBack) {
    namespace engine = wemb::media_engine;
    using namespace std::chrono_literals;
    const std::string file = fixtures::clip(false);
    ASSERT_FALSE(file.empty()) << "ffmpeg made no file";
    // Linux lists here every file mapped into the process, so the name is gone only once the
    // library is really unloaded, whatever the engine itself reports.
    auto mapped = [] {
        std::ifstream maps("/proc/self/maps");
        const std::string all{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
        return all.find("wemb_media_engine") != std::string::npos;
    };
    engine::let_go_after(50ms);
    {
        // The inner block bounds the life of the source: the library can go only after the closing
        // brace.
        auto source = decode::Source::open(file, false, 0);
        ASSERT_TRUE(source);
        // Six times the idle time, so a library that did not count the living source would be gone
        // by now.
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(engine::loaded(engine::Library::Media)) << "a source holds its library";
        auto frame = (*source)->video();
        EXPECT_TRUE(frame && std::holds_alternative<Frame>(*frame)) << "and decodes after the idle time";
    }
    // The result is not checked here; the two expectations below tell which half of the condition
    // did not come true.
    wemb_runtime::testing::wait_until([&] { return !engine::loaded(engine::Library::Media) && !mapped(); },
                                      10s, 20ms);
    EXPECT_FALSE(engine::loaded(engine::Library::Media));
    EXPECT_FALSE(mapped()) << "its file is still mapped";
    auto again = probe_input(file, 0);
    ASSERT_TRUE(again) << "loaded again for the next video";
    EXPECT_EQ(again->frame.width, 320u);
    // The idle time holds for the whole program, so the usual one is put back for the tests that
    // follow.
    engine::let_go_after(engine::kKeptIdle);
}

} // namespace
