/*
 * Seals content into a stored object and opens it again: a 40-byte header, then segments that each
 * end in their own AES-GCM tag, with a SHA-256 over all stored bytes. Each writer gets a fresh
 * key, header, layout and running digest from start_writing, then pads and seals the segments and
 * hashes them in index order. The readers run checked_layout, derive the segment key from the
 * header and rebuild each nonce from the segment's position. Both sides share Layout's arithmetic,
 * so changing it makes stored objects unreadable. Whole-object opening succeeds only once the
 * digest agrees; Reader checks single segments by their tags.
 */
#include "media/container.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "media/crypto.hpp"

namespace wemb_media {

namespace {

// The first stored byte holds the header's own length, 40: this byte, a 32-byte salt and a 7-byte
// nonce prefix. from_header refuses an object that starts with another value.
constexpr std::uint8_t header_byte = static_cast<std::uint8_t>(header_length);
constexpr const char *refused = "AES-GCM refused the segment";

// Wipes a buffer when the scope ends, whatever the way out.
struct WipeGuard {
    // Only a view. Declare the guard after its buffer, so that it is destroyed first, and do not
    // let the buffer reallocate while the guard lives, or the wipe would write to freed memory.
    std::span<std::uint8_t> bytes;
    ~WipeGuard() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

} // namespace

std::string MediaError::display() const {
    // There is no default case, so a compiler that warns about switches can point out a kind added
    // without a text; the return below covers a value outside the enumeration. Only Io and Message
    // show the stored text.
    switch (kind) {
    case MediaErrorKind::Io:
        return "input/output error: " + text;
    case MediaErrorKind::Malformed:
        return "the media object is malformed";
    case MediaErrorKind::SegmentRejected:
        return "a media segment was rejected";
    case MediaErrorKind::DigestMismatch:
        return "the media object's digest does not match";
    case MediaErrorKind::TooManySegments:
        return "the media object has too many segments";
    case MediaErrorKind::RandomFailed:
        return "the random generator failed";
    case MediaErrorKind::Message:
        return text;
    }
    return text;
}

MediaError MediaError::io_error(std::string text, std::error_code code) {
    return {MediaErrorKind::Io, std::move(text), code};
}

Result<void> random_bytes(std::span<std::uint8_t> out) {
    if (out.empty()) {
        return {};
    }
    // RAND_bytes counts in int, so a longer span is refused instead of being narrowed to a wrong
    // count. On either failure the span is zeroed, so that nothing half-filled is left in it.
    if (out.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        OPENSSL_cleanse(out.data(), out.size());
        return std::unexpected(MediaError::of(MediaErrorKind::RandomFailed));
    }
    return {};
}

Result<FileKey> FileKey::generate() {
    FileKey key;
    if (auto ok = random_bytes(key.mutable_bytes()); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    return key;
}

// Rounds a length up to a step of a 5% ladder, so that the stored length tells only the step and
// not the exact size. Lengths up to 541, zero included, all become 541. The result is at least n.
std::uint64_t padded_size(std::uint64_t n) {
    if (n < 542) {
        return 541;
    }
    // The divisor is the natural logarithm of 1.05, so e is the smallest power of 1.05 that
    // reaches n. For n = 542 the quotient is about 129.03, e is 130 and 1.05^130 is about 568.3,
    // which gives 568; n = 1000 gives 1020.
    const double e = std::ceil(std::log(static_cast<double>(n)) / 0.04879016416943205);
    const double p = std::floor(std::pow(1.05, e));
    std::uint64_t padded;
    // Written as a negation so that a NaN lands here too. Converting a NaN or a value of 2^64 or
    // more to an integer is undefined, so both are sorted out before the cast.
    if (!(p >= 0.0)) {
        padded = 0;
    } else if (p >= 18446744073709551616.0) {
        padded = std::numeric_limits<std::uint64_t>::max();
    } else {
        padded = static_cast<std::uint64_t>(p);
    }
    // The floor and the rounding of doubles can leave the step slightly below n; the padded text
    // must still hold all the content.
    return std::max(padded, n);
}

Result<Layout> Layout::for_size(std::uint64_t n) {
    const std::uint64_t padded = padded_size(n);
    std::uint64_t segments = 1;
    if (padded > first_plain_size) {
        // The division rounds up: one byte more than the first segment holds already makes a
        // second segment. The first segment is counted apart because the header takes some of its
        // room.
        segments = 1 + (padded - first_plain_size + plain_segment_size - 1) / plain_segment_size;
    }
    if (segments > most_segments) {
        return std::unexpected(MediaError::of(MediaErrorKind::TooManySegments));
    }
    // Each segment adds one tag and the object one header. An empty object that fits one segment
    // is stored as 541 + 16 + 40 = 597 bytes.
    return Layout{padded + tag_size * segments + header_length, segments};
}

Layout Layout::for_stored(std::uint64_t stored) {
    // Works back from a stored length alone, rounding up for a short last segment. It checks
    // nothing; checked_layout decides whether such an object can exist.
    return Layout{stored, stored / segment_size + (stored % segment_size != 0 ? 1 : 0)};
}

std::uint64_t Layout::segment_of(std::uint64_t plain_offset) const {
    // The first segment holds fewer plain bytes than the others, so the offset is taken from its
    // end and one is added back. An offset past the end gives the last segment, and a layout
    // without segments gives 0.
    const std::uint64_t i =
        plain_offset < first_plain_size ? 0 : (plain_offset - first_plain_size) / plain_segment_size + 1;
    return segments == 0 ? 0 : std::min(i, segments - 1);
}

// Offsets in the padded text, so the range may reach past the content; content_in cuts it. The
// stored length has to cover the header and the tags, or these unsigned subtractions wrap.
Range Layout::plain_range(std::uint64_t i) const {
    if (i == 0) {
        return {0, std::min(stored, segment_size) - header_length - tag_size};
    }
    // Segment i would start at i full plain lengths, but the first segment gave header_length
    // bytes to the header, so each later start lies that much lower.
    const std::uint64_t start = plain_segment_size * i - header_length;
    return {start, start + std::min(stored, segment_size * (i + 1)) - segment_size * i - tag_size};
}

Range Layout::ciphertext_range(std::uint64_t i) const {
    // Segments lie on multiples of segment_size counted from the start of the object, header
    // included. That is why segment 0 starts behind the header and is shorter than a full one.
    return {i == 0 ? header_length : segment_size * i, std::min(stored, segment_size * (i + 1))};
}

Result<Segments> Segments::create(std::span<const std::uint8_t, key_size> file_key,
                                  std::span<const std::uint8_t, key_size> salt,
                                  std::span<const std::uint8_t, nonce_prefix_size> prefix) {
    Segments segments;
    const auto label =
        std::span(reinterpret_cast<const std::uint8_t *>(container_label.data()), container_label.size());
    // The file key does not encrypt segments itself: the key that does is derived from it with the
    // object's salt, so the same file key under another salt gives another segment key.
    if (!crypto::hkdf_sha256(file_key, salt, label, segments.key_.mutable_bytes())) {
        return std::unexpected(MediaError::message("the key derivation failed"));
    }
    std::copy(prefix.begin(), prefix.end(), segments.prefix_.begin());
    return segments;
}

Result<Segments> Segments::from_header(std::span<const std::uint8_t, key_size> file_key,
                                       std::span<const std::uint8_t> header) {
    if (header.size() != header_length || header[0] != header_byte) {
        return std::unexpected(MediaError::of(MediaErrorKind::Malformed));
    }
    // Byte 0 is the length, bytes 1 to 32 the salt and bytes 33 to 39 the nonce prefix, the order
    // in which start_object fills them.
    return create(file_key, header.subspan<1, key_size>(), header.subspan<1 + key_size, nonce_prefix_size>());
}

// Seven prefix bytes, the index as four big-endian bytes, then the last flag: index 258 as the
// last segment ends in 0, 0, 1, 2, 1. A segment moved to another place, or an object cut after a
// full segment, is opened under a nonce other than its own and fails. Only the low 32 bits of i go
// in, so indexes 2^32 apart would share a nonce.
std::array<std::uint8_t, nonce_size> Segments::nonce(std::uint64_t i, bool last) const {
    std::array<std::uint8_t, nonce_size> nonce{};
    std::copy(prefix_.begin(), prefix_.end(), nonce.begin());
    nonce[7] = static_cast<std::uint8_t>(i >> 24);
    nonce[8] = static_cast<std::uint8_t>(i >> 16);
    nonce[9] = static_cast<std::uint8_t>(i >> 8);
    nonce[10] = static_cast<std::uint8_t>(i);
    nonce[11] = last ? 1 : 0;
    return nonce;
}

// Seals the buffer where it is and appends the tag, so it grows by tag_size. The caller pads it
// first and must not seal two different texts under the same index and flag, since both would use
// one nonce.
Result<void> Segments::seal(std::uint64_t i, bool last, std::vector<std::uint8_t> &buffer) const {
    if (i >= most_segments) {
        return std::unexpected(MediaError::of(MediaErrorKind::TooManySegments));
    }
    crypto::Gcm gcm;
    if (!gcm.init(true, key_.bytes())) {
        return std::unexpected(MediaError::message(refused));
    }
    std::array<std::uint8_t, tag_size> tag{};
    if (!gcm.seal(nonce(i, last), buffer, tag)) {
        return std::unexpected(MediaError::message(refused));
    }
    buffer.insert(buffer.end(), tag.begin(), tag.end());
    return {};
}

// Opens in place: the returned span points into `buffer`, without the tag, and lives only as long
// as that does. Padding is still in it, since this class does not know the content size.
Result<std::span<std::uint8_t>> Segments::open(std::uint64_t i, bool last,
                                               std::span<std::uint8_t> buffer) const {
    if (i >= most_segments) {
        return std::unexpected(MediaError::of(MediaErrorKind::TooManySegments));
    }
    if (buffer.size() < tag_size) {
        return std::unexpected(MediaError::of(MediaErrorKind::SegmentRejected));
    }
    crypto::Gcm gcm;
    if (!gcm.init(false, key_.bytes())) {
        return std::unexpected(MediaError::of(MediaErrorKind::SegmentRejected));
    }
    auto text = buffer.first(buffer.size() - tag_size);
    auto tag = buffer.last<tag_size>();
    if (!gcm.open(nonce(i, last), text, text, tag)) {
        // Decryption writes its output before the tag is compared, so a refused segment can leave
        // unverified text here; it is wiped before the error goes out.
        OPENSSL_cleanse(buffer.data(), buffer.size());
        return std::unexpected(MediaError::of(MediaErrorKind::SegmentRejected));
    }
    return text;
}

namespace {

// Checks that hold for every stored object, in the order both readers apply them.
Result<Layout> checked_layout(std::uint64_t stored, std::uint64_t size) {
    if (stored < smallest_stored) {
        return std::unexpected(MediaError::of(MediaErrorKind::Malformed));
    }
    const Layout layout = Layout::for_stored(stored);
    if (layout.segments > most_segments) {
        return std::unexpected(MediaError::of(MediaErrorKind::TooManySegments));
    }
    // A last segment with fewer bytes than a tag cannot have been sealed, and plain_range would
    // wrap on it. With one segment the smallest_stored check above has already decided.
    if (layout.segments >= 2 && stored - segment_size * (layout.segments - 1) < tag_size) {
        return std::unexpected(MediaError::of(MediaErrorKind::Malformed));
    }
    // Compares the claimed size with the room left after header and tags. A smaller size passes
    // whatever the amount of padding, so the padding ladder is not enforced on reading.
    if (size > stored - tag_size * layout.segments - header_length) {
        return std::unexpected(MediaError::message("the size is larger than the file"));
    }
    return layout;
}

// Content bytes of segment i below the content size.
std::uint64_t content_in(const Layout &layout, std::uint64_t i, std::uint64_t size) {
    const Range plain = layout.plain_range(i);
    // For a segment covering plain bytes 1000 to 2000, a size of 1200 gives 200 and a size of 900
    // gives 0. The zero case is real: padding grows with the content, so the last segments of a
    // large object may hold nothing else.
    return std::min(size, plain.end) > plain.start ? std::min(size, plain.end) - plain.start : 0;
}

} // namespace

Result<Reader> Reader::create(std::span<const std::uint8_t, key_size> file_key,
                              std::span<const std::uint8_t> header, std::uint64_t stored,
                              std::uint64_t size) {
    // The lengths are checked before the header is looked at, and the layout is fixed from here
    // on; open relies on it for the expected segment length and for which segment is the last.
    auto layout = checked_layout(stored, size);
    if (!layout) {
        return std::unexpected(std::move(layout.error()));
    }
    auto segments = Segments::from_header(file_key, header);
    if (!segments) {
        return std::unexpected(std::move(segments.error()));
    }
    return Reader(std::move(*segments), *layout, size);
}

// Opens one segment in any order, as it changes nothing in the reader. The whole-object digest is
// not checked on this path; the tag vouches for this segment's bytes, its index and whether it is
// the last.
Result<std::vector<std::uint8_t>> Reader::open(std::uint64_t i, std::span<const std::uint8_t> segment) const {
    if (i >= layout_.segments) {
        return std::unexpected(MediaError::message("no such segment"));
    }
    // The length must match exactly. This keeps a short or overlong piece from reaching the
    // cipher, and reports it as the caller's mistake instead of a rejected segment.
    if (segment.size() != layout_.ciphertext_range(i).size()) {
        return std::unexpected(MediaError::message("a segment of the wrong length"));
    }
    std::vector<std::uint8_t> buffer(segment.begin(), segment.end());
    auto plain = segments_.open(i, i + 1 == layout_.segments, buffer);
    if (!plain) {
        return std::unexpected(std::move(plain.error()));
    }
    // The content sits at the front of the buffer, so shrinking it drops the padding and the tag
    // at once. A segment of pure padding gives an empty vector, not an error.
    buffer.resize(std::min<std::uint64_t>(plain->size(), content_in(layout_, i, size_)));
    return buffer;
}

// Hands out what is left, at most a buffer full, and returns 0 once the content is used up, which
// detail::encrypt takes as the end of the source.
Result<std::size_t> SpanSource::read(std::span<std::uint8_t> buffer) {
    const std::size_t n = std::min(buffer.size(), rest_.size());
    std::memcpy(buffer.data(), rest_.data(), n);
    rest_ = rest_.subspan(n);
    return n;
}

Result<Sha256> Sha256::create() {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
        // EVP_MD_CTX_free accepts null, so one path serves both a failed allocation and a failed
        // start.
        EVP_MD_CTX_free(ctx);
        return std::unexpected(MediaError::message("SHA-256 is not available"));
    }
    return Sha256(ctx);
}

Sha256 &Sha256::operator=(Sha256 &&other) noexcept {
    // Without this test a self-assignment would free the context and then keep the freed pointer.
    if (this != &other) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(ctx_));
        ctx_ = std::exchange(other.ctx_, nullptr);
    }
    return *this;
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(ctx_));
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) {
        EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(ctx_), bytes.data(), bytes.size());
    }
}

