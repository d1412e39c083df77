// The encrypted media container: segmented AES-256-GCM under an HKDF-SHA-256 key, covered by one
// SHA-256 over the stored bytes. Pure computation over byte buffers.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <openssl/crypto.h>

namespace wemb_media {

inline constexpr std::size_t header_length = 40;
inline constexpr std::size_t key_size = 32;
inline constexpr std::size_t nonce_prefix_size = 7;
inline constexpr std::size_t nonce_size = 12;
inline constexpr std::size_t tag_size = 16;
inline constexpr std::uint64_t segment_size = 65'536;
inline constexpr std::uint64_t first_plain_size = segment_size - header_length - tag_size; // 65,480
inline constexpr std::uint64_t plain_segment_size = segment_size - tag_size;               // 65,520
inline constexpr std::uint64_t smallest_stored = header_length + tag_size;                 // 56
inline constexpr std::uint64_t most_segments = std::uint64_t{1} << 32;

// The container's fixed label: HKDF info for every object and the format's version tag.
inline constexpr std::string_view container_label = "wemb-media-v1";
static_assert(container_label.size() == 13);

using Digest = std::array<std::uint8_t, 32>;

enum class MediaErrorKind {
    Io,
    Malformed,
    SegmentRejected,
    DigestMismatch,
    TooManySegments,
    RandomFailed,
    Message,
};

struct MediaError {
    MediaErrorKind kind;
    // The I/O error's text for Io, the fixed text for Message; empty otherwise.
    std::string text;
    std::error_code io;

    static MediaError io_error(std::string text, std::error_code code = {});
    static MediaError unexpected_end() { return io_error("failed to fill whole buffer"); }
    static MediaError message(std::string text) { return {MediaErrorKind::Message, std::move(text), {}}; }
    static MediaError of(MediaErrorKind kind) { return {kind, {}, {}}; }

    // A short English description for logs; callers word their own user-facing failures.
    std::string display() const;
    bool operator==(const MediaError &other) const { return kind == other.kind && text == other.text; }
};

template <class T> using Result = std::expected<T, MediaError>;

// 32 secret bytes that are overwritten with zeros whenever a holder lets them go.
class SecretKey {
public:
    SecretKey() { bytes_.fill(0); }
    explicit SecretKey(std::span<const std::uint8_t, key_size> bytes) {
        std::copy(bytes.begin(), bytes.end(), bytes_.begin());
    }
    SecretKey(const SecretKey &) = default;
    SecretKey &operator=(const SecretKey &other) {
        if (this != &other) {
            bytes_ = other.bytes_;
        }
        return *this;
    }
    SecretKey(SecretKey &&other) noexcept : bytes_(other.bytes_) { other.wipe(); }
    SecretKey &operator=(SecretKey &&other) noexcept {
        if (this != &other) {
            bytes_ = other.bytes_;
            other.wipe();
        }
        return *this;
    }
    ~SecretKey() { wipe(); }

    std::span<const std::uint8_t, key_size> bytes() const { return bytes_; }
    std::span<std::uint8_t, key_size> mutable_bytes() { return bytes_; }
    void wipe() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    bool operator==(const SecretKey &other) const {
        return CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), key_size) == 0;
    }

private:
    std::array<std::uint8_t, key_size> bytes_;
};

// The per-object file key.
class FileKey : public SecretKey {
public:
    using SecretKey::SecretKey;
    static Result<FileKey> generate();
};

// Fills the buffer from the system's cryptographic random generator; wipes it on failure.
Result<void> random_bytes(std::span<std::uint8_t> out);

// The padded plaintext size of content of n bytes.
std::uint64_t padded_size(std::uint64_t n);

struct Range {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t size() const { return end - start; }
    bool operator==(const Range &) const = default;
};

// Arithmetic of one stored object of S bytes.
struct Layout {
    std::uint64_t stored;
    std::uint64_t segments;

    // The layout a writer uses for content of n bytes; fails with TooManySegments.
    static Result<Layout> for_size(std::uint64_t n);
    // The layout of a stored object of S bytes (segment count ceil(S / 65,536)); no checks.
    static Layout for_stored(std::uint64_t stored);

    std::uint64_t segment_of(std::uint64_t plain_offset) const;
    Range plain_range(std::uint64_t i) const;
    Range ciphertext_range(std::uint64_t i) const;
};

// The derived AES-256-GCM key and the nonce prefix of one object.
class Segments {
public:
    static Result<Segments> create(std::span<const std::uint8_t, key_size> file_key,
                                   std::span<const std::uint8_t, key_size> salt,
                                   std::span<const std::uint8_t, nonce_prefix_size> prefix);
    static Result<Segments> from_header(std::span<const std::uint8_t, key_size> file_key,
                                        std::span<const std::uint8_t> header);

