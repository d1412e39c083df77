// Sealed frames carry their place in the track's order, which a receiver reads to find a dropped one and
// to refuse one it took before; a forwarder that changes it breaks the seal.
#include "room/sealing.hpp"

#include <gtest/gtest.h>

namespace {

using namespace wemb_room;

TEST(Sealing, FramesCountInOrderAndTheCountIsSealed) {
    KeyProvider keys;
    const std::vector<std::uint8_t> key(32, 7);
    keys.set_key("ann", key, 4);
    FrameSealer sealer;
    const std::vector<std::uint8_t> frame{1, 2, 3, 4, 5};
    std::vector<std::vector<std::uint8_t>> sealed;
    for (int i = 0; i < 3; ++i) {
        auto one = sealer.seal(frame, key, 4, "TR_1");
        ASSERT_TRUE(one) << one.error().text;
        sealed.push_back(std::move(*one));
    }
    for (std::uint64_t i = 0; i < sealed.size(); ++i) {
        EXPECT_EQ(sealed_counter(sealed[i]), i);
        auto opened = open_frame(sealed[i], keys, "ann", "TR_1");
        ASSERT_TRUE(opened) << i;
        EXPECT_EQ(*opened, frame);
    }
    // The count's lowest byte, just before the key index.
    auto moved = sealed[2];
    moved[moved.size() - 2] = 1;
    EXPECT_EQ(sealed_counter(moved), 1u);
    EXPECT_EQ(open_frame(moved, keys, "ann", "TR_1").error(), OpenError::DecryptionFailed);
    EXPECT_FALSE(sealed_counter(std::vector<std::uint8_t>(kSealOverhead - 1)));
}

// Each key index has its own window; within one, a count is taken once, and one further than the window
// behind the highest is refused whether it came or not.
TEST(Sealing, AReplayWindowTakesEachCountOnce) {
    struct Step {
        std::uint32_t index;
        std::uint64_t counter;
        bool taken;
    } steps[] = {
        {0, 10, true},
        {0, 10, false},
        {0, 11, true},
        {0, 15, true},
        {0, 13, true},
        {0, 13, false},
        {0, 12, true},
        {0, 10, false},
        {1, 3, true},
        {1, 3, false},
        {0, 14, true},
        // 64 ahead: the old highest, taken, is the window's lowest; what lay below it is out.
        {0, 79, true},
        {0, 15, false},
        {0, 14, false},
        {0, 16, true},
        {0, 16, false},
        // Further ahead than the window: nothing behind is remembered but the window's reach.
        {0, 500, true},
        {0, 436, true},
        {0, 435, false},
        {0, 499, true},
        {0, 499, false},
        {1, 2, true},
    };
    ReplayWindow window;
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(window.accept(steps[i].index, steps[i].counter), steps[i].taken)
            << "step " << i << ": " << steps[i].index << "/" << steps[i].counter;
}

} // namespace
