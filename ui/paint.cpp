#include "ui/paint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

namespace wemb::ui::paint {

QTextLine one_line(QTextLayout &layout) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return line;
}

namespace {

// One pass of a box blur of radius `r` over the rows of an alpha image (its transposition does columns).
void box_rows(QImage &image, int r) {
    if (r <= 0)
        return;
    const int w = image.width();
    std::vector<uchar> line(static_cast<std::size_t>(w));
    for (int y = 0; y < image.height(); ++y) {
        uchar *row = image.scanLine(y);
        std::copy(row, row + w, line.begin());
        int sum = 0;
        const int window = 2 * r + 1;
        for (int x = -r; x <= r; ++x)
            sum += (x >= 0 && x < w) ? line[std::size_t(x)] : 0;
        for (int x = 0; x < w; ++x) {
            row[x] = uchar(sum / window);
            const int out = x - r;
            const int in = x + r + 1;
            sum -= (out >= 0) ? line[std::size_t(out)] : 0;
            sum += (in < w) ? line[std::size_t(in)] : 0;
        }
    }
}

QImage transposed(const QImage &image) {
    QImage out(image.height(), image.width(), QImage::Format_Alpha8);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out.scanLine(x)[y] = row[x];
    }
    return out;
}

// The radius of each of the three box blurs that approximate a Gaussian of sigma = blur / 2; 0 for none.
int box_radius(qreal radius) {
    const double sigma = radius / 2;
    if (sigma < 0.5)
        return 0;
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    return std::max(1, int(std::lround((ideal - 1) / 2)));
}

// Three box blurs of radius `r` each way.
void blur(QImage &alpha, int r) {
    if (r <= 0)
        return;
    for (int turn = 0; turn < 2; ++turn) {
        for (int pass = 0; pass < 3; ++pass)
            box_rows(alpha, r);
        alpha = transposed(alpha);
    }
}

// The blurred alpha of a rounded rectangle `shape` with corners of `radius` on an image of `size`, in
// pixels, blurred by three boxes of radius `r`.
QImage blurred_shape(QSize size, const QRectF &shape, qreal radius, int r) {
    QImage alpha(size, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(shape, radius, radius);
    }
    blur(alpha, r);
    return alpha;
}

// How a shadow's pixels along one axis come from those of a shorter one: away from its ends, as far as
// a corner and the blur reach, every row (or column) of the shadow of a long shape is the same one. The
// shorter shape keeps the first `flat` pixels, repeats pixel `flat` `cut` more times, then goes on.
struct Fold {
    int flat = 0;
    int cut = 0;
    int from(int at) const { return at <= flat ? at : std::max(flat, at - cut); }
};

// `from` and `to` the shape's ends in pixels, `corner` how far a rounded corner reaches along it.
Fold fold(qreal from, qreal to, qreal corner, int r) {
    const int reach = int(std::ceil(corner)) + 3 * r + 2;
    const int flat = int(std::ceil(from)) + reach;
    return {flat, std::max(0, int(std::floor(to)) - reach - 1 - flat)};
}

// The colour, premultiplied, scaled by an alpha in 0..255 as the raster engine's source-in fill does it.
std::uint32_t times_alpha(std::uint32_t colour, std::uint32_t a) {
    std::uint32_t even = (colour & 0xff00ffU) * a;
    even = ((even + ((even >> 8) & 0xff00ffU) + 0x800080U) >> 8) & 0xff00ffU;
    std::uint32_t odd = ((colour >> 8) & 0xff00ffU) * a;
    odd = (odd + ((odd >> 8) & 0xff00ffU) + 0x800080U) & 0xff00ff00U;
    return odd | even;
}

// The alpha image in `colour`, the pixels the painter gives when it draws the alpha on a clear image and
// fills it with the colour in source-in: one pass, where those three each hand slices of a large image
// to the painter's threads and wait for them, which a loaded machine serves late.
QImage in_colour(const QImage &alpha, const QColor &colour) {
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&one);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(one.rect(), colour);
    }
    const std::uint32_t premultiplied = reinterpret_cast<const std::uint32_t *>(one.constScanLine(0))[0];
    QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar *in = alpha.constScanLine(y);
        auto *row = reinterpret_cast<std::uint32_t *>(out.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x)
            row[x] = times_alpha(premultiplied, in[x]);
    }
    return out;
}

// The coloured shadows of the shortest shapes blurred last: each is blurred once for a radius, a blur and
// a colour, whatever the length of the shape that casts it, since blurring again took a quarter of a
// dialog's first frame and most of a new window width's. Items paint on the render threads of their
// windows, so it is shared under a lock; bounded in bytes, the oldest going first.
class Shadows {
public:
    struct Key {
        QSize size;
        QRectF shape;
        qreal radius = 0;
        int box = 0;
        quint64 colour = 0;
        qreal scale = 1;
        bool operator==(const Key &) const = default;
    };

    std::optional<QImage> find(const Key &key) {
        std::lock_guard hold(lock_);
        const auto it =
            std::find_if(kept_.begin(), kept_.end(), [&](const Entry &e) { return e.key == key; });
        if (it == kept_.end())
            return std::nullopt;
        kept_.splice(kept_.begin(), kept_, it);
        return it->image;
    }

