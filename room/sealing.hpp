#pragma once

// End-to-end sealing of encoded media frames: AES-256-GCM under the sender's current key, the nonce and
// the key index in a trailer after the tag, so that a forwarding server can pass frames it cannot read
// and a receiver finds the key by sender and index.

#include "room/room.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string_view>
#include <vector>

namespace wemb_room {

inline constexpr std::size_t kSealTag = 16;
inline constexpr std::size_t kSealNonce = 12;
// tag, nonce, key index
inline constexpr std::size_t kSealOverhead = kSealTag + kSealNonce + 1;

enum class OpenError { MissingKey, DecryptionFailed };

// The nonces of one track: a random prefix and a counter, so that no nonce repeats under a key.
class FrameSealer {
public:
    FrameSealer();
    // The frame sealed under `key` at `index` (0..255); `bound` is authenticated, not sent.
    std::expected<std::vector<std::uint8_t>, RoomError> seal(std::span<const std::uint8_t> frame,
                                                             std::span<const std::uint8_t> key,
                                                             std::uint32_t index, std::string_view bound);

private:
    std::array<std::uint8_t, 4> prefix_{};
    std::uint64_t counter_ = 0;
};

// The key index a sealed frame names, or none when it is too short to be one.
std::optional<std::uint32_t> sealed_index(std::span<const std::uint8_t> sealed);

// The frame's place among those its track's sealer sealed, counted from 0; none when it is too short.
std::optional<std::uint64_t> sealed_counter(std::span<const std::uint8_t> sealed);

// The counts of one track's frames already taken under each key index: a frame whose count came before,
// or lies more than kWindow behind the highest, is a replay (a room that resends what it forwarded). Fed
// only the counts of frames that opened, which the seal vouches for.
class ReplayWindow {
public:
    static constexpr std::uint64_t kWindow = 64;
    // Whether the frame is new; a new one is remembered.
    bool accept(std::uint32_t index, std::uint64_t counter);

private:
    struct Seen {
        std::uint64_t highest = 0;
        std::uint64_t below = 0; // bit n: highest - 1 - n was taken
    };
    std::map<std::uint32_t, Seen> keys_; // at most 256: an index is one byte
};

// Opens a frame of `sender` with the key the provider holds for the frame's index.
std::expected<std::vector<std::uint8_t>, OpenError> open_frame(std::span<const std::uint8_t> sealed,
                                                               const KeyProvider &keys,
                                                               const std::string &sender,
                                                               std::string_view bound);

} // namespace wemb_room
