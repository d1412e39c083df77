#include "local-media/sticker_maker.hpp"

#include <algorithm>
#include <cmath>

namespace wemb::sticker_maker {

namespace {

struct Offset {
    int dx;
    int dy;
};

const std::vector<Offset> &disc() {
    static const std::vector<Offset> offsets = [] {
        std::vector<Offset> out;
        for (int dy = -kOutline; dy <= kOutline; ++dy)
            for (int dx = -kOutline; dx <= kOutline; ++dx)
                if (dx * dx + dy * dy <= kOutline * kOutline)
                    out.push_back({dx, dy});
        return out;
    }();
    return offsets;
}

std::uint8_t rounded(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

} // namespace

Mask Mask::kept(std::uint32_t width, std::uint32_t height) {
    return {width, height, std::vector<std::uint8_t>(std::size_t(width) * height, 255)};
}

std::vector<std::uint8_t> dilate(const std::vector<std::uint8_t> &alpha) {
    constexpr int side = static_cast<int>(kSide);
    std::vector<std::uint8_t> cover(std::size_t(side) * side, 0);
    if (alpha.size() < cover.size())
        return cover;
    auto at = [&](int x, int y) { return alpha[std::size_t(y) * side + x]; };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint8_t a = at(x, y);
            if (a == 0)
                continue;
            const bool inner = x >= 1 && x <= side - 2 && y >= 1 && y <= side - 2 && at(x - 1, y) >= 128 &&
                               at(x + 1, y) >= 128 && at(x, y - 1) >= 128 && at(x, y + 1) >= 128;
            if (inner) {
                auto &s = cover[std::size_t(y) * side + x];
                s = std::max(s, a);
                continue;
            }
            for (const auto [dx, dy] : disc()) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= side || ny >= side)
                    continue;
                auto &s = cover[std::size_t(ny) * side + nx];
                s = std::max(s, a);
            }
        }
    return cover;
}

Rgba Maker::compose(bool outline) const {
    Rgba out = picture;
    const std::size_t count = std::min(out.pixels.size() / 4, mask.bytes.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto &a = out.pixels[i * 4 + 3];
        a = static_cast<std::uint8_t>(unsigned(a) * mask.bytes[i] / 255);
    }
    if (!outline)
        return out;
    const std::size_t pixels = std::size_t(kSide) * kSide;
    if (out.pixels.size() < pixels * 4)
        out.pixels.resize(pixels * 4, 0);
    std::vector<std::uint8_t> alpha(pixels);
    for (std::size_t i = 0; i < pixels; ++i)
        alpha[i] = out.pixels[i * 4 + 3];
    const auto cover = dilate(alpha);
    Rgba result{kSide, kSide, std::vector<std::uint8_t>(pixels * 4, 0)};
    for (std::size_t i = 0; i < pixels; ++i) {
        const float f = float(alpha[i]) / 255, o = float(cover[i]) / 255;
        const float a = o * (1 - f) + f;
        if (a <= 0)
            continue;
        for (int c = 0; c < 3; ++c)
            result.pixels[i * 4 + c] = rounded((float(out.pixels[i * 4 + c]) * f + 255 * o * (1 - f)) / a);
        result.pixels[i * 4 + 3] = rounded(a * 255);
    }
    return result;
}

void paint(Mask &mask, std::optional<Point> last, Point p, float r, std::uint8_t value) {
    if (!(r > 0))
        return;
    const Point s = last.value_or(p);
    const float d = std::hypot(p.x - s.x, p.y - s.y);
    const int n = std::max(1, static_cast<int>(std::ceil(d / (r / 3))));
    const int w = static_cast<int>(std::min(mask.width, kSide)),
              h = static_cast<int>(std::min(mask.height, kSide));
    if (mask.bytes.size() < std::size_t(mask.width) * mask.height)
        return;
    for (int k = 1; k <= n; ++k) {
        const float cx = s.x + (p.x - s.x) * float(k) / float(n);
        const float cy = s.y + (p.y - s.y) * float(k) / float(n);
        const int x0 = std::max(0, static_cast<int>(std::floor(cx - r - 1)));
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil(cx + r + 1)));
        const int y0 = std::max(0, static_cast<int>(std::floor(cy - r - 1)));
        const int y1 = std::min(h - 1, static_cast<int>(std::ceil(cy + r + 1)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float ex = float(x) + 0.5f - cx, ey = float(y) + 0.5f - cy;
                if (ex * ex + ey * ey <= r * r)
                    mask.bytes[std::size_t(y) * mask.width + x] = value;
            }
    }
}

void Undo::keep(const Mask &mask) {
    snapshots_.push_back(mask);
    while (snapshots_.size() > limit_)
        snapshots_.pop_front();
}

bool Undo::back(Mask &mask) {
    if (snapshots_.empty())
        return false;
    mask = std::move(snapshots_.back());
    snapshots_.pop_back();
    return true;
}

} // namespace wemb::sticker_maker
