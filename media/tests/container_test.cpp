/*
 * Checks the sealed container with fixed numbers, round trips and deliberate damage, and the
 * primitives under it with published vectors. A typical case makes content with content_of(),
 * seals it with a fresh key, and opens it through decrypt(), decrypt_in_place(), OpeningInPlace or
 * a Reader. The sizes follow from the format: a 40-byte header, then segments ending at multiples
 * of 65'536 stored bytes, each with a 16-byte tag. So the first segment holds up to 65'480 bytes
 * of plaintext and a later one up to 65'520. The cases share no state.
 */
#include "media/container.hpp"

#include <algorithm>
#include <numeric>
#include <tuple>

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "base/hex.hpp"

#include "media/cache_key.hpp"
#include "media/crypto.hpp"

namespace wemb_media {
namespace {

// Deterministic bytes whose pattern shifts every 512 bytes, so a block that lands in the wrong
// place shows up: byte 0 is 7, and byte 512 is 7 ^ 1 = 6. The whole sequence repeats only after
// 131'072 bytes.
std::vector<std::uint8_t> content_of(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 131 + 7) ^ (i >> 9));
    }
    return bytes;
}

// value() throws on a malformed literal, so a typo in a vector fails the test instead of yielding
// odd bytes.
std::vector<std::uint8_t> from_hex(std::string_view hex) {
    const auto bytes = wemb_base::hex::decode(hex).value();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// `info` is what a recipient is told (key, digest, sizes); `stored` is the object itself. Tests
// damage one and keep the other intact.
struct Sealed {
    Encrypted info;
    std::vector<std::uint8_t> stored;
};

Sealed seal(std::span<const std::uint8_t> content) {
    auto sealed = encrypt(content);
    EXPECT_TRUE(sealed.has_value());
    return {std::move(sealed->first), std::move(sealed->second)};
}

// Opens every segment through a Reader, the way the media cache reads.
Result<std::vector<std::uint8_t>> read_all(const Sealed &s, std::span<const std::uint8_t> stored) {
    // The header is clamped to the bytes there are, because first(40) on a shorter span is
    // undefined. Reader::create takes no digest, so damage has to show in the segments alone.
    auto reader = Reader::create(s.info.key.bytes(), stored.first(std::min<std::size_t>(40, stored.size())),
                                 stored.size(), s.info.size);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    std::vector<std::uint8_t> out;
    for (std::uint64_t i = 0; i < reader->segments(); ++i) {
        // Ranges count from the start of the stored object: segment 0 begins at 40, behind the
        // header, and segment 1 at 65'536.
        const Range r = reader->layout().ciphertext_range(i);
        auto plain = reader->open(i, stored.subspan(r.start, r.size()));
        if (!plain) {
            return std::unexpected(plain.error());
        }
        // open() leaves the padding out, so the pieces join to exactly the content.
        out.insert(out.end(), plain->begin(), plain->end());
    }
    return out;
}

// Sizes that are themselves buckets, such as 541 and 64'561, stay as they are, while 542 already
// moves up to 568. 65'480 and 65'536 share a bucket, so their padded size does not tell them
// apart.
TEST(Container, PaddedSizesFollowTheGeometricBuckets) {
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> cases = {
        {0, 541},       {1, 541},         {541, 541},       {542, 568},       {1'000, 1'020},
        {4'096, 4'201}, {64'561, 64'561}, {65'480, 67'789}, {65'536, 67'789}, {1'048'576, 1'093'831},
    };
    for (const auto &[n, padded] : cases) {
        EXPECT_EQ(padded_size(n), padded) << n;
    }
    // Far beyond the table only the bounds are checked: never smaller than the content, and at
    // most about 5% larger.
    const std::uint64_t tera = std::uint64_t{1} << 40;
    EXPECT_GE(padded_size(tera), tera);
    EXPECT_LE(padded_size(tera), tera + tera / 20 + 1);
    // The largest value has no bucket above it that fits in 64 bits, so it must stay put and not
    // wrap round.
    EXPECT_EQ(padded_size(std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());
}

// Stored is padded size plus 40 plus 16 for each segment. For 1'048'576 bytes that is 1'093'831 +
// 40 + 17 * 16 = 1'094'143; sixteen segments would hold only 1'048'280 bytes of plaintext.
TEST(Container, StoredSizesAndSegmentCounts) {
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> cases = {
        {0, 597, 1},         {1, 597, 1},         {1'000, 1'076, 1},          {64'561, 64'617, 1},
        {65'480, 67'861, 2}, {65'536, 67'861, 2}, {1'048'576, 1'094'143, 17},
    };
    for (const auto &[n, stored, segments] : cases) {
        auto layout = Layout::for_size(n);
        ASSERT_TRUE(layout) << n;
        EXPECT_EQ(layout->stored, stored) << n;
        EXPECT_EQ(layout->segments, segments) << n;
    }
    // Segment numbers stop below 2^32, which limits an object to about 2^48 bytes.
    EXPECT_EQ(Layout::for_size(std::uint64_t{1} << 50).error().kind, MediaErrorKind::TooManySegments);
}

// Sealed in memory, or straight into a buffer by one or by several threads.
Sealed seal_parallel(std::span<const std::uint8_t> content, unsigned threads) {
    // The buffer must have exactly the stored length; encrypt_parallel refuses another size.
    std::vector<std::uint8_t> out(Layout::for_size(content.size())->stored);
    auto sealed = encrypt_parallel(content, out, threads);
    EXPECT_TRUE(sealed.has_value());
    return {std::move(*sealed), std::move(out)};
}

// Whether opening a copy of `stored` where it lies fails with `kind` and leaves only zeros behind.
bool fails_wiped(std::vector<std::uint8_t> stored, const FileKey &key, std::uint64_t size,
                 const Digest &sha256, MediaErrorKind kind) {
    // `stored` is a copy, so the wipe does not reach the caller's bytes and they can be used
    // again.
    auto opened = decrypt_in_place(stored, key.bytes(), size, sha256);
    return !opened && opened.error().kind == kind &&
           std::all_of(stored.begin(), stored.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(Container, RoundTripsThroughDecryptAndReader) {
    // The sizes sit at edges: 0 still fills a padded segment, 64'561 needs no padding, 65'480
    // would fill the first segment but its padding spills into a second, and 5'300'000 gives the
    // threads more than 80 segments to share.
    for (std::size_t n : {0, 1, 1'000, 64'561, 65'480, 65'536, 200'000, 1'048'576, 5'300'000}) {
        const auto content = content_of(n);
        for (unsigned threads : {0u, 1u, 4u}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, " << threads << " threads");
            // A count of 0 picks the in-memory encrypt(), so both ways of sealing face the same
            // checks.
            const Sealed s = threads == 0 ? seal(content) : seal_parallel(content, threads);
            EXPECT_EQ(s.stored.size(), Layout::for_size(n)->stored);
            EXPECT_EQ(s.info.stored, s.stored.size());
            EXPECT_EQ(s.info.size, n);
            // A Reader refuses a header that starts with another byte, as
            // ReaderChecksLengthsAndHeader shows.
            EXPECT_EQ(s.stored[0], 0x28);
            // The digest covers the stored bytes, header and tags included, not the content.
            EXPECT_EQ(*Sha256::of(s.stored), s.info.sha256);

            auto opened = decrypt(s.stored, s.info.key.bytes(), n, s.info.sha256);
            ASSERT_TRUE(opened) << opened.error().display();
            EXPECT_EQ(*opened, content);
            // Opening in place overwrites its input, and `s.stored` is still needed for
            // read_all().
            auto buffer = s.stored;
            auto in_place = decrypt_in_place(buffer, s.info.key.bytes(), n, s.info.sha256);
            ASSERT_TRUE(in_place) << in_place.error().display();
            // The plaintext is packed at the front of the buffer, closing the gaps that the header
            // and the tags left between segments.
            EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin()));
            auto read = read_all(s, s.stored);
            ASSERT_TRUE(read) << read.error().display();
            EXPECT_EQ(*read, content);
        }
    }
    std::vector<std::uint8_t> short_by_one(Layout::for_size(1'000)->stored - 1);
    EXPECT_EQ(encrypt_parallel(content_of(1'000), short_by_one, 2).error(),
              MediaError::message("the output is not the stored length"));

    // Content that cannot be read, or stored bytes that cannot be kept, anywhere in the object: the first
    // failure ends the sealing, whichever thread met it.
    for (const std::uint64_t at : {0ull, 3'000'000ull, 5'299'999ull}) {
        for (const bool reading : {true, false}) {
            SCOPED_TRACE(testing::Message() << at << (reading ? " read" : " stored"));
            const auto gone = MediaError::io_error("gone");
            const SealingIo io{
                [&](std::uint64_t offset, std::span<std::uint8_t> into) -> Result<void> {
                    // Only the block that holds byte `at` fails. When reading, 5'299'999 is the
                    // last content byte; when storing, offsets count stored bytes, so the same
                    // number lies a little before the end.
                    if (reading && offset <= at && at < offset + into.size()) {
                        return std::unexpected(gone);
                    }
                    std::fill(into.begin(), into.end(), 7);
                    return {};
                },
                [&](std::uint64_t offset, std::span<const std::uint8_t> bytes) -> Result<void> {
                    if (!reading && offset <= at && at < offset + bytes.size()) {
                        return std::unexpected(gone);
                    }
                    return {};
                }};
            // The very error the callback returned must come back, not a general one about
            // sealing.
            EXPECT_EQ(encrypt_parallel(5'300'000, io, 4).error(), gone);
        }
    }
}

TEST(Container, EveryObjectHasFreshKeySaltAndPrefix) {
    const auto content = content_of(100);
    const Sealed a = seal(content);
    const Sealed b = seal(content);
    EXPECT_FALSE(a.info.key == b.info.key);
    // Byte 0 is the same in both objects and is left out; the other 39 header bytes must differ
    // even though the content is equal.
    EXPECT_FALSE(std::equal(a.stored.begin() + 1, a.stored.begin() + 40, b.stored.begin() + 1));
}

TEST(Container, DamageIsAnErrorNeverWrongBytes) {
    const std::size_t n = 200'000; // four segments
    const auto content = content_of(n);
    const Sealed s = seal(content);
    const auto &key = s.info.key;

    // Offsets 5 and 36 lie in the header, 40 is the first ciphertext byte, 70'000 falls in the
    // second segment and the last byte belongs to the final tag.
    for (std::size_t at :
         {std::size_t{5}, std::size_t{36}, std::size_t{40}, std::size_t{70'000}, s.stored.size() - 1}) {
        SCOPED_TRACE(at);
        auto damaged = s.stored;
        damaged[at] ^= 0x01;
        auto opened = decrypt(damaged, key.bytes(), n, s.info.sha256);
        ASSERT_FALSE(opened);
        // The digest is wrong here too, but the rejected segment is what gets reported, in
        // contrast to the intact object with a wrong digest below.
        EXPECT_EQ(opened.error().kind, MediaErrorKind::SegmentRejected);
        EXPECT_FALSE(read_all(s, damaged));
        EXPECT_TRUE(fails_wiped(damaged, key, n, s.info.sha256, MediaErrorKind::SegmentRejected));
    }

    // With another key the first segment already fails to authenticate; there is no separate error
    // for a wrong key.
    FileKey other = *FileKey::generate();
    EXPECT_EQ(decrypt(s.stored, other.bytes(), n, s.info.sha256).error().kind,
              MediaErrorKind::SegmentRejected);

    auto digest = s.info.sha256;
    digest[0] ^= 1;
    EXPECT_EQ(decrypt(s.stored, key.bytes(), n, digest).error().kind, MediaErrorKind::DigestMismatch);
    // Opened where it lies, every segment was opened before the digest failed: none of it is left.
    EXPECT_TRUE(fails_wiped(s.stored, key, n, digest, MediaErrorKind::DigestMismatch));

    // Cut at a segment boundary: the new last segment was not sealed as the last one.
    const std::span<const std::uint8_t> cut = std::span(s.stored).first(3 * 65'536);
    // The cut leaves 196'608 bytes, a valid length with room for 196'520 bytes of plaintext. A
    // declared size of 100 therefore passes the length checks, and only the last-segment mark
    // sealed into the tag can reveal the cut.
    EXPECT_EQ(decrypt(cut, key.bytes(), 100, s.info.sha256).error().kind, MediaErrorKind::SegmentRejected);
    auto reader = Reader::create(key.bytes(), cut.first(40), cut.size(), 100);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->open(2, cut.subspan(2 * 65'536)).error().kind, MediaErrorKind::SegmentRejected);
    // With the true size the arithmetic already refuses it: 200'000 is more than 196'520.
    EXPECT_EQ(decrypt(cut, key.bytes(), n, s.info.sha256).error(),
              MediaError::message("the size is larger than the file"));

    // Two segments swapped: each fails under the other's number.
    auto swapped = s.stored;
    // Exchanges segments 1 and 2, both full ones of 65'536 bytes, so no length check can notice.
    std::swap_ranges(swapped.begin() + 65'536, swapped.begin() + 2 * 65'536, swapped.begin() + 2 * 65'536);
    EXPECT_EQ(decrypt(swapped, key.bytes(), n, s.info.sha256).error().kind, MediaErrorKind::SegmentRejected);

    // A larger declared size than the object can hold fails before anything is decrypted.
    const std::uint64_t room = s.stored.size() - 16 * 4 - 40;
    EXPECT_EQ(decrypt(s.stored, key.bytes(), room + 1, s.info.sha256).error(),
              MediaError::message("the size is larger than the file"));
    // Declaring exactly the room is accepted, because padding is authenticated like content. The
    // result is the content followed by zeros, as the checks below show.
    auto padded = decrypt(s.stored, key.bytes(), room, s.info.sha256);
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->size(), room);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), padded->begin()));
    EXPECT_TRUE(std::all_of(padded->begin() + n, padded->end(), [](std::uint8_t b) { return b == 0; }));

    // The smallest object is 56 bytes: the header and the tag of an empty segment. The next case
    // leaves 15 bytes for a second segment, one too few for its tag.
    EXPECT_EQ(decrypt(std::span(s.stored).first(55), key.bytes(), 0, s.info.sha256).error().kind,
              MediaErrorKind::Malformed);
    EXPECT_EQ(decrypt(std::span(s.stored).first(65'536 + 15), key.bytes(), 0, s.info.sha256).error().kind,
              MediaErrorKind::Malformed);
}

// An object opened while it arrives, in pieces of odd sizes that split the header and the segments:
// the same content as opening it whole, and damage anywhere fails and wipes the buffer.
TEST(Container, OpeningInPlaceWhileTheBytesArrive) {
    const std::size_t n = 300'000; // five segments
    const auto content = content_of(n);
    const Sealed s = seal(content);
    const auto &key = s.info.key;
    // Plays the part of a download: `buffer` supplies the stored bytes piece by piece and receives
    // the final state of the working buffer, whether that is plaintext or zeros.
    auto feed = [&](std::vector<std::uint8_t> &buffer, std::size_t piece) -> Result<void> {
        auto opening = OpeningInPlace::create(key.bytes(), buffer.size(), n, s.info.sha256);
        if (!opening) {
            return std::unexpected(opening.error());
        }
        // Bytes not yet arrived are of no meaning to the opening.
        std::vector<std::uint8_t> arriving(buffer.size(), 0xee);
        // `end` is the total that has arrived so far, not the length of this piece.
        for (std::size_t at = 0; at < buffer.size(); at += piece) {
            const std::size_t end = std::min(buffer.size(), at + piece);
            std::copy(buffer.begin() + at, buffer.begin() + end, arriving.begin() + at);
            (void)opening->advance(arriving, end);
        }
        // The results of advance() are dropped above because finish() still has to report a
        // segment that failed earlier; the damage cases rely on that.
        auto done = opening->finish(arriving);
        buffer = arriving;
        return done;
    };
    // 17 needs three pieces to complete the 40-byte header, 65'536 ends on segment boundaries, and
    // the first piece of 200'001 brings three whole segments at once.
    for (std::size_t piece :
         {std::size_t{1'000}, std::size_t{17}, std::size_t{65'536}, std::size_t{200'001}}) {
        SCOPED_TRACE(piece);
        auto buffer = s.stored;
        ASSERT_TRUE(feed(buffer, piece));
        EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin()));
    }
    // One damaged byte each in the header, at the start of the ciphertext, in the third segment
    // and in the final tag.
    for (std::size_t at : {std::size_t{3}, std::size_t{40}, std::size_t{140'000}, s.stored.size() - 1}) {
        SCOPED_TRACE(at);
        auto buffer = s.stored;
        buffer[at] ^= 0x10;
        auto done = feed(buffer, 30'000);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().kind, MediaErrorKind::SegmentRejected);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
    }
    // A wrong digest is found once every segment has opened; a short buffer is no whole object.
    Digest wrong = s.info.sha256;
    wrong[0] ^= 1;
    auto opening = OpeningInPlace::create(key.bytes(), s.stored.size(), n, wrong);
    ASSERT_TRUE(opening);
    auto buffer = s.stored;
    // finish() is called without any advance(), so it must open all the segments itself before it
    // compares the digest.
    EXPECT_EQ(opening->finish(buffer).error().kind, MediaErrorKind::DigestMismatch);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
    auto short_one = OpeningInPlace::create(key.bytes(), s.stored.size(), n, s.info.sha256);
    // One byte less than the length announced to create().
    auto cut = std::vector<std::uint8_t>(s.stored.begin(), s.stored.end() - 1);
    EXPECT_EQ(short_one->finish(cut).error().kind, MediaErrorKind::Malformed);
    EXPECT_EQ(OpeningInPlace::create(key.bytes(), 55, 0, s.info.sha256).error().kind,
              MediaErrorKind::Malformed);
}

TEST(Container, ReaderChecksLengthsAndHeader) {
    const Sealed s = seal(content_of(10));
    const auto key = s.info.key.bytes();
    const auto header = std::span(s.stored).first(40);
    const std::uint64_t big = 3 * 65'536;

    // 56 bytes leave no room for plaintext, so 0 is the only size that fits.
    EXPECT_TRUE(Reader::create(key, header, 56, 0));
    EXPECT_FALSE(Reader::create(key, header, 56, 1));
    EXPECT_EQ(Reader::create(key, header, 55, 0).error().kind, MediaErrorKind::Malformed);
    // After three full segments, 1 to 15 further bytes cannot hold a tag. With 16 the last segment
    // is empty but well formed, which is accepted below.
    for (std::uint64_t extra = 1; extra <= 15; ++extra) {
        EXPECT_EQ(Reader::create(key, header, big + extra, 0).error().kind, MediaErrorKind::Malformed)
            << extra;
    }
    EXPECT_TRUE(Reader::create(key, header, big + 16, 0));
    // 2^32 segments of 2^16 bytes make 2^48, so one more byte needs a segment whose number does
    // not fit. The excess is also too short for a tag, yet the count is what gets reported.
    EXPECT_EQ(Reader::create(key, header, (std::uint64_t{1} << 48) + 1, 0).error().kind,
              MediaErrorKind::TooManySegments);
    // 597 stored bytes hold 597 - 40 - 16 = 541 bytes of plaintext, one fewer than declared.
    EXPECT_EQ(Reader::create(key, header, 597, 542).error(),
              MediaError::message("the size is larger than the file"));
    EXPECT_EQ(Reader::create(key, header.first(39), 597, 10).error().kind, MediaErrorKind::Malformed);
    auto wrong = std::vector<std::uint8_t>(header.begin(), header.end());
    wrong[0] = 0x27;
    EXPECT_EQ(Reader::create(key, wrong, 597, 10).error().kind, MediaErrorKind::Malformed);
}

TEST(Container, ReaderOpensSegmentsOnTheirOwn) {
    const std::size_t n = 140'000; // three segments, the last one partly padding
    const auto content = content_of(n);
    const Sealed s = seal(content);
    auto reader = Reader::create(s.info.key.bytes(), std::span(s.stored).first(40), s.stored.size(), n);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->segments(), 3u);
    const auto segment = [&](std::uint64_t i) {
        const Range r = reader->layout().ciphertext_range(i);
        return std::span(s.stored).subspan(r.start, r.size());
    };

    // The last segment is opened first, since a Reader needs no earlier segment.
    auto last = reader->open(2, segment(2));
    ASSERT_TRUE(last);
    // 140'000 - 131'000 = 9'000 bytes of content; the padding behind them is cut off.
    EXPECT_EQ(last->size(), n - 65'480 - 65'520);
    EXPECT_TRUE(std::equal(last->begin(), last->end(), content.begin() + 65'480 + 65'520));
    auto first = reader->open(0, segment(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 65'480u);

    EXPECT_EQ(reader->open(3, segment(2)).error(), MediaError::message("no such segment"));
    // Segment 1 must be 65'536 bytes. Segment 2 is shorter because it ends the object, and segment
    // 0 has only 65'496 behind the header, so both are refused by length alone.
    EXPECT_EQ(reader->open(1, segment(2)).error(), MediaError::message("a segment of the wrong length"));
    EXPECT_EQ(reader->open(1, segment(0)).error(), MediaError::message("a segment of the wrong length"));

    // Only the content size tells the reader where padding starts.
    auto short_reader =
        Reader::create(s.info.key.bytes(), std::span(s.stored).first(40), s.stored.size(), 65'000);
    ASSERT_TRUE(short_reader);
    // A declared 65'000 ends inside segment 0, so its 480 remaining bytes count as padding and
    // segment 1 opens to nothing.
    EXPECT_EQ(short_reader->open(0, segment(0))->size(), 65'000u);
    EXPECT_TRUE(short_reader->open(1, segment(1))->empty());
}

TEST(Container, LayoutMapsOffsetsAndRanges) {
    const Layout two = *Layout::for_size(65'536);
    EXPECT_EQ(two.segment_of(0), 0u);
    EXPECT_EQ(two.segment_of(65'479), 0u);
    EXPECT_EQ(two.segment_of(65'480), 1u);
    // Offsets past the end map to the last segment instead of failing.
    EXPECT_EQ(two.segment_of(10'000'000), 1u);
    EXPECT_EQ(two.plain_range(0), (Range{0, 65'480}));
    // Plain ranges include the padding: the end is the padded size 67'789, not the content size
    // 65'536.
    EXPECT_EQ(two.plain_range(1), (Range{65'480, 67'789}));
    EXPECT_EQ(two.ciphertext_range(0), (Range{40, 65'536}));
    EXPECT_EQ(two.ciphertext_range(1), (Range{65'536, 67'861}));

    const Layout one = *Layout::for_size(1'000);
    // 65'480 would be the first byte of a second segment, but this object has only one.
    EXPECT_EQ(one.segment_of(65'480), 0u);
    EXPECT_EQ(one.segment_of(999'999), 0u);
    EXPECT_EQ(one.plain_range(0), (Range{0, 1'020}));

    const Layout big = *Layout::for_size(1'048'576);
    // The number is 16 because the 17 segments count from 0.
    EXPECT_EQ(big.plain_range(16).end, 1'093'831u);
    EXPECT_EQ(big.segment_of(65'480 + 65'520), 2u);
}

TEST(Container, SegmentsSealOpenAndRefuse) {
    const FileKey key = *FileKey::generate();
    std::array<std::uint8_t, 32> salt{};
    std::array<std::uint8_t, 7> prefix{1, 2, 3, 4, 5, 6, 7};
    auto segments = Segments::create(key.bytes(), salt, prefix);
    ASSERT_TRUE(segments);

    std::vector<std::uint8_t> buffer = content_of(100);
    const auto plain = buffer;
    // seal() encrypts in place and appends the tag, which takes 100 bytes to 116.
    ASSERT_TRUE(segments->seal(7, true, buffer));
    ASSERT_EQ(buffer.size(), 116u);
    const auto sealed = buffer;
    // The result is a view into `buffer`, so it has to be compared before the buffer is reused.
    auto opened = segments->open(7, true, buffer);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(std::equal(opened->begin(), opened->end(), plain.begin(), plain.end()));

    // Each case changes one thing: the last-segment mark, the number, and a number that would
    // become 7 again if cut to 32 bits.
    for (auto [i, last] :
         {std::pair<std::uint64_t, bool>{7, false}, {8, true}, {7 + (std::uint64_t{1} << 32), true}}) {
        // A refused open wipes the buffer, so each round starts from the sealed bytes.
        buffer = sealed;
        auto refused = segments->open(i, last, buffer);
        ASSERT_FALSE(refused);
        if (i >= std::uint64_t{1} << 32) {
            EXPECT_EQ(refused.error().kind, MediaErrorKind::TooManySegments);
        } else {
            EXPECT_EQ(refused.error().kind, MediaErrorKind::SegmentRejected);
            // The unauthenticated plaintext does not linger in the buffer.
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
        }
    }
    // One byte less than a tag: this must be refused before the tag is looked for.
    std::vector<std::uint8_t> tiny(15);
    EXPECT_EQ(segments->open(0, true, tiny).error().kind, MediaErrorKind::SegmentRejected);
    std::vector<std::uint8_t> any(1);
    EXPECT_EQ(segments->seal(std::uint64_t{1} << 32, true, any).error().kind,
              MediaErrorKind::TooManySegments);
}

TEST(Container, EncryptReadsExactlyTheContent) {
    const auto bytes = content_of(5'000);
    SpanSource longer(bytes);
    std::vector<std::uint8_t> out;
    VectorSink sink(out);
    auto sealed = encrypt(longer, 4'000, sink);
    ASSERT_TRUE(sealed);
    // The source is left just behind the 4'000 bytes asked for, so a caller can go on reading from
    // it.
    EXPECT_EQ(longer.rest().size(), 1'000u);
    auto opened = decrypt(out, sealed->key.bytes(), 4'000, sealed->sha256);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(std::equal(opened->begin(), opened->end(), bytes.begin()));

    SpanSource shorter{std::span(bytes).first(100)};
    // The sink writes into this same vector, and the first object must not remain in front of the
    // second.
    out.clear();
    auto failed = encrypt(shorter, 200'000, sink);
    ASSERT_FALSE(failed);
    // A source that ends early is an error; the missing bytes must not be taken for padding.
    EXPECT_EQ(failed.error(), MediaError::unexpected_end());
    EXPECT_EQ(failed.error().text, "failed to fill whole buffer");
}

TEST(Container, HashingCoversWhatPassesThrough) {
    const auto bytes = content_of(1'000);
    std::vector<std::uint8_t> out;
    VectorSink sink(out);
    // The reference type makes the wrapper write through to `sink`; the reader below owns its
    // source instead.
    auto writer = Hashing<VectorSink &>::create(sink);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write(std::span(bytes).first(300)));
    ASSERT_TRUE(writer->write(std::span(bytes).subspan(300)));
    // finish() works on an rvalue: it uses the wrapper up and returns the digest together with the
    // inner object.
    auto [written, inner] = *std::move(*writer).finish();
    EXPECT_EQ(written, *Sha256::of(bytes));
    EXPECT_EQ(out, bytes);

    auto reader = Hashing<SpanSource>::create(SpanSource(bytes));
    ASSERT_TRUE(reader);
    std::array<std::uint8_t, 600> buffer{};
    // Takes 600 of the 1'000 bytes, so the next read can deliver only 400 into the same buffer.
    ASSERT_TRUE(read_exact(*reader, buffer));
    EXPECT_EQ(*reader->read(buffer), 400u); // short final read: only the bytes delivered count
    auto [read, source] = *std::move(*reader).finish();
    EXPECT_EQ(read, *Sha256::of(bytes));
    EXPECT_TRUE(source.rest().empty());

    EXPECT_EQ(wemb_base::base64::encode(*Sha256::of(std::vector<std::uint8_t>{'a', 'b', 'c'})),
              "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(Container, PrimitivesMatchPublishedVectors) {
    // RFC 5869, test case 1.
    const auto ikm = from_hex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
    const auto salt = from_hex("000102030405060708090a0b0c");
    const auto info = from_hex("f0f1f2f3f4f5f6f7f8f9");
    // HKDF fills the whole output span, so the length of this vector sets how much is derived.
    std::vector<std::uint8_t> okm(42);
    ASSERT_TRUE(crypto::hkdf_sha256(ikm, salt, info, okm));
    EXPECT_EQ(
        okm,
        from_hex("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"));

    // The original GCM paper, test case 14 (AES-256, zero key, zero nonce, one zero block).
    std::array<std::uint8_t, 32> zero_key{};
    std::array<std::uint8_t, 12> zero_nonce{};
    std::vector<std::uint8_t> block(16);
    std::array<std::uint8_t, 16> tag{};
    crypto::Gcm gcm;
    ASSERT_TRUE(gcm.init(true, zero_key));
    ASSERT_TRUE(gcm.seal(zero_nonce, block, tag));
    // seal() encrypts in place, so `block` now holds the ciphertext; the tag is written separately
    // and not appended.
    EXPECT_EQ(block, from_hex("cea7403d4d606b6e074ec5d3baf39d18"));
    EXPECT_EQ(std::vector<std::uint8_t>(tag.begin(), tag.end()),
              from_hex("d0d1c8a799996bf0265b98b5d48ab919"));

    // The cache key depends on the database key and is stable for it.
    std::array<std::uint8_t, 32> db{};
    // Derived before the byte changes, so `a` and `b` come from keys that differ in a single bit.
    auto a = derive_cache_key(db);
    db[0] = 1;
    auto b = derive_cache_key(db);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(*a == *b);
    EXPECT_TRUE(*b == *derive_cache_key(db));
}

} // namespace
} // namespace wemb_media
