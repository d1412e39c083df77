#include "local-media/sticker_maker.hpp"

#include "local-media/engine.hpp"

#include <QBuffer>
#include <QImageReader>

#include <unicode/uchar.h>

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

Fit fit(std::uint32_t width, std::uint32_t height) {
    const double s = double(kSide) / double(std::max({width, height, 1u}));
    auto side = [s](std::uint32_t v) {
        const double r = std::round(double(v) * s);
        return r >= kSide ? kSide : r < 1 ? 1u : static_cast<std::uint32_t>(r);
    };
    Fit f{side(width), side(height), 0, 0};
    f.x = (kSide - f.width) / 2;
    f.y = (kSide - f.height) / 2;
    return f;
}

std::optional<Rgba> intake(std::string_view bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // The decoded size is known from the header: a picture too large is refused before decoding.
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 ||
        std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4 > kDecodeLimit)
        return std::nullopt;
    reader.setAllocationLimit(int(kDecodeLimit / (1024 * 1024)) + 1);
    return intake(reader.read());
}

std::optional<Rgba> intake(const QImage &picture) {
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return std::nullopt;
    const QImage decoded = picture.convertToFormat(QImage::Format_RGBA8888);
    const auto w = std::uint32_t(decoded.width()), h = std::uint32_t(decoded.height());
    const Fit f = fit(w, h);
    std::vector<std::uint8_t> scaled(std::size_t(f.width) * f.height * 4);
    if (f.width == w && f.height == h) {
        for (std::uint32_t y = 0; y < h; ++y)
            std::copy_n(decoded.constScanLine(int(y)), std::size_t(w) * 4,
                        scaled.begin() + std::ptrdiff_t(y) * w * 4);
    } else {
        auto scale = media_engine::entry<local_media_engine::Lanczos>(media_engine::Library::Media,
                                                                      local_media_engine::kLanczos);
        if (!scale || !(*scale)(decoded.constBits(), int(decoded.bytesPerLine()), w, h, scaled.data(),
                                f.width, f.height))
            return std::nullopt;
    }
    Rgba out{kSide, kSide, std::vector<std::uint8_t>(std::size_t(kSide) * kSide * 4, 0)};
    for (std::uint32_t y = 0; y < f.height; ++y)
        std::copy_n(scaled.begin() + std::ptrdiff_t(y) * f.width * 4, std::size_t(f.width) * 4,
                    out.pixels.begin() + (std::ptrdiff_t(y + f.y) * kSide + f.x) * 4);
    return out;
}

std::optional<std::string> png(const Rgba &sticker) {
    if (sticker.pixels.size() < std::size_t(sticker.width) * sticker.height * 4)
        return std::nullopt;
    const QImage image(sticker.pixels.data(), int(sticker.width), int(sticker.height), int(sticker.width * 4),
                       QImage::Format_RGBA8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes.toStdString();
}

QImage preview(const Rgba &sticker) {
    QImage out(int(sticker.width), int(sticker.height), QImage::Format_ARGB32);
    if (out.isNull() || sticker.pixels.size() < std::size_t(sticker.width) * sticker.height * 4)
        return {};
    for (std::uint32_t y = 0; y < sticker.height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(int(y)));
        for (std::uint32_t x = 0; x < sticker.width; ++x) {
            const std::uint8_t *p = &sticker.pixels[(std::size_t(y) * sticker.width + x) * 4];
            const unsigned g = ((x / 32) % 2 == (y / 32) % 2) ? 236 : 204, a = p[3];
            auto mix = [&](unsigned c) { return int((c * a + g * (255 - a)) / 255); };
            row[x] = qRgba(mix(p[0]), mix(p[1]), mix(p[2]), 255);
        }
    }
    return out;
}

bool anything_left(const Maker &maker) {
    const std::size_t count = std::min(maker.picture.pixels.size() / 4, maker.mask.bytes.size());
    for (std::size_t i = 0; i < count; ++i)
        if (maker.picture.pixels[i * 4 + 3] != 0 && maker.mask.bytes[i] != 0)
            return true;
    return false;
}

namespace {

bool joiner(char32_t c) {
    return c == 0x200D || c == 0x20E3 || c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF);
}

bool emoji_char(char32_t c) {
    if (c < 0x2190 || u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC))
        return false;
    const auto kind = u_charType(UChar32(c));
    return kind != U_DECIMAL_DIGIT_NUMBER && kind != U_LETTER_NUMBER && kind != U_OTHER_NUMBER;
}

} // namespace

std::vector<QString> emoji_of(const QString &text) {
    std::vector<QString> found;
    std::u32string current;
    auto close = [&] {
        if (!current.empty())
            found.push_back(QString::fromUcs4(current.data(), qsizetype(current.size())));
        current.clear();
    };
    for (const char32_t c : text.toUcs4()) {
        if (joiner(c)) {
            if (!current.empty())
                current.push_back(c);
        } else if (emoji_char(c)) {
            if (!current.empty() && current.back() == 0x200D) {
                current.push_back(c);
            } else {
                close();
                current.push_back(c);
            }
        } else {
            close();
        }
    }
    close();
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (found.size() > 3)
        found.resize(3);
    return found;
}

QString trimmed(const QString &text) {
    const auto chars = text.toUcs4();
    qsizetype begin = 0, end = chars.size();
    while (begin < end && u_isUWhiteSpace(UChar32(chars[begin])))
        ++begin;
    while (end > begin && u_isUWhiteSpace(UChar32(chars[end - 1])))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()) + begin, end - begin);
}

} // namespace wemb::sticker_maker
