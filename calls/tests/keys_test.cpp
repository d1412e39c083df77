/*
 * Checks the key agreement, the sealing of frame keys and the text forms that carry them. Known
 * X25519 results pin the arithmetic first; the `CallKeys` tests then build on pairs made by
 * `keys_of`, whose secrets are fixed, so that one side can open what the other sealed. Sealing
 * stays random even with fixed pairs, so boxes are compared by size, by difference and by opening
 * them, not by their bytes.
 */
#include "calls/keys.hpp"

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "base/hex.hpp"
#include "media/crypto.hpp"

namespace wemb_calls {
namespace {

// Takes at most 32 bytes, since the copy goes by the length of the input; after a shorter input
// the rest stays zero.
std::array<std::uint8_t, 32> hex32(std::string_view hex) {
    const auto bytes = wemb_base::hex::decode(hex).value();
    std::array<std::uint8_t, 32> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
    return wemb_base::hex::encode(bytes);
}

// The same seed gives the same pair in any test. The frame key is filled with another value than
// the secret, so the two cannot be mistaken for each other: seed 1 gives secret bytes of 1 and key
// bytes of 101.
CallKeys keys_of(std::string identity, std::uint8_t seed, std::string call = "call-7") {
    std::array<std::uint8_t, 32> secret{};
    std::array<std::uint8_t, 32> key{};
    secret.fill(seed);
    key.fill(static_cast<std::uint8_t>(seed + 100));
    return CallKeys::with_secret(std::move(call), std::move(identity), secret, key).value();
}

TEST(X25519, Rfc7748Vectors) {
    struct Case {
        std::string_view scalar, u, out;
    };
    const Case cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        // The u-coordinate has its top bit set, which X25519 ignores.
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
        // Alice and Bob: each public key, then the secret they share.
        {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
         "0900000000000000000000000000000000000000000000000000000000000000",
         "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
        {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
         "0900000000000000000000000000000000000000000000000000000000000000",
         "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
        {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
         "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
         "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
        {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
         "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a",
         "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
    };
    for (const auto &c : cases) {
        const auto out = x25519(hex32(c.scalar), hex32(c.u));
        ASSERT_TRUE(out) << c.scalar;
        EXPECT_EQ(hex_of(out->bytes()), c.out) << c.scalar;
    }
    // Key pairs hold the public key of their secret, clamped as drawn.
    const auto alice = CallKeys::with_secret(
        "c", "a", hex32("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"), hex32(""));
    ASSERT_TRUE(alice);
    EXPECT_EQ(hex_of(alice->public_key()),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
}

TEST(X25519, Rfc7748Iterated) {
    // Sets the first byte to 9 and the rest to zero, which is the base point in little-endian
    // form.
    std::array<std::uint8_t, 32> k{9};
    std::array<std::uint8_t, 32> u{9};
    for (int i = 1; i <= 1000; ++i) {
        const auto r = x25519(k, u).value();
        // `u` has to take the old `k` before the result overwrites it; the other way round, both
        // would hold the new value.
        u = k;
        std::copy(r.bytes().begin(), r.bytes().end(), k.begin());
        // The result after one round tells a plain error in the function from one that shows up
        // only over many rounds.
        if (i == 1) {
            EXPECT_EQ(hex_of(k), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    EXPECT_EQ(hex_of(k), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

TEST(X25519, LowOrderPointsAgreeOnNothing) {
    const auto scalar = hex32("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
    std::array<std::uint8_t, 32> zero{};
    // The points 0 and 1 have low order: whatever the scalar, the shared result is zero, so it is
    // refused instead of returned. A u-coordinate of the wrong length gives the same error.
    std::array<std::uint8_t, 32> one{1};
    EXPECT_EQ(x25519(scalar, zero).error(), KeyError::Key);
    EXPECT_EQ(x25519(scalar, one).error(), KeyError::Key);
    EXPECT_EQ(x25519(scalar, std::span(one).first(31)).error(), KeyError::Key);
}

TEST(CallKeys, ChannelsAreAgreedPerDirection) {
    const auto a = keys_of("1:a", 1);
    const auto b = keys_of("2:b", 2);
    // The names give the direction, sender first, and both sides pass them in the same order; what
    // differs is that each passes the public key of the other.
    const auto ab_at_a = a.channel("1:a", "2:b", b.public_key()).value();
    const auto ab_at_b = b.channel("1:a", "2:b", a.public_key()).value();
    const auto ba_at_a = a.channel("2:b", "1:a", b.public_key()).value();
    EXPECT_TRUE(ab_at_a == ab_at_b);
    // Both directions start from the same X25519 secret, so it is the order of the names that
    // separates the keys.
    EXPECT_FALSE(ab_at_a == ba_at_a);
    // Another call context gives other keys from the same pairs.
    const auto other = keys_of("1:a", 1, "call-8");
    // Same secrets and same names: the call id alone makes the difference.
    EXPECT_FALSE(other.channel("1:a", "2:b", b.public_key()).value() == ab_at_a);
}

TEST(CallKeys, SealsAndOpensAFrameKey) {
    const auto a = keys_of("1:a", 1);
    const auto b = keys_of("2:b", 2);
    const auto first = a.seal("2:b", b.public_key()).value();
    const auto second = a.seal("2:b", b.public_key()).value();
    // 12 bytes of nonce, 32 of encrypted key and 16 of tag.
    ASSERT_EQ(first.size(), 60u);
    // The channel key is the same for both boxes, and GCM must not use a nonce twice under one
    // key, so a new nonce is needed for each seal.
    EXPECT_NE(std::vector(first.begin(), first.begin() + 12),
              std::vector(second.begin(), second.begin() + 12));
    EXPECT_NE(std::vector(first.begin() + 12, first.end()), std::vector(second.begin() + 12, second.end()));
    // The last argument is the slot the box was sealed in, which is 0 until the first rotation.
    const auto opened = b.open(first, "1:a", a.public_key(), 0);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(*opened == a.key());
}

TEST(CallKeys, RefusesBoxesThatAreNotTheSenders) {
    const auto a = keys_of("1:a", 1);
    const auto b = keys_of("2:b", 2);
    const auto c = keys_of("3:c", 3);
    const auto sealed = a.seal("2:b", b.public_key()).value();

    // 44 bytes that authenticate: a 16-byte text under the right key and associated data.
    std::vector<std::uint8_t> short_box(44);
    {
        const auto key = a.channel("1:a", "2:b", b.public_key()).value();
        // The associated data binds a box to its call, sender, recipient and slot, in this order.
        // It must match what `open` builds, or this box would fail on its tag and prove nothing
        // about the length.
        const std::string aad = "call-7|1:a|2:b|0";
        wemb_media::crypto::Gcm gcm;
        ASSERT_TRUE(gcm.init(true, key.bytes()));
        // The layout is 12 bytes of nonce, 16 of text and 16 of tag, 44 in all. The tag is right,
        // so the refusal below comes from the size of the text.
        ASSERT_TRUE(gcm.seal(std::span(short_box).first<12>(), std::span(short_box).subspan(12, 16),
                             std::span(short_box).last<16>(), bytes_of(aad)));
        ASSERT_TRUE(b.open(short_box, "1:a", a.public_key(), 0).error() == KeyError::Box);
    }
    auto flipped = sealed;
    // Byte 20 lies in the ciphertext, which takes bytes 12 to 43; byte 59, changed below, is the
    // last of the tag.
    flipped[20] ^= 1;
    auto flipped_tag = sealed;
    flipped_tag[59] ^= 0x80;
    std::array<std::uint8_t, 32> zero{};

    struct Case {
        const char *name;
        std::vector<std::uint8_t> box;
        std::string from;
        std::span<const std::uint8_t> from_public;
        std::uint32_t index;
        KeyError error;
    };
    // A public key that cannot be agreed with gives `KeyError::Key`; the rest gives
    // `KeyError::Box`. A valid key of somebody else belongs to the second kind, because agreement
    // works and the tag then fails. The 27 bytes are one fewer than nonce and tag need together,
    // and slots run from 0 to 15, so 16 is the first one out of range.
    const Case cases[] = {
        {"27 bytes", std::vector(sealed.begin(), sealed.begin() + 27), "1:a", a.public_key(), 0,
         KeyError::Box},
        {"a longer box",
         [&] {
             auto v = sealed;
             v.push_back(0);
             return v;
         }(),
         "1:a", a.public_key(), 0, KeyError::Box},
        {"the next slot", sealed, "1:a", a.public_key(), 1, KeyError::Box},
        {"a slot out of range", sealed, "1:a", a.public_key(), 16, KeyError::Box},
        {"the slot of a wrapped index", sealed, "1:a", a.public_key(), 4294967295u, KeyError::Box},
        {"a changed ciphertext", flipped, "1:a", a.public_key(), 0, KeyError::Box},
        {"a changed tag", flipped_tag, "1:a", a.public_key(), 0, KeyError::Box},
        {"another sender named", sealed, "3:c", a.public_key(), 0, KeyError::Box},
        {"another sender's key", sealed, "1:a", c.public_key(), 0, KeyError::Box},
        {"a key of low order", sealed, "1:a", zero, 0, KeyError::Key},
        {"a key of 31 bytes", sealed, "1:a", std::span(a.public_key()).first(31), 0, KeyError::Key},
    };
    for (const auto &k : cases) {
        const auto opened = b.open(k.box, k.from, k.from_public, k.index);
        // Has to stop the test on failure, since there is no error to read from a box that opened.
        ASSERT_FALSE(opened) << k.name;
        EXPECT_EQ(opened.error(), k.error) << k.name;
    }
    // Only its recipient opens a box.
    EXPECT_FALSE(c.open(sealed, "1:a", a.public_key(), 0));
    EXPECT_EQ(a.seal("2:b", zero).error(), KeyError::Key);
}

TEST(CallKeys, RotatesThroughSixteenSlots) {
    auto a = keys_of("1:a", 1);
    const auto b = keys_of("2:b", 2);
    // Held as a value of its own, because the rotations below replace the key inside `a`.
    const Secret first = a.key();
    Secret previous = a.key();
    for (std::uint32_t i = 1; i <= 16; ++i) {
        ASSERT_TRUE(a.rotate());
        // Runs 1, 2 and so on to 15, then back to 0 on the sixteenth rotation.
        EXPECT_EQ(a.index(), i % 16);
        EXPECT_FALSE(a.key() == previous);
        previous = a.key();
        // Each box opens only at the slot it was sealed in.
        const auto sealed = a.seal("2:b", b.public_key()).value();
        EXPECT_TRUE(b.open(sealed, "1:a", a.public_key(), a.index()).value() == a.key());
        // Adding 15 modulo 16 steps back one slot without going below zero in unsigned arithmetic:
        // slot 1 gives 0, and slot 0 gives 15.
        EXPECT_FALSE(b.open(sealed, "1:a", a.public_key(), (a.index() + 15) % 16));
    }
    EXPECT_EQ(a.index(), 0u);
    // Back in slot 0, the key is a new one: the slots come round again, the keys do not.
    EXPECT_FALSE(a.key() == first);
}

TEST(CallKeys, FreshKeysDiffer) {
    // Call and identity are the same for both, so the differences below can come only from the
    // random draw.
    const auto a = CallKeys::create("c", "1:a").value();
    const auto b = CallKeys::create("c", "1:a").value();
    EXPECT_NE(a.public_key(), b.public_key());
    EXPECT_FALSE(a.key() == b.key());
    EXPECT_EQ(a.index(), 0u);
    EXPECT_EQ(a.commitment(), commitment(a.public_key()));
}

TEST(Commitment, IsTheBase64OfTheDigest) {
    const std::array<std::uint8_t, 32> zeros{};
    // The 32 bytes of the digest take 44 characters in base64, the last of them padding.
    EXPECT_EQ(commitment(zeros), "Zmh6rfhivXdsj8GLjp+OIAiXFIVu4jOzkCpZHQ1fKSU=");
}

// The result must not depend on who lists the keys first, so that both ends of a call see the same
// four. Three bytes of the digest are enough, as 24 bits make four groups of six.
TEST(Emoji, FourFromTheSortedKeys) {
    // SHA-256 of nothing starts e3 b0 c4: six-bit groups 56, 59, 3, 4.
    EXPECT_EQ(emoji({}, {}),
              (std::array<std::string_view, 4>{"\U0001F511", "\u270F\uFE0F", "\U0001F43B", "\U0001F43C"}));
    const Bytes k1{9, 9, 9};
    const Bytes k2{1, 2, 3, 4};
    // The first two bytes of `k2`, to cover keys where one begins with the other; the shorter
    // sorts first, giving `prefix`, `k2`, `k1`.
    const Bytes prefix{1, 2};
    const Bytes context{'c', '-', '1'};
    const auto forwards = emoji(context, {k1, k2, prefix});
    EXPECT_EQ(emoji(context, {prefix, k1, k2}), forwards);
    EXPECT_EQ(emoji(context, {k2, prefix, k1}), forwards);
    // With keys {K1, K2} the digest is of C, min, max: the same as C and min as the context and max alone.
    Bytes joined = context;
    joined.insert(joined.end(), k2.begin(), k2.end());
    EXPECT_EQ(emoji(context, {k1, k2}), emoji(joined, {k1}));
    // The context is part of the digest, so the same keys give other emoji in another call.
    EXPECT_NE(emoji({}, {k1, k2}), emoji(context, {k1, k2}));
}

TEST(Box, TextForm) {
    const std::vector<std::uint8_t> sealed(60, 0xAB);
    const std::string text = attributes::encode_box(7, sealed);
    EXPECT_EQ(text, "7:" + wemb_base::base64::encode(sealed));
    EXPECT_EQ(attributes::box_name("2:xyz"), "e2ee.b.2:xyz");
    EXPECT_EQ(attributes::decode_box(text), (std::pair<std::uint32_t, Bytes>{7, sealed}));

    struct Case {
        std::string_view text;
        std::optional<std::pair<std::uint32_t, Bytes>> result;
    };
    // The index is decimal, may have one plus sign and must fit 32 bits, so 4294967295 passes and
    // 4294967296 does not. Neither the slot range nor the box length is checked at this stage: an
    // empty box decodes, and refusing it is left to `open`. The base64 must be exact: "AQJ=" has a
    // bit set in the part that padding leaves unused, where "AQI=" has none, and "AQI" lacks its
    // padding.
    const Case cases[] = {
        {"7:", std::pair<std::uint32_t, Bytes>{7, {}}},
        {"+7:AQI=", std::pair<std::uint32_t, Bytes>{7, {1, 2}}},
        {"4294967295:", std::pair<std::uint32_t, Bytes>{4294967295u, {}}},
        {":AQI=", std::nullopt},
        {"+:AQI=", std::nullopt},
        {"-:AQI=", std::nullopt},
        {"-1:AQI=", std::nullopt},
        {"++7:AQI=", std::nullopt},
        {"7a:AQI=", std::nullopt},
        {" 7:AQI=", std::nullopt},
        {"4294967296:AQI=", std::nullopt},
        {"AQI=", std::nullopt},
        {"7:AQI=:AQI=", std::nullopt},
        {"7:AQJ=", std::nullopt},
        {"7:AQI", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(attributes::decode_box(c.text), c.result) << c.text;
    }
}

} // namespace
} // namespace wemb_calls