    // Encrypts the plaintext in place and appends the tag.
    Result<void> seal(std::uint64_t i, bool last, std::vector<std::uint8_t> &buffer) const;
    // Checks and decrypts ciphertext + tag in place; yields the plaintext part of the buffer.
    Result<std::span<std::uint8_t>> open(std::uint64_t i, bool last, std::span<std::uint8_t> buffer) const;

    std::span<const std::uint8_t, key_size> aes_key() const { return key_.bytes(); }
    std::array<std::uint8_t, nonce_size> nonce(std::uint64_t i, bool last) const;

private:
    Segments() = default;
    SecretKey key_;
    std::array<std::uint8_t, nonce_prefix_size> prefix_{};
};

// Random-access reader of one stored object.
class Reader {
public:
    static Result<Reader> create(std::span<const std::uint8_t, key_size> file_key,
                                 std::span<const std::uint8_t> header, std::uint64_t stored,
                                 std::uint64_t size);

    // Opens segment i from exactly the bytes of its ciphertext range; returns its content bytes.
    Result<std::vector<std::uint8_t>> open(std::uint64_t i, std::span<const std::uint8_t> segment) const;

    const Layout &layout() const { return layout_; }
    std::uint64_t stored() const { return layout_.stored; }
    std::uint64_t segments() const { return layout_.segments; }
    std::uint64_t size() const { return size_; }

private:
    Reader(Segments segments, Layout layout, std::uint64_t size)
        : segments_(std::move(segments)), layout_(layout), size_(size) {}
    Segments segments_;
    Layout layout_;
    std::uint64_t size_;
};

// Byte sources and sinks for encrypt.
template <class T>
concept ByteSink = requires(T &t, std::span<const std::uint8_t> bytes) {
    { t.write(bytes) } -> std::same_as<Result<void>>;
};
template <class T>
concept ByteSource = requires(T &t, std::span<std::uint8_t> buffer) {
    // Up to buffer.size() bytes; 0 only at the end.
    { t.read(buffer) } -> std::same_as<Result<std::size_t>>;
};

class SpanSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer);
    std::span<const std::uint8_t> rest() const { return rest_; }

private:
    std::span<const std::uint8_t> rest_;
};

class VectorSink {
public:
    explicit VectorSink(std::vector<std::uint8_t> &out) : out_(&out) {}
    Result<void> write(std::span<const std::uint8_t> bytes) {
        out_->insert(out_->end(), bytes.begin(), bytes.end());
        return {};
    }

private:
    std::vector<std::uint8_t> *out_;
};

// Reads exactly buffer.size() bytes; a source that ends early gives the unexpected-end error.
template <ByteSource S> Result<void> read_exact(S &source, std::span<std::uint8_t> buffer) {
    while (!buffer.empty()) {
        auto got = source.read(buffer);
        if (!got) {
            return std::unexpected(std::move(got.error()));
        }
        if (*got == 0) {
            return std::unexpected(MediaError::unexpected_end());
        }
        buffer = buffer.subspan(*got);
    }
    return {};
}

// A running SHA-256.
class Sha256 {
public:
    static Result<Sha256> create();
    Sha256(Sha256 &&other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}
    Sha256 &operator=(Sha256 &&other) noexcept;
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;
    ~Sha256();

    void update(std::span<const std::uint8_t> bytes);
    Result<Digest> finish();
    static Result<Digest> of(std::span<const std::uint8_t> bytes);

private:
    explicit Sha256(void *ctx) : ctx_(ctx) {}
    void *ctx_;
};

// Wraps a byte sink or source; every byte written or read through it also enters the digest.
// T may be a reference type to wrap a sink or source owned elsewhere.
template <class T> class Hashing {
public:
    static Result<Hashing> create(T inner) {
        auto sha = Sha256::create();
        if (!sha) {
            return std::unexpected(std::move(sha.error()));
        }
        return Hashing(std::forward<T>(inner), std::move(*sha));
    }

    Result<void> write(std::span<const std::uint8_t> bytes) requires ByteSink<std::remove_reference_t<T>> {
        auto done = inner_.write(bytes);
        if (done) {
            sha_.update(bytes);
        }
        return done;
    }

    Result<std::size_t> read(std::span<std::uint8_t> buffer) requires ByteSource<std::remove_reference_t<T>> {
        auto got = inner_.read(buffer);
        if (got) {
            sha_.update(buffer.first(*got));
        }
        return got;
    }

    Result<std::pair<Digest, T>> finish() && {
        auto digest = sha_.finish();
        if (!digest) {
            return std::unexpected(std::move(digest.error()));
        }
        return std::pair<Digest, T>(*digest, std::forward<T>(inner_));
    }

private:
    Hashing(T inner, Sha256 sha) : inner_(std::forward<T>(inner)), sha_(std::move(sha)) {}
    T inner_;
    Sha256 sha_;
};

