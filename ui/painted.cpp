#include "ui/painted.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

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
    // The image's place in the item's coordinates.
    QRectF area(0, 0, width(), height());
    if (bleed_ >= 0 && view != nullptr) {
        const QPointF at = mapToScene(QPointF(0, 0)) * ratio;
        const QPointF into(at.x() - std::floor(at.x()), at.y() - std::floor(at.y()));
        const qreal bleed = qreal(bleed_) / ratio;
        area.adjust(-bleed - into.x() / ratio, -bleed - into.y() / ratio, bleed, bleed);
    }
    const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
    // Qt builds the nodes of hidden items too: a hidden item keeps no texture (a hidden page's pictures
    // would each hold a window-sized image) and paints as it shows again.
    if (view == nullptr || width() <= 0 || height() <= 0 || pixels.isEmpty() || !isVisible()) {
        delete old;
        return nullptr;
    }
    // Pixels of the image per unit of the item: an image on the window's pixels maps one to one, another
    // is fitted to the item.
    const qreal per_x = bleed_ < 0 ? pixels.width() / area.width() : ratio;
    const qreal per_y = bleed_ < 0 ? pixels.height() / area.height() : ratio;
    auto tile = [&](QRect part, QSGImageNode *node) {
        QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        const QRectF shown(area.x() + part.x() / per_x, area.y() + part.y() / per_y, part.width() / per_x,
                           part.height() / per_y);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, antialiasing());
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth());
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.translate(-area.topLeft() - QPointF(part.topLeft()) / ratio);
            painting_ = QRectF(area.topLeft() + QPointF(part.topLeft()) / ratio, QSizeF(part.size()) / ratio);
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
        node->setFiltering(smooth() && bleed_ < 0 ? QSGTexture::Linear : QSGTexture::Nearest);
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
