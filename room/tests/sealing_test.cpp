// Sealed frames carry their place in the track's order, which a receiver reads to find a dropped one; a
// forwarder that changes it breaks the seal.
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

} // namespace
