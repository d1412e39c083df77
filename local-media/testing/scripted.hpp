#pragma once

// A microphone for tests of what records: it gives `frames` frames made by `sample(frame, channel)`, a
// few hundred at a time, then either ends (the device went away) or stays quiet like a running stream.

#include "local-media/recorder.hpp"

#include <chrono>
#include <functional>

namespace wemb::recorder::testing {

struct Script {
    std::uint32_t rate = 48000;
    std::uint32_t channels = 1;
    std::size_t frames = 0;
    std::function<float(std::size_t frame, std::uint32_t channel)> sample = [](std::size_t, std::uint32_t) {
        return 0.5f;
    };
    bool ends = false;
    // Given: the opening waits until it is released (a microphone that is slow to open).
    std::shared_ptr<std::atomic<bool>> hold_open = {};
    // Given: the stream's clock (how long it has run). Without one the clock is the time of the frames
    // handed over, so every frame is due as it comes.
    std::function<std::chrono::nanoseconds()> clock = {};
    // Given: how many frames the device has handed over by now (a device that hands sound over late);
    // without it every frame is there at once.
    std::function<std::size_t()> handed = {};
};

Microphone scripted(Script script);

} // namespace wemb::recorder::testing