    void keep(const Key &key, const QImage &image) {
        const qsizetype bytes = image.sizeInBytes();
        if (bytes > kBytes)
            return;
        std::lock_guard hold(lock_);
        kept_.push_front(Entry{key, image});
        bytes_ += bytes;
        while (bytes_ > kBytes) {
            bytes_ -= kept_.back().image.sizeInBytes();
            kept_.pop_back();
        }
    }

private:
    // A full-window dialog's shadow at twice the pixels, with room for a menu's.
    static constexpr qsizetype kBytes = qsizetype(8) << 20;
    struct Entry {
        Key key;
        QImage image;
    };
    std::mutex lock_;
    std::list<Entry> kept_;
    qsizetype bytes_ = 0;
};

Shadows &shadows() {
    static Shadows kept;
    return kept;
}

} // namespace

QMarginsF reach(const ShadowStyle &shadow) {
    if (!shadow.visible())
        return {};
    const qreal grow = shadow.blur + shadow.spread;
    return {std::max<qreal>(0, grow - shadow.offset.x()), std::max<qreal>(0, grow - shadow.offset.y()),
            std::max<qreal>(0, grow + shadow.offset.x()), std::max<qreal>(0, grow + shadow.offset.y())};
}

void shadow(QPainter &painter, const QRectF &shape, qreal radius, const ShadowStyle &style,
            const QRectF &within) {
    if (!style.visible() || shape.isEmpty())
        return;
    const qreal scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF cast =
        shape.adjusted(-style.spread, -style.spread, style.spread, style.spread).translated(style.offset);
    const qreal pad = std::ceil(style.blur + 1);
    const QRectF area = cast.adjusted(-pad, -pad, pad, pad);
    const QSize size(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale)));
    // The pixels of the shadow to paint: those inside `within`, else all.
    QRect part(QPoint(0, 0), size);
    if (!within.isEmpty()) {
        const QRectF wanted = within.translated(-area.topLeft());
        part &=
            QRect(QPoint(int(std::floor(wanted.left() * scale)), int(std::floor(wanted.top() * scale))),
                  QPoint(int(std::ceil(wanted.right() * scale)), int(std::ceil(wanted.bottom() * scale))));
    }
    if (part.isEmpty())
        return;
    const QRectF pixels((cast.left() - area.left()) * scale, (cast.top() - area.top()) * scale,
                        cast.width() * scale, cast.height() * scale);
    const qreal r = std::min(
        {std::max<qreal>(0, radius + style.spread) * scale, pixels.width() / 2, pixels.height() / 2});
    const int box = box_radius(style.blur * scale);
    const Fold across = fold(pixels.left(), pixels.right(), r, box);
    const Fold down = fold(pixels.top(), pixels.bottom(), r, box);
    const QSize shortest(size.width() - across.cut, size.height() - down.cut);
    const QRectF short_shape(pixels.topLeft(), pixels.size() - QSizeF(across.cut, down.cut));
    const Shadows::Key key{shortest, short_shape, r, box, quint64(style.color.rgba64()), scale};
    std::optional<QImage> source = shadows().find(key);
    if (!source) {
        source = in_colour(blurred_shape(shortest, short_shape, r, box), style.color);
        shadows().keep(key, *source);
    }
    // The part unfolded: the shorter shadow's rows and columns, the middle ones repeated.
    QImage coloured(part.size(), QImage::Format_ARGB32_Premultiplied);
    const int left = part.left(), right = part.right() + 1;
    const int first = std::clamp(across.flat, left, right),
              last = std::clamp(across.flat + across.cut + 1, left, right);
    for (int y = 0; y < part.height(); ++y) {
        const auto *in =
            reinterpret_cast<const std::uint32_t *>(source->constScanLine(down.from(part.top() + y)));
        auto *out = reinterpret_cast<std::uint32_t *>(coloured.scanLine(y));
        out = std::copy(in + left, in + first, out);
        if (last > first)
            out = std::fill_n(out, last - first, in[across.flat]);
        std::copy(in + last - across.cut, in + right - across.cut, out);
    }
    coloured.setDevicePixelRatio(scale);
    const QPointF at = area.topLeft() + QPointF(part.topLeft()) / scale;
    // Laid 1:1 on whole pixels, smooth sampling gives the same pixels but takes the painter's threaded
    // path, whose hand-off a loaded machine serves late.
    const QTransform &device = painter.deviceTransform();
    const QPointF pixel = device.map(at);
    const bool whole = device.type() <= QTransform::TxTranslate && scale == 1 &&
                       pixel.x() == std::round(pixel.x()) && pixel.y() == std::round(pixel.y());
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    if (whole && smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(at, coloured);
    if (whole && smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QImage tinted(const QImage &image, const QColor &tint) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), tint);
    return out;
}

void rounded(QPainter &painter, const QRectF &target, qreal radius, const QImage &image) {
    if (image.isNull() || target.isEmpty())
        return;
    if (radius <= 0) {
        painter.drawImage(target, image);
        return;
    }
    // A brush of the image over a rounded path: edges stay smooth, which a clip path would not give.
    QImage texture = image;
    texture.setDevicePixelRatio(1);
    QBrush brush(texture);
    QTransform transform;
    transform.translate(target.x(), target.y());
    transform.scale(target.width() / texture.width(), target.height() / texture.height());
    brush.setTransform(transform);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(target, radius, radius);
    painter.restore();
}

bool same_pixels(const QImage &a, const QImage &b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.constBits() == b.constBits() && a.size() == b.size() && a.format() == b.format() &&
           a.bytesPerLine() == b.bytesPerLine() && a.devicePixelRatio() == b.devicePixelRatio();
}

} // namespace wemb::ui::paint
