// The sticker maker's image step: a picture cut out by its brush mask, optionally with a white outline
// behind it as printed stickers have; and the brush and the undo list that edit the mask.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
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

} // namespace wemb::sticker_maker
