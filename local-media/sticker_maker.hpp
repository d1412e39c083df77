// The sticker maker's image step: a picture cut out by its brush mask, optionally with a white outline
// behind it as printed stickers have; and the brush and the undo list that edit the mask.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wemb::sticker_maker {

// The maker's canvas side, in pixels.
inline constexpr std::uint32_t kSide = 512;
// The outline's radius, in pixels.
inline constexpr int kOutline = 10;

// An 8-bit RGBA picture, alpha not premultiplied, rows top to bottom.
struct Rgba {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    bool operator==(const Rgba &) const = default;
};

// One byte per pixel: 255 keeps the pixel, 0 erases it, values between fade it.
struct Mask {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Mask &) const = default;
    static Mask kept(std::uint32_t width, std::uint32_t height);
};

struct Maker {
    Rgba picture;
    Mask mask;
    // The finished sticker: the picture with the mask applied to its alpha, and with the outline on, a
    // white border of kOutline pixels behind the cut-out (the result is then kSide × kSide).
    Rgba compose(bool outline) const;
};

// The outline's coverage of a kSide × kSide alpha plane: every edge pixel stamps its alpha over the
// disc of the outline's radius, the coverage being the largest alpha that reaches a pixel.
std::vector<std::uint8_t> dilate(const std::vector<std::uint8_t> &alpha);

struct Point {
    float x = 0;
    float y = 0;
};

// One stroke segment of a round brush of radius r, from the last disc of the stroke (none on its
// first segment) to p, in canvas pixels: discs at most r/3 apart, every pixel whose centre lies in
// one set to `value`; the start is not stamped again.
void paint(Mask &mask, std::optional<Point> last, Point p, float r, std::uint8_t value);

// Snapshots of the mask, oldest first, the newest `limit` kept.
class Undo {
public:
    explicit Undo(std::size_t limit = 20) : limit_(limit) {}
    void keep(const Mask &mask);
    // Puts the newest snapshot back into the mask; false when there is none.
    bool back(Mask &mask);
    std::size_t size() const { return snapshots_.size(); }

private:
    std::size_t limit_;
    std::deque<Mask> snapshots_;
};

// The largest picture taken in: its decoded RGBA bytes (width × height × 4), checked before decoding.
inline constexpr std::uint64_t kDecodeLimit = 256ull * 1024 * 1024;
// The longest finished sticker, as PNG.
inline constexpr std::size_t kPngLimit = 1048576;

// A picture's size fitted into the canvas by its longer side, and where it is placed.
struct Fit {
    std::uint32_t width = 0, height = 0, x = 0, y = 0;
    bool operator==(const Fit &) const = default;
};
Fit fit(std::uint32_t width, std::uint32_t height);

// A picture file's bytes (any format the image codecs read) fitted into a transparent kSide × kSide
// canvas with the Lanczos filter; none when it does not decode, is empty, or is larger than
// kDecodeLimit once decoded.
std::optional<Rgba> intake(std::string_view bytes);
// A decoded picture fitted into the canvas the same way.
std::optional<Rgba> intake(const QImage &picture);

// The sticker as an 8-bit RGBA PNG; none when the encoder fails.
std::optional<std::string> png(const Rgba &sticker);

// The sticker over a grey checkerboard of 32-pixel cells (the top-left one light), opaque.
QImage preview(const Rgba &sticker);

// Whether anything of the picture is left: a pixel with alpha and a mask byte other than 0.
bool anything_left(const Maker &maker);

// The emoji of a text: characters at or above U+2190 that are neither alphabetic nor numeric, joined by
// U+200D with the next one, with their variation, keycap and skin-tone marks; repeated neighbours once;
// the first three.
std::vector<QString> emoji_of(const QString &text);
// The text without white space at its ends.
QString trimmed(const QString &text);

} // namespace wemb::sticker_maker
