// The container against objects made once from the format's description by another implementation
// (tests/vectors/make_vectors.py): the reader opens them and the writer's segments match them byte for
// byte, so a change that breaks what other writers and readers of the format expect fails here.

#include "base/hex.hpp"
#include "media/container.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace wemb_media {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reports a file that cannot be opened but still returns, because the ASSERT macros work only in
// functions returning void. The result is then empty, and the size checks in the tests stop them.
Bytes file(const std::string &name) {
    std::ifstream in(std::string(WEMB_MEDIA_VECTORS) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that count up from first, wrapping after 255: span_of(1, 32) gives 1 to 32 and
// span_of(101, 32) gives 101 to 132.
Bytes span_of(std::uint8_t first, std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

// The content is the plain text. The stored size and the hex digest describe the whole container
// file, header included.
struct Vector {
    const char *name;
    Bytes content;
    std::uint64_t stored;
    const char *sha256;
};

std::vector<Vector> vectors() {
    // The values run 3, 10, 17 and so on, repeating every 251 bytes. As 251 is odd, the pattern
    // does not line up with power-of-two boundaries, so swapped or shifted blocks show up.
    Bytes pattern(65536);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    return {
        {"one_byte.bin", Bytes{'w'}, 597, "7e53cbcd7f972c5c96f6921059ce95157138bd39cced1b1948ce994677d6162c"},
        {"two_segments.bin", pattern, 67861,
         "3444ad72966ae2ba705e71b71518391533eb2a15767083ca902f8bb753674e04"},
    };
}

// Key, salt and prefix are the inputs the stored files were sealed with. Changing one breaks the
// byte comparison below.
const Bytes kKey = span_of(1, 32);
const Bytes kSalt = span_of(101, 32);
const Bytes kPrefix = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6};

TEST(ContainerVectors, TheReaderOpensObjectsMadeElsewhere) {
    const std::span<const std::uint8_t, key_size> key(kKey.data(), key_size);
    for (const auto &v : vectors()) {
        SCOPED_TRACE(v.name);
        const Bytes stored = file(v.name);
        ASSERT_EQ(stored.size(), v.stored);
        auto digest = Sha256::of(stored);
        ASSERT_TRUE(digest);
        EXPECT_EQ(wemb_base::hex::encode(*digest), v.sha256);

        // The true content size is passed in because the sealed text is padded; without it the
        // reader could not tell where the content ends.
        auto whole = decrypt(stored, key, v.content.size(), *digest);
        ASSERT_TRUE(whole) << whole.error().display();
        EXPECT_EQ(*whole, v.content);

        // The streaming path needs only the header and the two sizes to start, then takes each
        // segment's ciphertext on its own. It must give the same content as the one-call path
        // above.
        auto reader =
            Reader::create(key, std::span(stored).first(header_length), stored.size(), v.content.size());
        ASSERT_TRUE(reader) << reader.error().display();
        Bytes joined;
        for (std::uint64_t i = 0; i < reader->segments(); ++i) {
            const auto range = reader->layout().ciphertext_range(i);
            auto part = reader->open(i, std::span(stored).subspan(range.start, range.size()));
            ASSERT_TRUE(part) << part.error().display();
            joined.insert(joined.end(), part->begin(), part->end());
        }
        EXPECT_EQ(joined, v.content);
    }
}

TEST(ContainerVectors, TheWriterSealsTheSameBytes) {
    const std::span<const std::uint8_t, key_size> key(kKey.data(), key_size);
    const std::span<const std::uint8_t, key_size> salt(kSalt.data(), key_size);
    const std::span<const std::uint8_t, nonce_prefix_size> prefix(kPrefix.data(), nonce_prefix_size);
    // Fixing the salt and nonce prefix makes the output repeatable, so it can be compared with a
    // file.
    auto segments = Segments::create(key, salt, prefix);
    ASSERT_TRUE(segments);
    for (const auto &v : vectors()) {
        SCOPED_TRACE(v.name);
        const Bytes stored = file(v.name);
        auto layout = Layout::for_size(v.content.size());
        ASSERT_TRUE(layout);
        ASSERT_EQ(layout->stored, stored.size());
        Bytes plain = v.content;
        // Zeros are added before the split into segments, so the padding is sealed together with
        // the content.
        plain.resize(padded_size(v.content.size()), 0);
        // The header is built by hand: this byte, the 32 bytes of salt and the 7 bytes of prefix,
        // 40 in all.
        Bytes written{0x28};
        written.insert(written.end(), kSalt.begin(), kSalt.end());
        written.insert(written.end(), kPrefix.begin(), kPrefix.end());
        for (std::uint64_t i = 0; i < layout->segments; ++i) {
            const auto range = layout->plain_range(i);
            Bytes buffer(plain.begin() + static_cast<std::ptrdiff_t>(range.start),
                         plain.begin() + static_cast<std::ptrdiff_t>(range.end));
            // The index and the last-segment flag go into sealing, so order and count matter. The
            // buffer holds plain text before the call and the sealed segment after it.
            ASSERT_TRUE(segments->seal(i, i + 1 == layout->segments, buffer));
            written.insert(written.end(), buffer.begin(), buffer.end());
        }
        EXPECT_EQ(written, stored);
    }
}

} // namespace
} // namespace wemb_media
