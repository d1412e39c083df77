// The voice card's waveform.
#include "shell/timeline/cards/voice.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::timeline {
namespace {

TEST(Voice, WaveformBarsAndTheirFill) {
    // No amplitudes must still give a full row of 40 bars, none of them filled at progress 0.
    const auto flat = waveform({}, 0);
    ASSERT_EQ(flat.size(), 40u);
    EXPECT_NEAR(flat[0].height, 9.02f, 0.01f);
    EXPECT_FALSE(flat[39].filled);
    // Centres are (i + 0.5) / n, so bar 1 of 4 sits exactly at 0.375 and checks that equality
    // counts as passed.
    const auto bars = waveform({0, 255, 128, 64}, 0.375);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_FLOAT_EQ(bars[0].height, 4);
    EXPECT_FLOAT_EQ(bars[1].height, 24);
    EXPECT_TRUE(bars[0].filled);
    EXPECT_TRUE(bars[1].filled) << "the centre of bar 1 is at 0.375";
    EXPECT_FALSE(bars[2].filled);
    EXPECT_FALSE(bars[3].filled);
    // A missing and a zero duration both give 0, avoiding a division by zero.
    EXPECT_EQ(voice_progress(5, std::nullopt), 0);
    EXPECT_EQ(voice_progress(5, 0.0), 0);
    EXPECT_EQ(voice_progress(15, 10.0), 1) << "past the end fills every bar";
    EXPECT_EQ(voice_progress(2.5, 10.0), 0.25);
}

} // namespace
} // namespace wemb::shell::timeline
