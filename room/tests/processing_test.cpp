// The microphone's processing, fed frames directly: every switch off passes the sound untouched,
// noise suppression quiets steady noise, and echo cancelling takes out what the speakers played
// when it comes back through the microphone late and quieter.
#include "room/processing.hpp"
#include "room/pulse.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

using namespace wemb_room;
using Frame = std::array<std::int16_t, kAudioFrame>;

// Deterministic noise in [-1, 1].
struct Noise {
    std::uint32_t state;
    float next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 23) - 1.0f;
    }
};

// Speech-like sound: noise under a syllable-rate envelope.
Frame speech(Noise &noise, int index, float level) {
    Frame f;
    const float envelope = 0.5f + 0.5f * std::sin(float(index) * 0.6f);
    for (auto &s : f)
        s = std::int16_t(noise.next() * level * envelope * 32767.0f);
    return f;
}

double energy(const std::vector<Frame> &frames) {
    double sum = 0;
    for (const auto &f : frames)
        for (auto s : f)
            sum += double(s) * s;
    return sum + 1;
}

double db(double ratio) {
    return 10 * std::log10(ratio);
}

std::shared_ptr<AudioChoice> choice(bool echo, bool noise, bool gain) {
    auto c = std::make_shared<AudioChoice>();
    c->echo_cancellation = echo;
    c->noise_suppression = noise;
    c->auto_gain = gain;
    return c;
}

TEST(SoundProcessing, AllOffPassesTheSoundAndSwitchesApplyAtTheNextFrame) {
    auto c = choice(false, false, false);
    SoundProcessing processing(c);
    Noise noise{7};
    for (int i = 0; i < 50; ++i) {
        const Frame in = speech(noise, i, 0.3f);
        Frame out = in;
        processing.captured(out);
        ASSERT_EQ(out, in) << "frame " << i;
    }
    {
        std::lock_guard lock(c->mutex);
        c->noise_suppression = true;
    }
    bool changed = false;
    for (int i = 0; i < 50; ++i) {
        const Frame in = speech(noise, i, 0.3f);
        Frame out = in;
        processing.captured(out);
        changed = changed || out != in;
    }
    EXPECT_TRUE(changed);
    // A frame of another length is left as it came.
    std::vector<std::int16_t> odd(100, 1000);
    processing.captured(odd);
    EXPECT_EQ(odd, std::vector<std::int16_t>(100, 1000));
}

// With nothing played the echo canceller stands aside, so its buffering does not hold the voice back;
// the first played frame brings it in, and the end of the last playback takes it out again.
TEST(SoundProcessing, TheEchoCancellerWorksOnlyWhileSomethingPlays) {
    SoundProcessing processing(choice(true, false, false));
    Noise noise{3};
    auto untouched = [&](int frames) {
        bool same = true;
        for (int i = 0; i < frames; ++i) {
            const Frame in = speech(noise, i, 0.3f);
            Frame out = in;
            processing.captured(out);
            same = same && out == in;
        }
        return same;
    };
    EXPECT_TRUE(untouched(50));
    const int speakers = 0;
    processing.played(&speakers, speech(noise, 0, 0.3f));
    EXPECT_FALSE(untouched(50));
    processing.ended(&speakers);
    EXPECT_TRUE(untouched(50));
}

TEST(SoundProcessing, SteadyNoiseIsQuieted) {
    SoundProcessing processing(choice(false, true, false));
    Noise noise{11};
    std::vector<Frame> in, out;
    for (int i = 0; i < 300; ++i) {
        Frame f;
        for (auto &s : f)
            s = std::int16_t(noise.next() * 0.05f * 32767.0f);
        Frame cleaned = f;
        processing.captured(cleaned);
        if (i >= 200) { // the last second, once the noise was learnt
            in.push_back(f);
            out.push_back(cleaned);
        }
    }
    EXPECT_LT(db(energy(out) / energy(in)), -10);
}

TEST(SoundProcessing, WhatTheSpeakersPlayedIsTakenOutOfTheMicrophone) {
    SoundProcessing processing(choice(true, false, false));
    const int two = 0; // a playback of its own, as the loopback client's is
    Noise noise{3};
    std::deque<Frame> in_the_air; // the room's 40 ms between speakers and microphone
    std::vector<Frame> echoed, cleaned;
    for (int i = 0; i < 800; ++i) {
        const Frame far = speech(noise, i, 0.5f);
        processing.played(&two, far);
        in_the_air.push_back(far);
        Frame near{};
        if (in_the_air.size() > 4) {
            for (std::size_t k = 0; k < near.size(); ++k)
                near[k] = std::int16_t(in_the_air.front()[k] / 2);
            in_the_air.pop_front();
        }
        const Frame heard = near;
        processing.captured(near);
        if (i >= 600) { // the last two seconds, once the echo's path was learnt
            echoed.push_back(heard);
            cleaned.push_back(near);
        }
    }
    EXPECT_LT(db(energy(cleaned) / energy(echoed)), -15);

    // The speakers go quiet and the user speaks: their own voice goes out.
    Noise voice{5};
    std::vector<Frame> spoken, sent;
    for (int i = 0; i < 200; ++i) {
        processing.played(&two, Frame{});
        Frame near = speech(voice, i, 0.3f);
        const Frame said = near;
        processing.captured(near);
        if (i >= 100) {
            spoken.push_back(said);
            sent.push_back(near);
        }
    }
    EXPECT_GT(db(energy(sent) / energy(spoken)), -6);
    processing.ended(&two);
}

} // namespace
