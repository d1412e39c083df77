// A large shadow is the shadow of a short shape with its middle rows and columns repeated, blurred once
// for every size: it must look like the shadow of a small shape, which is blurred whole, wherever the
// small shape's far sides do not reach; and painted tile by tile it must be the shadow painted at once.
// Its colour is laid on as the painter would lay it.
#include "ui/paint.hpp"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace wemb::ui::paint {
namespace {

const ShadowStyle kStyle{QColor(20, 30, 60, 200), 24, QPointF(3, 8), 2};
constexpr qreal kRadius = 16;

// The shadow of `shape` on an image of `size` at the pixel ratio, painted at once or in square tiles
// of `tile` pixels, each told its part.
QImage painted(QSize size, const QRectF &shape, qreal ratio, int tile = 0) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    if (tile == 0) {
        QPainter p(&image);
        shadow(p, shape, kRadius, kStyle);
        return image;
    }
    for (int y = 0; y < image.height(); y += tile)
        for (int x = 0; x < image.width(); x += tile) {
            QPainter p(&image);
            const QRectF part(x / ratio, y / ratio, tile / ratio, tile / ratio);
            p.setClipRect(part);
            shadow(p, shape, kRadius, kStyle, part);
        }
    return image;
}

// The largest difference of alpha between the pixels of `a` at `from` and those of `b` at `to`, over
// a square of `side` pixels.
int difference(const QImage &a, QPoint from, const QImage &b, QPoint to, int side) {
    int most = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            most = std::max(
                most, std::abs(qAlpha(a.pixel(from + QPoint(x, y))) - qAlpha(b.pixel(to + QPoint(x, y)))));
    return most;
}

TEST(Paint, ALargeShadowIsTheBlurOfItsShapeInTilesOrWhole) {
    for (const qreal ratio : {1.0, 1.5}) {
        SCOPED_TRACE(ratio);
        // Small enough to be blurred whole, its far sides out of reach of the corner compared.
        const QRectF small(60, 60, 100, 100);
        const QRectF large(60, 60, 700, 520);
        const QImage a = painted(QSize(260, 260), small, ratio);
        const QImage b = painted(QSize(830, 650), large, ratio);
        // The top-left corner and the bottom-right one, the shapes' edges and the blur's fall included.
        const int side = int(60 * ratio);
        EXPECT_LE(difference(a, QPoint(0, 0), b, QPoint(0, 0), side), 3);
        const QPoint a_end = (small.bottomRight() * ratio).toPoint(),
                     b_end = (large.bottomRight() * ratio).toPoint();
        const QPoint back(side - int(30 * ratio), side - int(30 * ratio));
        EXPECT_LE(difference(a, a_end - back, b, b_end - back, side), 3);
        // The fall past the middle of each side: the small shape's, whose middle its corners barely reach.
        for (int i = 0; i < int(60 * ratio); ++i) {
            const int a_x = int(small.center().x() * ratio), b_x = int(large.center().x() * ratio);
            EXPECT_NEAR(qAlpha(a.pixel(a_x, a_end.y() + i)), qAlpha(b.pixel(b_x, b_end.y() + i)), 3) << i;
            const int a_y = int(small.center().y() * ratio), b_y = int(large.center().y() * ratio);
            EXPECT_NEAR(qAlpha(a.pixel(a_end.x() + i, a_y)), qAlpha(b.pixel(b_end.x() + i, b_y)), 3) << i;
        }
        EXPECT_GT(qAlpha(b.pixel((large.center() * ratio).toPoint())), 150) << "under the shape";
        EXPECT_EQ(qAlpha(b.pixel(0, 0)), 0) << "past the blur";

        // In tiles, each blurring only its part, and at once.
        const QImage tiled = painted(QSize(830, 650), large, ratio, 256);
        EXPECT_LE(difference(b, QPoint(0, 0), tiled, QPoint(0, 0), std::min(b.width(), b.height())), 1);
    }
}

// The shadow's colour is laid on its coverage as the painter's source-in fill lays it: the same pixels
// as the black shadow filled with the colour, for opaque, translucent and faint colours alike.
TEST(Paint, AShadowsColourIsItsCoverageFilledWithTheColour) {
    const QRectF shape(40, 40, 120, 90);
    for (const QColor colour : {QColor(20, 30, 60, 200), QColor(255, 255, 255), QColor(0, 0, 0, 1),
                                QColor(16, 24, 40, 31), QColor(200, 120, 7, 128)}) {
        SCOPED_TRACE(colour.name(QColor::HexArgb).toStdString());
        const auto shadow_in = [&](const QColor &c) {
            QImage image(QSize(200, 180), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            ShadowStyle style = kStyle;
            style.color = c;
            shadow(p, shape, kRadius, style);
            return image;
        };
        QImage expected = shadow_in(Qt::black);
        {
            QPainter p(&expected);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(expected.rect(), colour);
        }
        EXPECT_EQ(shadow_in(colour), expected);
    }
}

} // namespace
} // namespace wemb::ui::paint
