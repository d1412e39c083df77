#include "ui/painted.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include <cmath>

namespace wemb::ui {

Painted::Painted(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void Painted::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemVisibleHasChanged)
        update();
    QQuickItem::itemChange(change, value);
}

QSGNode *Painted::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    QQuickWindow *view = window();
    const qreal ratio = view != nullptr ? view->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    // Qt builds the nodes of hidden items too: a hidden item keeps no texture (a hidden page's pictures
    // would each hold a window-sized image) and paints as it shows again.
    if (view == nullptr || pixels.isEmpty() || !isVisible()) {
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
        paint(&painter);
    }
    auto *node = static_cast<QSGImageNode *>(old);
    if (node == nullptr) {
        node = view->createImageNode();
        node->setOwnsTexture(true);
    }
    // The node lets its former texture go; the image goes with this scope once the texture has it.
    node->setTexture(view->createTextureFromImage(image));
    node->setRect(QRectF(0, 0, width(), height()));
    node->setSourceRect(QRectF(0, 0, pixels.width(), pixels.height()));
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

} // namespace wemb::ui
