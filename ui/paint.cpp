#include "ui/paint.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

namespace wemb::ui::paint {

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

// Three box blurs approximate a Gaussian of sigma = blur / 2.
void blur(QImage &alpha, qreal radius) {
    const double sigma = radius / 2;
    if (sigma < 0.5)
        return;
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    const int r = std::max(1, int(std::lround((ideal - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass)
        box_rows(alpha, r);
    alpha = transposed(alpha);
    for (int pass = 0; pass < 3; ++pass)
        box_rows(alpha, r);
    alpha = transposed(alpha);
}

} // namespace

QMarginsF reach(const ShadowStyle &shadow) {
    if (!shadow.visible())
        return {};
    const qreal grow = shadow.blur + shadow.spread;
    return {std::max<qreal>(0, grow - shadow.offset.x()), std::max<qreal>(0, grow - shadow.offset.y()),
            std::max<qreal>(0, grow + shadow.offset.x()), std::max<qreal>(0, grow + shadow.offset.y())};
}

void shadow(QPainter &painter, const QRectF &shape, qreal radius, const ShadowStyle &style) {
    if (!style.visible() || shape.isEmpty())
        return;
    const qreal scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF cast =
        shape.adjusted(-style.spread, -style.spread, style.spread, style.spread).translated(style.offset);
    const qreal pad = std::ceil(style.blur + 1);
    const QRectF area = cast.adjusted(-pad, -pad, pad, pad);
    QImage alpha(QSize(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale))),
                 QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const qreal r = std::max<qreal>(0, radius + style.spread);
        p.drawRoundedRect(cast.translated(-area.topLeft()), r, r);
    }
    blur(alpha, style.blur * scale);
    QImage coloured(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    coloured.fill(Qt::transparent);
    {
        QPainter p(&coloured);
        p.drawImage(0, 0, alpha);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(coloured.rect(), style.color);
    }
    coloured.setDevicePixelRatio(scale);
    painter.drawImage(area.topLeft(), coloured);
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

} // namespace wemb::ui::paint