struct Encrypted {
    FileKey key;
    Digest sha256;
    std::uint64_t size;
    std::uint64_t stored;
};

namespace detail {
// Type-erased forms behind the templates.
struct SourceRef {
    void *self;
    Result<std::size_t> (*read)(void *, std::span<std::uint8_t>);
};
struct SinkRef {
    void *self;
    Result<void> (*write)(void *, std::span<const std::uint8_t>);
};
Result<Encrypted> encrypt(SourceRef source, std::uint64_t size, SinkRef sink);
} // namespace detail

// Seals content of n bytes read from the source into a whole stored object written to the sink.
template <ByteSource S, ByteSink K> Result<Encrypted> encrypt(S &source, std::uint64_t size, K &sink) {
    detail::SourceRef src{&source, [](void *self, std::span<std::uint8_t> buffer) {
                              return static_cast<S *>(self)->read(buffer);
                          }};
    detail::SinkRef dst{&sink, [](void *self, std::span<const std::uint8_t> bytes) {
                            return static_cast<K *>(self)->write(bytes);
                        }};
    return detail::encrypt(src, size, dst);
}

// Seals an in-memory content into a new buffer.
Result<std::pair<Encrypted, std::vector<std::uint8_t>>> encrypt(std::span<const std::uint8_t> content);

// Where a sealing by several threads reads its content and leaves the stored bytes. Both are called from
// several threads at once, each call for its own place.
struct SealingIo {
    // Fills `into` whole with the content bytes from `offset` on, or fails.
    std::function<Result<void>(std::uint64_t offset, std::span<std::uint8_t> into)> content;
    // Takes the stored bytes from `offset` on: exactly the bytes the digest is taken of.
    std::function<Result<void>(std::uint64_t offset, std::span<const std::uint8_t> bytes)> store;
};

// Seals content of `size` bytes by `threads` threads, the calling one among them. Each run of segments is
// sealed in a small buffer of its own, handed to `store` and hashed there while it is still in cache, so
// that the stored bytes are written once and the whole costs little more than the SHA-256 alone.
Result<Encrypted> encrypt_parallel(std::uint64_t size, const SealingIo &io, unsigned threads);

// The same, from bytes in memory straight into `out`, which must be exactly the stored length
// (`Layout::for_size`). On failure `out` is wiped.
Result<Encrypted> encrypt_parallel(std::span<const std::uint8_t> content, std::span<std::uint8_t> out,
                                   unsigned threads);

// Opens a stored object where it lies while its bytes are still arriving: each segment is checked and
// opened as soon as it is whole, its content moved down to the front of the buffer, and the digest is
// taken on the way, so that little is left to do once the last byte is in. The calls come one at a time
// (from any thread); the buffer's bytes past those that have arrived may be written meanwhile.
class OpeningInPlace {
public:
    // For an object of `stored` bytes holding `size` content bytes: the checks of a reader.
    static Result<OpeningInPlace> create(std::span<const std::uint8_t, key_size> key, std::uint64_t stored,
                                         std::uint64_t size, std::span<const std::uint8_t, 32> sha256);
    OpeningInPlace(OpeningInPlace &&) noexcept;
    OpeningInPlace &operator=(OpeningInPlace &&) noexcept;
    ~OpeningInPlace();

    // `object` is the buffer of the whole object, of which the first `arrived` bytes are there: opens the
    // whole segments among them that are not open yet. Wipes nothing; after a failure every call fails.
    Result<void> advance(std::span<std::uint8_t> object, std::uint64_t arrived);
    // Every byte is there: opens the rest and checks the digest. On success `object` begins with exactly
    // the content, followed by bytes of no meaning; on failure it is wiped.
    Result<void> finish(std::span<std::uint8_t> object);

private:
    struct State;
    explicit OpeningInPlace(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Opens a whole stored object where it lies: on success `stored` begins with exactly `size` content
// bytes, followed by bytes of no meaning; on failure it is wiped.
Result<void> decrypt_in_place(std::span<std::uint8_t> stored, std::span<const std::uint8_t, key_size> key,
                              std::uint64_t size, std::span<const std::uint8_t, 32> sha256);

// Opens a whole stored object: exactly `size` content bytes, or an error (never wrong bytes).
Result<std::vector<std::uint8_t>> decrypt(std::span<const std::uint8_t> stored,
                                          std::span<const std::uint8_t, key_size> key, std::uint64_t size,
                                          std::span<const std::uint8_t, 32> sha256);

} // namespace wemb_media
