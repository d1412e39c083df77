// The one picture decoder of the program, for the kit's pictures and the store's alike: encoded bytes
// to an upright QImage of 8-bit BGRA pixels in memory order (Format_ARGB32 on a little-endian
// machine), no larger than the caller asked.
#pragma once

#include <QImage>
#include <QImageReader>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace wemb::pictures {

// What decoding one picture may hold in memory at once: its pixels and whatever its decoder allocates
// beside them.
inline constexpr std::uint64_t kMemoryLimit = 512ull * 1024 * 1024;
// The scans of a JPEG a decode goes through at most, and at most this many pixels times scans: each scan
// is a pass over the whole picture.
inline constexpr std::uint32_t kMostScans = 100;
inline constexpr std::uint64_t kMostScanPixels = 2ull << 30;

// What decoding the bytes takes, read from their header before any decoder runs: the size the decoder
// lays the picture out in (a GIF's screen, a WebP's canvas, a JPEG's frame), and the memory it holds at
// most while it decodes for `limit` (a progressive JPEG's coefficients, an animation's canvases).
struct Needs {
    QSize stored;
    std::uint64_t memory = 0;
    std::uint32_t scans = 0;
};
// None for bytes whose header does not read.
std::optional<Needs> needs_of(std::string_view bytes, std::uint32_t limit);

// Set while a decode runs, it ends the decode with none at the decoder's next read of the bytes.
using Stop = std::shared_ptr<const std::atomic<bool>>;

// The memory that a set of decodes holds at once: a decode waits until what it needs fits beside the
// others (one alone always goes), or until its stop is set.
class Budget {
public:
    explicit Budget(std::uint64_t bytes) : total_(bytes) {}
    // Takes `bytes`, waiting until they fit; false when the stop came first.
    bool take(std::uint64_t bytes, const Stop &stop);
    void give(std::uint64_t bytes);
    std::uint64_t held() const;
    // Wakes the waiting decodes so that they look at their stops.
    void wake();

private:
    const std::uint64_t total_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t held_ = 0;
};

// The one budget of every decode of a picture a peer sent.
Budget &peer_budget();

// The picture of the encoded bytes (PNG, JPEG, WebP or GIF by their signature, no other format), turned
// upright by its EXIF orientation and reduced to fit in limit × limit pixels; none when the bytes do not
// decode, are cut off, or what decoding them takes would pass the memory limit or the bound of scans,
// which is read from their header before any decoder runs. With a budget the decode holds its needs of
// it while it runs; with a stop it ends early once the stop is set.
std::optional<QImage> decode(std::string_view bytes, std::uint32_t limit, const Stop &stop = nullptr,
                             Budget *budget = nullptr);

// The image format that the bytes' signature names ("png", "jpeg", "gif", "webp"), else none.
const char *format_of(std::string_view bytes);

// Points the reader at the decoder that the bytes' signature names (PNG, JPEG, GIF, WebP) and at it
// alone; other bytes are left to be recognised by content. A reader that recognises or searches loads
// every image format plugin of Qt, and the libraries under them, to ask each one.
void choose_decoder(QImageReader &reader, std::string_view bytes);

// The size fitted into limit × limit: both sides scaled by the same factor, rounded, at least 1.
QSize fitted(QSize size, std::uint32_t limit);

} // namespace wemb::pictures
