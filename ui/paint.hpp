// Painting helpers of the kit's C++ items: blurred shadows of rounded shapes, tinting, rounded clipping.
// The software renderer that the tests use draws no shader effects, so all of it is done on QImages.
#pragma once

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QTextLine>

class QPainter;
class QTextLayout;

namespace wemb::ui::paint {

// Lays the layout's whole text out as one line at the origin, its glyphs measured as Qt's text items
// measure them (design metrics); the line is invalid for a layout that makes none.
QTextLine one_line(QTextLayout &layout);

struct ShadowStyle {
    QColor color;
    qreal blur = 0; // as CSS's blur radius: the shadow's edge fades over about this many pixels
    QPointF offset;
    qreal spread = 0;
    bool visible() const { return color.isValid() && color.alpha() > 0; }
};

// How far a shadow reaches past its shape on each side.
QMarginsF reach(const ShadowStyle &shadow);

// Paints the shadow that a rounded rectangle `shape` casts; with `within`, only its part inside that
// rectangle (one tile of a large item), at a cost that follows the part's size and not the shadow's.
void shadow(QPainter &painter, const QRectF &shape, qreal radius, const ShadowStyle &style,
            const QRectF &within = {});

// The image with its colour replaced by `tint`, keeping its alpha (an icon drawn in a colour).
QImage tinted(const QImage &image, const QColor &tint);

// Paints `image` into `target` clipped to a rounded rectangle of `radius` with smooth edges.
void rounded(QPainter &painter, const QRectF &target, qreal radius, const QImage &image);

// Whether two images show the same pixels for certain, without reading them: both null, or the same
// pixels in memory under the same shape. The pictures the views hand the kit are not written while an
// image holds them (faces wrap the store's decoded pixels afresh at each plan, video frames come from
// buffers that are lent until every image of them is gone), so such an image draws nothing new.
bool same_pixels(const QImage &a, const QImage &b);

} // namespace wemb::ui::paint
