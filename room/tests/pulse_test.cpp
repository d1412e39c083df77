// The playback queue's depth: what stands in it after a burst drains, what jitter needs stays; the call
// benchmark measures the delay it leaves after a stall.
#include "room/pulse.hpp"

#include <gtest/gtest.h>

namespace {

using namespace wemb_room;

// Depths seen each time the device is ready for a frame, repeated over whole windows.
TEST(PlayoutDepth, DropsOnlyWhatAlwaysWaited) {
    struct Case {
        const char *what;
        std::vector<std::size_t> depths; // repeated
        std::size_t dropped;             // at the end of the first window
    } cases[] = {
        {"frames come as the device wants them", {0}, 0},
        {"a burst stands in the queue", {5}, 5},
        {"jitter empties the queue now and then", {0, 2, 1, 3}, 0},
        {"one frame stands", {1, 2, 1}, 1},
    };
    for (const auto &c : cases) {
        PlayoutDepth depth;
        std::size_t dropped = 0;
        for (int i = 0; i < PlayoutDepth::kWindow; ++i) {
            const auto drop = depth.take(c.depths[std::size_t(i) % c.depths.size()]);
            if (i + 1 < PlayoutDepth::kWindow) {
                EXPECT_EQ(drop, 0u) << c.what << " at " << i;
            }
            dropped += drop;
        }
        EXPECT_EQ(dropped, c.dropped) << c.what;
    }
}

} // namespace
