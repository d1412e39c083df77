// Finishing a recording: the length rule, the rates, the 16-bit samples, the waveform, and the AAC file
// read back by the demuxer and the decoder.
#include "local-media/encode.hpp"
#include "local-media/m4a.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace wemb::recorder {
namespace {

std::vector<float> tone(std::uint32_t rate, double seconds, float amplitude = 0.5f) {
    std::vector<float> out(std::size_t(std::lround(double(rate) * seconds)));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * float(std::sin(2 * M_PI * 440.0 * double(i) / double(rate)));
    return out;
}

Heard heard_of(std::uint32_t rate, double seconds) {
    Heard h;
    h.rate = rate;
    h.samples = tone(rate, seconds);
    h.levels.assign(std::size_t(seconds * 20), 0.5f);
    return h;
}

TEST(Finish, LengthRuleAndSecondsKept) {
    struct Case {
        std::uint32_t rate;
        double seconds;
        bool voice;
        double reported;
    };
    const Case cases[] = {{48000, 0.29, false, 0}, {48000, 0.3, true, 0.3},      {44100, 1.0, true, 1.0},
                          {16000, 0.5, true, 0.5}, {48000, 120.05, true, 120.0}, {0, 0, false, 0}};
    for (const Case &c : cases) {
        Finished f = finish_heard(heard_of(c.rate, c.seconds));
        ASSERT_EQ(std::holds_alternative<Voice>(f), c.voice) << c.rate << " Hz, " << c.seconds << " s";
        if (!c.voice) {
            EXPECT_TRUE(std::holds_alternative<TooShort>(f));
            continue;
        }
        const Voice &v = std::get<Voice>(f);
        EXPECT_DOUBLE_EQ(v.seconds, c.reported);
        EXPECT_EQ(v.waveform.size(), 64u);
        auto p = probe(v.bytes);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->rate, c.rate == 16000 ? 48000 : int(c.rate));
    }
}

TEST(Finish, OtherRatesAreInterpolatedTo48000) {
    std::vector<float> s = {0.0f, 0.3f, 0.6f, 0.9f};
    EXPECT_EQ(to_encoding_rate(s, 16000), 48000u);
    ASSERT_EQ(s.size(), 12u);
    EXPECT_FLOAT_EQ(s[1], 0.1f);
    EXPECT_FLOAT_EQ(s[3], 0.3f);
    // Past the last sample the last one holds.
    EXPECT_FLOAT_EQ(s[11], 0.9f);
    std::vector<float> kept = {0.1f, 0.2f};
    EXPECT_EQ(to_encoding_rate(kept, 44100), 44100u);
    EXPECT_EQ(kept, (std::vector<float>{0.1f, 0.2f}));
}

// Resampling piece by piece gives the floats of resampling the whole, up and down.
TEST(Finish, ResamplingInPiecesGivesTheWhole) {
    for (std::uint32_t rate : {16000u, 22050u, 96000u}) {
        const std::vector<float> input = tone(rate, 0.37);
        std::vector<float> whole = input;
        ASSERT_EQ(to_encoding_rate(whole, rate), 48000u);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1102}}) {
            ToEncodingRate pieces(rate);
            std::vector<float> out;
            for (std::size_t at = 0; at < input.size(); at += piece)
                pieces.add(std::span(input).subspan(at, std::min(piece, input.size() - at)), out);
            pieces.finish(out);
            EXPECT_EQ(out, whole) << rate << " Hz in pieces of " << piece;
        }
    }
}