// Call it once, after the last update: the context takes no more bytes until it is initialized
// again, and nothing in this class does that.
Result<Digest> Sha256::finish() {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(ctx_), digest.data(), &length) != 1 ||
        length != digest.size()) {
        return std::unexpected(MediaError::message("SHA-256 is not available"));
    }
    return digest;
}

Result<Digest> Sha256::of(std::span<const std::uint8_t> bytes) {
    auto sha = create();
    if (!sha) {
        return std::unexpected(std::move(sha.error()));
    }
    sha->update(bytes);
    return sha->finish();
}

namespace {

// What every writer draws and derives before the first segment.
struct Start {
    FileKey key;
    std::array<std::uint8_t, header_length> header;
    Layout layout;
    Segments segments;
};

// Draws a new key, salt and prefix for each object. The segment index starts at 0 every time, so
// it is this fresh key that keeps two objects from sharing a key and nonce pair.
Result<Start> start_object(std::uint64_t size) {
    auto key = FileKey::generate();
    if (!key) {
        return std::unexpected(std::move(key.error()));
    }
    std::array<std::uint8_t, header_length> header{};
    header[0] = header_byte;
    // Both spans point into `header`, so the random bytes land in their stored place and the key
    // derivation reads the very bytes that will be written out.
    const auto salt = std::span(header).subspan<1, key_size>();
    const auto prefix = std::span(header).subspan<1 + key_size, nonce_prefix_size>();
    if (auto ok = random_bytes(salt); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    if (auto ok = random_bytes(prefix); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    auto layout = Layout::for_size(size);
    if (!layout) {
        return std::unexpected(std::move(layout.error()));
    }
    auto segments = Segments::create(key->bytes(), salt, prefix);
    if (!segments) {
        return std::unexpected(std::move(segments.error()));
    }
    return Start{std::move(*key), header, *layout, std::move(*segments)};
}

// What every writer of a stored object begins with: the object's key, header and layout, and the digest
// of its stored bytes with the header already in it; `sealing`, where given, is set up to seal the
// object's segments.
struct Writing {
    Start start;
    Sha256 sha;
};

Result<Writing> start_writing(std::uint64_t size, crypto::Gcm *sealing = nullptr) {
    auto start = start_object(size);
    if (!start) {
        return std::unexpected(std::move(start.error()));
    }
    auto sha = Sha256::create();
    if (!sha) {
        return std::unexpected(std::move(sha.error()));
    }
    // Optional because the parallel writer gives each thread a cipher object of its own and has no
    // use for one here.
    if (sealing && !sealing->init(true, start->segments.aes_key())) {
        return std::unexpected(MediaError::message(refused));
    }
    // The digest covers the object from its first stored byte, so the header goes in before any
    // segment.
    sha->update(start->header);
    return Writing{std::move(*start), std::move(*sha)};
}

} // namespace

// Streams the object through one segment-sized buffer, so memory does not grow with the content.
// It reads exactly `size` bytes and leaves anything after them in the source. On an error the sink
// may already hold the header and some segments, which the caller has to discard.
Result<Encrypted> detail::encrypt(SourceRef source, std::uint64_t size, SinkRef sink) {
    crypto::Gcm gcm;
    auto writing = start_writing(size, &gcm);
    if (!writing) {
        return std::unexpected(std::move(writing.error()));
    }
    auto &[start, sha] = *writing;
    const Layout &layout = start.layout;
    if (auto ok = sink.write(sink.self, start.header); !ok) {
        return std::unexpected(std::move(ok.error()));
    }

    std::vector<std::uint8_t> work(segment_size);
    const WipeGuard guard{work};
    std::uint64_t remaining = size;
    for (std::uint64_t i = 0; i < layout.segments; ++i) {
        const std::size_t plain = layout.plain_range(i).size();
        const std::size_t take = std::min<std::uint64_t>(remaining, plain);
        auto content = std::span(work).first(take);
        // A source may return fewer bytes than asked for, so the piece is filled in a loop. A read
        // of 0 before it is full means the source is shorter than the announced size, which the
        // layout was already computed from.
        while (!content.empty()) {
            auto got = source.read(source.self, content);
            if (!got) {
                return std::unexpected(std::move(got.error()));
            }
            if (*got == 0) {
                return std::unexpected(MediaError::unexpected_end());
            }
            content = content.subspan(*got);
        }
        remaining -= take;
        // The buffer still holds the sealed bytes of the segment before, so the rest is zeroed to
        // make real padding. With a size of 1000 padded to 1020 in one segment, 1000 bytes are
        // read and 20 zeroed.
        std::fill(work.begin() + take, work.begin() + plain, 0);
        auto text = std::span(work).first(plain);
        auto tag = std::span(work).subspan(plain).first<tag_size>();
        if (!gcm.seal(start.segments.nonce(i, i + 1 == layout.segments), text, tag)) {
            return std::unexpected(MediaError::message(refused));
        }
        const auto sealed = std::span<const std::uint8_t>(work).first(plain + tag_size);
        if (auto ok = sink.write(sink.self, sealed); !ok) {
            return std::unexpected(std::move(ok.error()));
        }
        sha.update(sealed);
    }
    auto digest = sha.finish();
    if (!digest) {
        return std::unexpected(std::move(digest.error()));
    }
    return Encrypted{std::move(start.key), *digest, size, layout.stored};
}

Result<std::pair<Encrypted, std::vector<std::uint8_t>>> encrypt(std::span<const std::uint8_t> content) {
    crypto::Gcm gcm;
    auto writing = start_writing(content.size(), &gcm);
    if (!writing) {
        return std::unexpected(std::move(writing.error()));
    }
    auto &[start, sha] = *writing;
    const Layout &layout = start.layout;
    // Each segment is sealed where it lies in the result: one copy of the content, no working buffer.
    std::vector<std::uint8_t> out;
    // Reserving the whole stored length keeps the vector from reallocating, which would copy
    // everything again and leave unsealed content behind in freed blocks.
    out.reserve(layout.stored);
    out.insert(out.end(), start.header.begin(), start.header.end());
    for (std::uint64_t i = 0; i < layout.segments; ++i) {
        // At this point out.size() equals stored.start: the header fills the first 40 bytes, and
        // each turn resizes to its segment's end, where the next one begins.
        const Range stored = layout.ciphertext_range(i);
        const Range plain = layout.plain_range(i);
        if (const std::size_t take = content_in(layout, i, content.size()); take > 0) {
            const auto piece = content.subspan(plain.start, take);
            out.insert(out.end(), piece.begin(), piece.end());
        }
        out.resize(stored.end); // the padding and the tag's place, zero-filled
        if (!gcm.seal(start.segments.nonce(i, i + 1 == layout.segments),
                      std::span(out).subspan(stored.start, plain.size()),
                      std::span(out).subspan(stored.start + plain.size()).first<tag_size>())) {
            // The result already holds this segment's plain content where the sealed bytes should
            // be, so it is wiped before the vector is freed.
            OPENSSL_cleanse(out.data(), out.size());
            return std::unexpected(MediaError::message(refused));
        }
        sha.update(std::span(out).subspan(stored.start, stored.size()));
    }
    auto digest = sha.finish();
    if (!digest) {
        return std::unexpected(std::move(digest.error()));
    }
    return std::pair<Encrypted, std::vector<std::uint8_t>>(
        Encrypted{std::move(start.key), *digest, content.size(), layout.stored}, std::move(out));
}

// Seals runs of segments on several threads while the calling thread hashes them in order.
// io.content and io.store are called from several threads at once and with offsets out of order,
// so both must cope with that. On an error some ranges may already have been stored.
Result<Encrypted> encrypt_parallel(std::uint64_t size, const SealingIo &io, unsigned threads) {
    auto writing = start_writing(size);
    if (!writing) {
        return std::unexpected(std::move(writing.error()));
    }
    auto &[start, sha] = *writing;
    const Layout &layout = start.layout;
    if (auto stored = io.store(0, start.header); !stored) {
        return std::unexpected(std::move(stored.error()));
    }

    // Runs small enough to stay in cache from their sealing to their hashing, in a ring of places four
    // times as many as the threads, so that the sealers may run ahead of the digest.
    constexpr std::uint64_t run_segments = 4;
    const std::uint64_t runs = (layout.segments + run_segments - 1) / run_segments;
    // Zero threads count as one, the calling thread, and there are no more threads than runs. For
    // 400 segments and 2 threads there are 100 runs and 8 places; for 65 segments and 8 threads
    // there are 17 runs, and each has a place of its own.
    const std::uint64_t count = std::min<std::uint64_t>(std::max(threads, 1u), runs);
    const std::uint64_t ring = std::min(4 * count, runs);
    std::vector<std::uint8_t> places(static_cast<std::size_t>(ring * run_segments * segment_size));
    const WipeGuard guard{places};
    auto range_of = [&](std::uint64_t run) {
        const std::uint64_t last = std::min(layout.segments, (run + 1) * run_segments) - 1;
        // The range is in stored offsets, so run 0 starts at 40, behind the header that has been
        // stored already, and the last run may hold fewer than four segments.
        return Range{layout.ciphertext_range(run * run_segments).start, layout.ciphertext_range(last).end};
    };
    auto place_of = [&](std::uint64_t run) {
        // Runs that are `ring` apart share a place: with 8 places, run 8 writes where run 0 was.
        // place_free and the waits in `work` keep this from happening too early.
        return places.data() + (run % ring) * run_segments * segment_size;
    };

    // A run is hashed once it is sealed and stored meanwhile; its place is free once both are done.
    enum : std::uint8_t { pending, sealed, failed_run };
    // The elements start as 0 and false, which means pending and not yet kept. A run that was
    // taken must in the end leave both states, even after a failure, or a thread waiting for it
    // would sleep for good.
    std::vector<std::atomic<std::uint8_t>> state(runs);
    std::vector<std::atomic<bool>> kept(runs);
    std::atomic<std::uint64_t> next{0};   // the first run nobody has taken
    std::atomic<std::uint64_t> hashed{0}; // runs hashed
    std::atomic<bool> stop{false};
    std::mutex error_lock;
    std::optional<MediaError> error;
    auto fail = [&](MediaError failure) {
        const std::lock_guard hold(error_lock);
        // Only the first failure is kept, as later ones may merely follow from it. `stop` is set
        // after the error is stored.
        if (!error) {
            error = std::move(failure);
        }
        stop = true;
    };
    auto place_free = [&](std::uint64_t run) {
        // The first `ring` runs find their place unused. Later ones need the run before them in
        // that place both hashed and stored: with 8 places, run 8 needs hashed above 0 and kept[0]
        // set. The acquire loads pair with the release stores made when those steps end.
        return run < ring || (hashed.load(std::memory_order_acquire) > run - ring &&
                              kept[run - ring].load(std::memory_order_acquire));
    };
    auto seal_run = [&](crypto::Gcm &gcm, std::uint64_t run) {
        const Range range = range_of(run);
        std::uint8_t *place = place_of(run);
        Result<void> done;
        for (std::uint64_t i = run * run_segments;
             done && i < std::min(layout.segments, (run + 1) * run_segments); ++i) {
            // Positions are relative to the run's start. In run 0 segment 1 lies at segment_size -
            // 40, in run 1 segment 5 lies at segment_size, because only the first run begins
            // behind the header.
            std::uint8_t *at = place + (layout.ciphertext_range(i).start - range.start);
            const Range plain = layout.plain_range(i);
            const std::size_t take = content_in(layout, i, size);
            if (take > 0) {
                done = io.content(plain.start, std::span(at, take));
            }
            // A place holds the bytes of an earlier run once it is reused, so the padding has to
            // be cleared each time.
            std::memset(at + take, 0, plain.size() - take);
            if (done &&
                !gcm.seal(start.segments.nonce(i, i + 1 == layout.segments), std::span(at, plain.size()),
                          std::span<std::uint8_t, tag_size>(at + plain.size(), tag_size))) {
                done = std::unexpected(MediaError::message(refused));
            }
        }
        if (!done) {
            fail(std::move(done.error()));
        }
        // Publishing the state before the store lets the hashing thread read the run while it is
        // being stored. A failure was recorded just above, so whoever sees failed_run also sees
        // `stop` set.
        state[run].store(done ? sealed : failed_run, std::memory_order_release);
        state[run].notify_all();
        if (done) {
            // The place is not written again before it is hashed and kept, so both see the same bytes.
            if (auto stored = io.store(range.start, std::span<const std::uint8_t>(place, range.size()));
                !stored) {
                fail(std::move(stored.error()));
            }
        }
        // Set even when sealing or storing failed, since a worker may be waiting for this place
        // and would not wake otherwise.
        kept[run].store(true, std::memory_order_release);
        kept[run].notify_all();
    };

    {
        // Workers seal the runs in the order they take them, each once its place is free.
        auto work = [&] {
            // One cipher object per thread, since each sealing changes its state.
            crypto::Gcm gcm;
            if (!gcm.init(true, start.segments.aes_key())) {
                return; // this thread seals what the worker leaves
            }
            for (;;) {
                const std::uint64_t run = next.fetch_add(1, std::memory_order_relaxed);
                if (run >= runs) {
                    return;
                }
                if (run >= ring) {
                    // Waits until the run that used this place before has been hashed. The value
                    // is read again after each wake, because `hashed` moves on by single runs and
                    // the one needed may still be ahead.
                    for (std::uint64_t h = hashed.load(std::memory_order_acquire); h + ring <= run && !stop;
                         h = hashed.load(std::memory_order_acquire)) {
                        hashed.wait(h, std::memory_order_acquire);
                    }
                    if (!stop) {
                        // Hashed does not mean stored: the other thread may still be inside
                        // io.store with this place, and writing to it now would change the bytes
                        // being stored.
                        kept[run - ring].wait(false, std::memory_order_acquire);
                    }
                }
                if (stop) {
                    // Given up, but settled, so that nobody waits for it.
                    state[run].store(failed_run, std::memory_order_release);
                    state[run].notify_all();
                    kept[run].store(true, std::memory_order_release);
                    kept[run].notify_all();
                    return;
                }
                seal_run(gcm, run);
            }
        };
        std::vector<std::jthread> workers;
        // Starts at 1 because the calling thread is one of the count; with a single thread no
        // worker is started and the loop below seals and hashes everything.
        for (std::uint64_t w = 1; w < count; ++w) {
            try {
                workers.emplace_back(work);
            } catch (const std::system_error &) {
                break; // fewer workers; this thread seals what they leave
            }
        }
        // This thread hashes the runs in order, and seals the next free one itself whenever the run to
        // hash is not ready yet.
        crypto::Gcm gcm;
        if (!gcm.init(true, start.segments.aes_key())) {
            fail(MediaError::message(refused));
        }
        for (std::uint64_t run = 0; !stop && run < runs; ++run) {
            while (state[run].load(std::memory_order_acquire) == pending) {
                // The calling thread takes a run only when its place is already free. It is the
                // only one that advances `hashed`, so if it took a run and then waited for a
                // place, nobody could free that place.
                std::uint64_t free = next.load(std::memory_order_relaxed);
                if (free < runs && place_free(free)) {
                    // The claim succeeds only if no worker has taken the run meanwhile; otherwise
                    // the loop looks again, first at the run it has to hash.
                    if (next.compare_exchange_weak(free, free + 1, std::memory_order_relaxed)) {
                        seal_run(gcm, free);
                    }
                    continue;
                }
                // Reached when there is nothing this thread can seal now. Either a worker holds
                // the run, or its place is still being stored by a worker that will take the next
                // run itself, so the state does change.
                state[run].wait(pending, std::memory_order_acquire);
            }
            if (state[run].load(std::memory_order_acquire) == failed_run) {
                break;
            }
            // SHA-256 depends on the order of its input, so the runs are hashed one after another
            // here, however they were sealed.
            sha.update(std::span<const std::uint8_t>(place_of(run), range_of(run).size()));
            hashed.store(run + 1, std::memory_order_release);
            hashed.notify_all();
        }
        // Moving `next` to the end hands out no further runs, and raising `hashed` beyond any
        // value waited for changes what the sleepers compare, so a notify wakes them for good.
        if (stop) {
            // The workers stop before their next run; those waiting for a place wake to see it.
            next.store(runs);
            hashed.store(runs + ring, std::memory_order_release);
            hashed.notify_all();
        }
    }
    // Read without the lock because the workers were joined at the end of the block above.
    // Checking only here also catches a store that failed after the last run had been hashed.
    if (error) {
        return std::unexpected(std::move(*error));
    }
    auto digest = sha.finish();
    if (!digest) {
        return std::unexpected(std::move(digest.error()));
    }
    return Encrypted{std::move(start.key), *digest, size, layout.stored};
}

Result<Encrypted> encrypt_parallel(std::span<const std::uint8_t> content, std::span<std::uint8_t> out,
                                   unsigned threads) {
    auto layout = Layout::for_size(content.size());
    if (!layout) {
        return std::unexpected(std::move(layout.error()));
    }
    // Must match exactly, as the offsets passed to the store function are used without a further
    // check. On this error `out` is left untouched.
    if (out.size() != layout->stored) {
        return std::unexpected(MediaError::message("the output is not the stored length"));
    }
    // Neither function needs a lock: the threads ask for separate ranges, and content is requested
    // only below its size. `content` and `out` must not overlap, since sealed bytes are written
    // while other content is still being read.
    const SealingIo io{[&](std::uint64_t offset, std::span<std::uint8_t> into) -> Result<void> {
                           std::memcpy(into.data(), content.data() + offset, into.size());
                           return {};
                       },
                       [&](std::uint64_t offset, std::span<const std::uint8_t> bytes) -> Result<void> {
                           std::memcpy(out.data() + offset, bytes.data(), bytes.size());
                           return {};
                       }};
    auto sealed = encrypt_parallel(content.size(), io, threads);
    if (!sealed) {
        OPENSSL_cleanse(out.data(), out.size());
    }
    return sealed;
}

namespace {

// Opens a whole stored object segment by segment, checking its digest: `open(gcm, nonce, text, tag, keep)`
// opens one segment's text and keeps its first `keep` bytes; `wipe()` clears what was kept when the
// object fails.
template <class Byte, class Open, class Wipe>
Result<void> open_whole(std::span<Byte> stored, std::span<const std::uint8_t, key_size> key,
                        std::uint64_t size, std::span<const std::uint8_t, 32> sha256, Open open, Wipe wipe) {
    // The failures up to the loop return without wipe(), as nothing has been kept by then.
    auto layout = checked_layout(stored.size(), size);
    if (!layout) {
        return std::unexpected(std::move(layout.error()));
    }
    auto segments = Segments::from_header(key, std::span<const std::uint8_t>(stored).first(header_length));
    if (!segments) {
        return std::unexpected(std::move(segments.error()));
    }
    auto sha = Sha256::create();
    if (!sha) {
        return std::unexpected(std::move(sha.error()));
    }
    crypto::Gcm gcm;
    if (!gcm.init(false, segments->aes_key())) {
        return std::unexpected(MediaError::of(MediaErrorKind::SegmentRejected));
    }
    sha->update(stored.first(header_length));
    for (std::uint64_t i = 0; i < layout->segments; ++i) {
        const Range range = layout->ciphertext_range(i);
        const auto segment = stored.subspan(range.start, range.size());
        // The digest is of the stored bytes, so it is taken before a segment is opened where it lies.
        sha->update(segment);
        const std::span<const std::uint8_t, tag_size> tag = segment.template last<tag_size>();
        const auto text = segment.first(segment.size() - tag_size);
        // Cuts the padding off; a segment that lies wholly behind the content has keep 0 but is
        // still opened, so its tag is checked too.
        const std::size_t keep = std::min<std::uint64_t>(text.size(), content_in(*layout, i, size));
        if (!open(gcm, segments->nonce(i, i + 1 == layout->segments), text, tag, keep)) {
            wipe();
            return std::unexpected(MediaError::of(MediaErrorKind::SegmentRejected));
        }
    }
    auto digest = sha->finish();
    if (!digest) {
        wipe();
        return std::unexpected(std::move(digest.error()));
    }
    // The digest is known only after the last segment, when all the content has been kept already;
    // a mismatch therefore has to clear it.
    if (CRYPTO_memcmp(digest->data(), sha256.data(), digest->size()) != 0) {
        wipe();
        return std::unexpected(MediaError::of(MediaErrorKind::DigestMismatch));
    }
    return {};
}

} // namespace

struct OpeningInPlace::State {
    Layout layout;
    std::uint64_t size;
    Digest expected;
    SecretKey key; // until the header is there
    // Also tells whether the header has been read: empty until then, and filled only after the
    // cipher has been set up.
    std::optional<Segments> segments;
    std::optional<Sha256> sha;
    crypto::Gcm gcm;
    std::uint64_t next = 0;    // the first segment not yet opened
    std::uint64_t written = 0; // content bytes at the front of the buffer
    std::optional<MediaError> failed;

    // Remembers the error as well as returning it, so that each later advance gives the same
    // answer and does not go on with a half-opened object.
    Result<void> fail(MediaError error) {
        failed = error;
        return std::unexpected(std::move(error));
    }
};

// These are defined here, not in the class, because destroying or moving a unique_ptr<State> needs
// the complete State. A moved-from object has no state and must not be advanced or finished.
OpeningInPlace::OpeningInPlace(std::unique_ptr<State> state) : state_(std::move(state)) {}
OpeningInPlace::OpeningInPlace(OpeningInPlace &&) noexcept = default;
OpeningInPlace &OpeningInPlace::operator=(OpeningInPlace &&) noexcept = default;
OpeningInPlace::~OpeningInPlace() = default;

// Needs the lengths, the key and the expected digest but none of the object's bytes, so it can be
// called before the first of them arrives.
Result<OpeningInPlace> OpeningInPlace::create(std::span<const std::uint8_t, key_size> key,
                                              std::uint64_t stored, std::uint64_t size,
                                              std::span<const std::uint8_t, 32> sha256) {
    auto layout = checked_layout(stored, size);
    if (!layout) {
        return std::unexpected(std::move(layout.error()));
    }
    auto sha = Sha256::create();
    if (!sha) {
        return std::unexpected(std::move(sha.error()));
    }
    auto state = std::make_unique<State>();
    state->layout = *layout;
    state->size = size;
    std::copy(sha256.begin(), sha256.end(), state->expected.begin());
    state->key = SecretKey(key);
    state->sha.emplace(std::move(*sha));
    return OpeningInPlace(std::move(state));
}

// Call it as bytes come in, with the same whole-object buffer each time and `arrived` counted from
// its start. Parts already opened have been overwritten with content and must not be filled again.
// Repeating a count does no harm, as work resumes at `next`. A failure leaves the wiping to
// finish.
Result<void> OpeningInPlace::advance(std::span<std::uint8_t> object, std::uint64_t arrived) {
    State &s = *state_;
    if (s.failed) {
        return std::unexpected(*s.failed);
    }
    arrived = std::min<std::uint64_t>(arrived, object.size());
    if (!s.segments) {
        // Too few bytes for the header is no error, only a reason to wait for the next call.
        if (arrived < header_length) {
            return {};
        }
        const auto header = std::span<const std::uint8_t>(object).first(header_length);
        auto segments = Segments::from_header(s.key.bytes(), header);
        // From here on the derived segment key does the work, so the original key is wiped at
        // once, even if the header turned out malformed.
        s.key.wipe();
        if (!segments) {
            return s.fail(std::move(segments.error()));
        }
        if (!s.gcm.init(false, segments->aes_key())) {
            return s.fail(MediaError::of(MediaErrorKind::SegmentRejected));
        }
        s.segments.emplace(std::move(*segments));
        s.sha->update(header);
    }
    for (; s.next < s.layout.segments; ++s.next) {
        const Range range = s.layout.ciphertext_range(s.next);
        // A tag can be checked only over the whole segment, so a partly arrived one waits.
        if (range.end > arrived) {
            break;
        }
        const auto segment = object.subspan(range.start, range.size());
        // The digest is of the stored bytes, so it is taken before a segment is opened where it lies.
        s.sha->update(segment);
        const std::span<const std::uint8_t, tag_size> tag = segment.last<tag_size>();
        const auto text = segment.first(segment.size() - tag_size);
        const std::size_t keep = std::min<std::uint64_t>(text.size(), content_in(s.layout, s.next, s.size));
        if (!s.gcm.open(s.segments->nonce(s.next, s.next + 1 == s.layout.segments), text, text, tag)) {
            return s.fail(MediaError::of(MediaErrorKind::SegmentRejected));
        }
        // The content moves down over the header and the tags before it, all of them read already.
        std::memmove(object.data() + s.written, text.data(), keep);
        // `written` stays below the start of the next segment: while segments are full of content
        // the gap is 40 bytes at segment 0 and grows by 16 with each tag. The regions may overlap,
        // hence memmove.
        s.written += keep;
    }
    return {};
}

// Call it once, when the whole object is in the buffer. It opens what advance has not reached yet
// and then compares the digest. On success the content is the first `size` bytes and what follows
// is leftover; on failure the whole buffer is wiped, also when an earlier advance had failed.
Result<void> OpeningInPlace::finish(std::span<std::uint8_t> object) {
    State &s = *state_;
    auto opened = object.size() == s.layout.stored ? advance(object, object.size())
                                                   : s.fail(MediaError::of(MediaErrorKind::Malformed));
    if (opened) {
        auto digest = s.sha->finish();
        if (!digest) {
            opened = s.fail(std::move(digest.error()));
        } else if (CRYPTO_memcmp(digest->data(), s.expected.data(), digest->size()) != 0) {
            opened = s.fail(MediaError::of(MediaErrorKind::DigestMismatch));
        }
    }
    if (!opened) {
        OPENSSL_cleanse(object.data(), object.size());
    }
    return opened;
}

Result<void> decrypt_in_place(std::span<std::uint8_t> stored, std::span<const std::uint8_t, key_size> key,
                              std::uint64_t size, std::span<const std::uint8_t, 32> sha256) {
    auto opening = OpeningInPlace::create(key, stored.size(), size, sha256);
    if (!opening) {
        // finish wipes the buffer on its own failures, but without an opening object it cannot
        // run, so this path does it itself.
        OPENSSL_cleanse(stored.data(), stored.size());
        return std::unexpected(std::move(opening.error()));
    }
    return opening->finish(stored);
}

Result<std::vector<std::uint8_t>> decrypt(std::span<const std::uint8_t> stored,
                                          std::span<const std::uint8_t, key_size> key, std::uint64_t size,
                                          std::span<const std::uint8_t, 32> sha256) {
    std::vector<std::uint8_t> out;
    // With room for the whole content from the start the vector does not reallocate, so the wipe
    // below reaches every plain byte that was put into it.
    out.reserve(size);
    std::vector<std::uint8_t> work(segment_size);
    const WipeGuard guard{work};
    auto opened = open_whole(
        stored, key, size, sha256,
        [&](crypto::Gcm &gcm, const auto &nonce, std::span<const std::uint8_t> text,
            std::span<const std::uint8_t, tag_size> tag, std::size_t keep) {
            // A segment is opened into the working buffer because the stored bytes are read-only
            // here; `out` receives it only after its tag has held, and without padding.
            auto plain = std::span(work).first(text.size());
            if (!gcm.open(nonce, text, plain, tag)) {
                OPENSSL_cleanse(plain.data(), plain.size());
                return false;
            }
            out.insert(out.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(keep));
            return true;
        },
        [&] { OPENSSL_cleanse(out.data(), out.size()); });
    if (!opened) {
        return std::unexpected(std::move(opened.error()));
    }
    return out;
}

} // namespace wemb_media
