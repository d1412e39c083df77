#pragma once

// The loopback room's codecs: Opus for 10 ms mono frames at 48 kHz and VP8 for I420 pictures, each a
// thin owner of the library's state. Not safe across threads: one track's thread uses one.

#include "room/room.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;

namespace wemb_room {

class VoiceEncoder {
public:
    static std::expected<VoiceEncoder, RoomError> create();
    std::vector<std::uint8_t> encode(std::span<const std::int16_t> frame);

private:
    struct Free {
        void operator()(OpusEncoder *e) const;
    };
    std::unique_ptr<OpusEncoder, Free> state_;
};

class VoiceDecoder {
public:
    static std::expected<VoiceDecoder, RoomError> create();
    // Nothing for a packet that does not decode.
    std::optional<std::vector<std::int16_t>> decode(std::span<const std::uint8_t> packet);
    // The samples a packet holds, read from its header without decoding; 0 for one that is no packet.
    static std::size_t samples(std::span<const std::uint8_t> packet);

private:
    struct Free {
        void operator()(OpusDecoder *d) const;
    };
    std::unique_ptr<OpusDecoder, Free> state_;
};

class PictureEncoder {
public:
    // screen: the pictures are a shared screen, encoded with the codec's settings for screen content.
    PictureEncoder(std::uint32_t width, std::uint32_t height, VideoEncoding encoding, bool screen = false);
    ~PictureEncoder();
    PictureEncoder(const PictureEncoder &) = delete;
    PictureEncoder &operator=(const PictureEncoder &) = delete;

    // The encoded picture, first byte 1 for a key picture; empty when the encoder skipped it. A picture
    // of another size than the encoder's is scaled by nothing: it is refused (empty).
    std::vector<std::uint8_t> encode(const I420Frame &frame, bool key);

private:
    struct State;
    std::unique_ptr<State> state_;
};

class PictureDecoder {
public:
    PictureDecoder();
    ~PictureDecoder();
    PictureDecoder(const PictureDecoder &) = delete;
    PictureDecoder &operator=(const PictureDecoder &) = delete;

    // Nothing until a key picture has been decoded, for data that does not decode, and for a key picture
    // larger than a member sends (kLargestPictureWidth x kLargestPictureHeight), which is not decoded.
    std::optional<I420Frame> decode(std::span<const std::uint8_t> data);
    // A picture of the stream went missing: the ones after it refer to it, so nothing decodes until the
    // next key picture.
    void lost();
    // Whether a picture that is not a key picture would decode now.
    bool keyed() const;
    // Whether the last picture was a key picture refused for its size.
    bool refused() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace wemb_room