// Encoding the slices as a recording keeps them gives the very file, waveform and length that encoding
// the kept samples at the stop gives.
TEST(Finish, EncodingWhileRecordingGivesTheSameVoiceMessage) {
    for (std::uint32_t rate : {48000u, 44100u, 22050u}) {
        SCOPED_TRACE(rate);
        Heard at_stop = heard_of(rate, 2.35);
        Heard running = heard_of(rate, 2.35);
        running.encoder = RunningEncoder::open(rate);
        ASSERT_TRUE(running.encoder);
        const std::size_t slice = slice_frames(rate);
        for (std::size_t at = 0; at < running.samples.size(); at += slice)
            ASSERT_TRUE(running.encoder->add(
                std::span(running.samples).subspan(at, std::min(slice, running.samples.size() - at))));
        Finished a = finish_heard(std::move(at_stop));
        Finished b = finish_heard(std::move(running));
        ASSERT_TRUE(std::holds_alternative<Voice>(a) && std::holds_alternative<Voice>(b));
        EXPECT_TRUE(std::get<Voice>(a).bytes == std::get<Voice>(b).bytes);
        EXPECT_EQ(std::get<Voice>(a).waveform, std::get<Voice>(b).waveform);
        EXPECT_EQ(std::get<Voice>(a).seconds, std::get<Voice>(b).seconds);
    }
}

TEST(Finish, SixteenBitSamplesClampAndTruncate) {
    EXPECT_EQ(pcm16({1.5f, -1.5f, 1.0f, -1.0f, 0.5f, -0.00002f, NAN}),
              (std::vector<std::int16_t>{32767, -32767, 32767, -32767, 16383, 0, 0}));
}

TEST(Finish, WaveformBucketsPeaksAndSquareRoots) {
    EXPECT_TRUE(waveform({}).empty());
    EXPECT_EQ(waveform(std::vector<float>(64, 0.25f)), std::vector<std::uint8_t>(64, 128));
    // Fewer levels than bytes: each bucket holds the level at m * n / 64.
    std::vector<float> thirty(30);
    for (std::size_t i = 0; i < 30; ++i)
        thirty[i] = float(i) / 29.0f;
    const auto w = waveform(thirty);
    ASSERT_EQ(w.size(), 64u);
    for (std::size_t m = 0; m < 64; ++m)
        EXPECT_EQ(w[m], std::uint8_t(std::lround(std::sqrt(thirty[m * 30 / 64]) * 255.0f))) << m;
    // Peaks over a bucket, over full scale clamped, non-finite skipped.
    std::vector<float> many(128, 0.0f);
    many[1] = 1.0f;
    many[2] = 7.0f;
    many[4] = INFINITY;
    many[5] = NAN;
    const auto p = waveform(many);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
}

TEST(M4a, EncodesMonoAacThatDemuxesAndDecodesBack) {
    for (std::uint32_t rate : {48000u, 44100u}) {
        auto bytes = encode_m4a(pcm16(tone(rate, 2.5)), rate);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->substr(4, 8), std::string("ftypM4A ", 8));
        auto p = probe(*bytes);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->codec, "aac");
        EXPECT_EQ(p->channels, 1);
        EXPECT_EQ(p->rate, int(rate));
        EXPECT_NEAR(p->seconds, 2.5, 0.05);
        // About 96 kbit/s.
        EXPECT_NEAR(double(bytes->size()) / 2.5, 12000.0, 3000.0);

        auto decoder = Decoder::open(*bytes);
        ASSERT_TRUE(decoder);
        std::vector<float> out;
        while (decoder->more(out)) {
        }
        EXPECT_NEAR(double(out.size()) / rate, 2.5, 0.05);
        // The tone comes back at about its level (RMS of a half-scale sine).
        double sum = 0;
        for (std::size_t i = rate / 2; i < rate * 2; ++i)
            sum += double(out[i]) * out[i];
        EXPECT_NEAR(std::sqrt(sum / (rate * 1.5)), 0.5 / std::sqrt(2.0), 0.03);
    }
}

TEST(M4a, BytesThatAreNoVoiceFileDoNotOpen) {
    const std::string good = *encode_m4a(pcm16(tone(48000, 1.0)), 48000);
    for (const std::string &bad : {std::string(), std::string("not audio at all"), good.substr(0, 40)}) {
        EXPECT_FALSE(probe(bad).has_value());
        EXPECT_FALSE(Decoder::open(bad));
    }
}

} // namespace
} // namespace wemb::recorder
