#include "ui/painted.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace wemb::ui {

namespace {
// The side of one painted tile, in pixels.
constexpr int kTile = 512;
} // namespace

Painted::Painted(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void Painted::set_text_placement(int bleed) {
    bleed_ = std::max(0, bleed);
    update();
}

void Painted::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemVisibleHasChanged)
        update();
    QQuickItem::itemChange(change, value);
}

QSGNode *Painted::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    QQuickWindow *view = window();
    const qreal ratio = view != nullptr ? view->effectiveDevicePixelRatio() : 1.0;
    // The image's place in the item's coordinates, and the point of the item its first pixel shows.
    QRectF area(0, 0, width(), height());
    QPointF origin;
    const QPointF at = view != nullptr ? mapToScene(QPointF(0, 0)) * ratio : QPointF();
    // An item that is only moved on its way to the window draws on the window's pixels; one that is
    // scaled or turned has its image fitted to it.
    bool fitted = bleed_ < 0;
    if (bleed_ >= 0 && view != nullptr) {
        const QPointF into(at.x() - std::floor(at.x()), at.y() - std::floor(at.y()));
        const qreal bleed = qreal(bleed_) / ratio;
        area.adjust(-bleed - into.x() / ratio, -bleed - into.y() / ratio, bleed, bleed);
        origin = area.topLeft();
    }
    const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
    bool ok = false;
    if (fitted && view != nullptr && itemTransform(nullptr, &ok).type() <= QTransform::TxTranslate && ok) {
        // Drawn whole from the window's pixel nearest the item's start, as the renderer places an image
        // of its own size: stretched over an item a fraction of a pixel wide, an image takes the smooth
        // scaling path each frame it is drawn.
        const QPointF snap(std::floor(at.x() + 0.5) - at.x(), std::floor(at.y() + 0.5) - at.y());
        area = QRectF(snap / ratio, QSizeF(pixels) / ratio);
        fitted = false;
    }
    // Qt builds the nodes of hidden items too: a hidden item keeps no texture (a hidden page's pictures
    // would each hold a window-sized image) and paints as it shows again.
    if (view == nullptr || width() <= 0 || height() <= 0 || pixels.isEmpty() || !isVisible()) {
        delete old;
        return nullptr;
    }
    // Pixels of the image per unit of the item.
    const qreal per_x = fitted ? pixels.width() / area.width() : ratio;
    const qreal per_y = fitted ? pixels.height() / area.height() : ratio;
    auto tile = [&](QRect part, QSGImageNode *node) {
        // An image keeps the engine that painted on it (some 2 KiB) for as long as it lives, which for the
        // texture's is the item's: the pixels are painted through a canvas over them that takes its engine
        // with it.
        const auto format = QImage::Format_ARGB32_Premultiplied;
        const qsizetype stride = qsizetype(part.width()) * 4;
        auto *bits = static_cast<uchar *>(std::malloc(std::size_t(stride) * std::size_t(part.height())));
        const auto release = [](void *owned) { std::free(owned); };
        QImage image = bits != nullptr
                           ? QImage(bits, part.width(), part.height(), stride, format, release, bits)
                           : QImage(part.size(), format);
        image.setDevicePixelRatio(ratio);
        const QRectF shown(area.x() + part.x() / per_x, area.y() + part.y() / per_y, part.width() / per_x,
                           part.height() / per_y);
        {
            QImage canvas;
            if (bits != nullptr) {
                canvas = QImage(bits, part.width(), part.height(), stride, format);
                canvas.setDevicePixelRatio(ratio);
            }
            QImage &target = bits != nullptr ? canvas : image;
            target.fill(Qt::transparent);
            QPainter painter(&target);
            painter.setRenderHint(QPainter::Antialiasing, antialiasing());
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth());
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.translate(-origin - QPointF(part.topLeft()) / ratio);
            painting_ = QRectF(origin + QPointF(part.topLeft()) / ratio, QSizeF(part.size()) / ratio);
            paint(&painter);
            painting_ = QRectF();
        }
        if (node == nullptr) {
            node = view->createImageNode();
            node->setOwnsTexture(true);
        }
        // The node lets its former texture go; the image goes with this scope once the texture has it.
        node->setTexture(view->createTextureFromImage(image));
        node->setRect(shown);
        node->setSourceRect(QRectF(0, 0, part.width(), part.height()));
        // Drawn 1:1 on the window's pixels, smooth filtering gives the same pixels but sends the software
        // renderer down its threaded path, whose hand-off a loaded machine serves late.
        node->setFiltering(smooth() && fitted ? QSGTexture::Linear : QSGTexture::Nearest);
        return node;
    };
    if (pixels.width() <= kTile && pixels.height() <= kTile) {
        auto *node = old != nullptr && old->type() == QSGNode::GeometryNodeType
                         ? static_cast<QSGImageNode *>(old)
                         : nullptr;
        if (node == nullptr)
            delete old;
        return tile(QRect(QPoint(0, 0), pixels), node);
    }
    // A tall or wide item paints in tiles: no one image grows with the item.
    delete old;
    auto *root = new QSGNode;
    for (int y = 0; y < pixels.height(); y += kTile)
        for (int x = 0; x < pixels.width(); x += kTile)
            root->appendChildNode(
                tile(QRect(x, y, std::min(kTile, pixels.width() - x), std::min(kTile, pixels.height() - y)),
                     nullptr));
    return root;
}

} // namespace wemb::ui
