#include "ui/shadow.hpp"

#include <QPainter>

namespace wemb::ui {

ShadowItem::ShadowItem(QQuickItem *parent) : Painted(parent) {
    setAntialiasing(true);
    setZ(-1);
    connect(this, &ShadowItem::look_changed, this, [this] {
        follow();
        update();
    });
    follow();
}

void ShadowItem::set_color(const QColor &c) {
    if (c == style_.color)
        return;
    style_.color = c;
    Q_EMIT look_changed();
}
void ShadowItem::set_blur(qreal blur) {
    if (blur == style_.blur)
        return;
    style_.blur = blur;
    Q_EMIT look_changed();
}
void ShadowItem::set_offset(QPointF offset) {
    if (offset == style_.offset)
        return;
    style_.offset = offset;
    Q_EMIT look_changed();
}
void ShadowItem::set_spread(qreal spread) {
    if (spread == style_.spread)
        return;
    style_.spread = spread;
    Q_EMIT look_changed();
}
void ShadowItem::set_radius(qreal radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    Q_EMIT look_changed();
}

void ShadowItem::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemParentHasChanged)
        follow();
    Painted::itemChange(change, value);
}

void ShadowItem::follow() {
    QQuickItem *parent = parentItem();
    if (parent != followed_) {
        if (followed_)
            disconnect(followed_, nullptr, this, nullptr);
        followed_ = parent;
        if (parent) {
            connect(parent, &QQuickItem::widthChanged, this, &ShadowItem::follow);
            connect(parent, &QQuickItem::heightChanged, this, &ShadowItem::follow);
        }
    }
    if (!parent)
        return;
    const QMarginsF reach = paint::reach(style_);
    setPosition(QPointF(-reach.left(), -reach.top()));
    setSize(QSizeF(parent->width() + reach.left() + reach.right(),
                   parent->height() + reach.top() + reach.bottom()));
    update();
}

void ShadowItem::paint(QPainter *painter) {
    const QMarginsF reach = paint::reach(style_);
    // Each tile blurs only its own part: a dialog's shadow painted whole in every tile cost tens of ms.
    paint::shadow(*painter, boundingRect().marginsRemoved(reach), radius_, style_, painting());
}

} // namespace wemb::ui
