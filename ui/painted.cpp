#include "ui/painted.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

namespace wemb::ui {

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
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, antialiasing());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth());
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(-area.topLeft());
        paint(&painter);
    }
    auto *node = static_cast<QSGImageNode *>(old);
    if (node == nullptr) {
        node = view->createImageNode();
        node->setOwnsTexture(true);
    }
    // The node lets its former texture go; the image goes with this scope once the texture has it.
    node->setTexture(view->createTextureFromImage(image));
    // An image on the window's pixels covers them whole; another is fitted to the item.
    node->setRect(bleed_ < 0 ? area : QRectF(area.topLeft(), QSizeF(pixels) / ratio));
    node->setSourceRect(QRectF(0, 0, pixels.width(), pixels.height()));
    node->setFiltering(smooth() && bleed_ < 0 ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

} // namespace wemb::ui
