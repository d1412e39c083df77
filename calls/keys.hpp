// End-to-end call keys: each participant's X25519 pair and frame key, the pairwise key boxes that carry
// frame keys to each peer, the commitment to a public key, the four verification emoji and the text
// form of a box as a participant attribute.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/container.hpp"

namespace wemb_calls {

inline constexpr std::size_t public_size = 32;
inline constexpr std::size_t sealed_size = 60;
// Frame keys rotate through sixteen slots; a box names the slot its key belongs to.
inline constexpr std::uint32_t slots = 16;

// The HKDF info label of every pairwise channel; every client of a call must use the same.
inline constexpr std::string_view frame_key_label = "wemb.call.frame-keys";
static_assert(frame_key_label.size() == 20);

using PublicKey = std::array<std::uint8_t, public_size>;
using Bytes = std::vector<std::uint8_t>;
// 32 secret bytes wiped when let go: private keys, frame keys, channel keys.
using Secret = wemb_media::SecretKey;

enum class KeyError {
    // The system's random generator refused.
    Random,
    // A peer key of the wrong size or of low order (all-zero agreement), or derivation or encryption failed.
    Key,
    // A sealed frame key that is short, of the wrong size, of a slot out of range, or does not authenticate.
    Box,
};

template <class T> using KeyResult = std::expected<T, KeyError>;

// The bytes of a text, as the key schedule reads call contexts and identities.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// X25519 (RFC 7748) of a scalar, clamped here, and a u-coordinate; an all-zero result is an error.
KeyResult<Secret> x25519(std::span<const std::uint8_t, 32> scalar, std::span<const std::uint8_t> u);

// One participant's keys for one call. Used from one thread; move-only.
class CallKeys {
public:
    // Fresh keys from the system's random generator.
    static KeyResult<CallKeys> create(std::string call, std::string identity);
    // Keys over a given private key and frame key (known test vectors, measurements).
    static KeyResult<CallKeys> with_secret(std::string call, std::string identity,
                                           std::span<const std::uint8_t, 32> secret,
                                           std::span<const std::uint8_t, 32> key);

    CallKeys(CallKeys &&) noexcept = default;
    CallKeys &operator=(CallKeys &&) noexcept = default;
    ~CallKeys();

    const std::string &call() const { return call_; }
    const std::string &identity() const { return identity_; }
    const PublicKey &public_key() const { return public_; }
    const Secret &key() const { return key_; }
    std::uint32_t index() const { return index_; }

    // The commitment to the own public key.
    std::string commitment() const;
    // The own frame key sealed for one recipient: nonce, encrypted key, tag (60 bytes).
    KeyResult<Bytes> seal(std::string_view to, std::span<const std::uint8_t> to_public) const;
    // Agrees the channel to one recipient ahead of its first seal, so that a rotation only seals.
    KeyResult<void> prepare(std::string_view to, std::span<const std::uint8_t> to_public) const;
    // A peer's frame key sealed for this participant at slot `index`.
    KeyResult<Secret> open(std::span<const std::uint8_t> sealed, std::string_view from,
                           std::span<const std::uint8_t> from_public, std::uint32_t index) const;
    // A fresh frame key in the next slot (15 wraps to 0); on failure the keys are unchanged.
    KeyResult<void> rotate();
    // The AES-256-GCM key of the direction from `from` to `to`, agreed with the peer's public key.
    KeyResult<Secret> channel(std::string_view from, std::string_view to,
                              std::span<const std::uint8_t> peer_public) const;

private:
    struct Pkey {
        void operator()(void *pkey) const;
    };
    // A direction's key, agreed once per peer key: a rotation seals for every member again.
    struct Channel {
        PublicKey peer;
        Secret key;
    };
    using Channels = std::map<std::string, Channel, std::less<>>;
    CallKeys() = default;
    KeyResult<Secret> agreed(Channels &channels, std::string_view peer, std::string_view from,
                             std::string_view to, std::span<const std::uint8_t> peer_public) const;

    std::string call_;
    std::string identity_;
    Secret secret_;
    PublicKey public_{};
    Secret key_;
    std::uint32_t index_ = 0;
    // The clamped private key as OpenSSL holds it, made once.
    std::unique_ptr<void, Pkey> own_;
    // By recipient and by sender.
    mutable Channels sending_;
    mutable Channels receiving_;
};

// SHA-256 of the bytes in base64 (44 characters).
std::string commitment(std::span<const std::uint8_t> bytes);

// Four emoji from the context and the public keys of a call, the same whatever order the keys come in.
std::array<std::string_view, 4> emoji(std::span<const std::uint8_t> context, std::vector<Bytes> keys);

namespace attributes {

inline constexpr std::string_view commitment = "e2ee.c";
inline constexpr std::string_view public_key = "e2ee.k";
inline constexpr std::string_view box_prefix = "e2ee.b.";

std::string box_name(std::string_view identity);
// "index:base64".
std::string encode_box(std::uint32_t index, std::span<const std::uint8_t> sealed);
// The index and sealed bytes of a box text, or nothing when it is malformed.
std::optional<std::pair<std::uint32_t, Bytes>> decode_box(std::string_view text);

} // namespace attributes

} // namespace wemb_calls
