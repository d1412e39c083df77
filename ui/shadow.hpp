// A shadow under its parent item, as CSS's box-shadow draws it: put it in a card with `z: -1`. It
// reaches past its parent by the blur and the offset, so it sizes itself.
#pragma once

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "ui/paint.hpp"
#include "ui/painted.hpp"

namespace wemb::ui {

class ShadowItem : public Painted {
    Q_OBJECT
    QML_NAMED_ELEMENT(Shadow)
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY look_changed)
    Q_PROPERTY(qreal blur READ blur WRITE set_blur NOTIFY look_changed)
    Q_PROPERTY(QPointF offset READ offset WRITE set_offset NOTIFY look_changed)
    Q_PROPERTY(qreal spread READ spread WRITE set_spread NOTIFY look_changed)
    Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY look_changed)

public:
    explicit ShadowItem(QQuickItem *parent = nullptr);

    QColor color() const { return style_.color; }
    void set_color(const QColor &c);
    qreal blur() const { return style_.blur; }
    void set_blur(qreal blur);
    QPointF offset() const { return style_.offset; }
    void set_offset(QPointF offset);
    qreal spread() const { return style_.spread; }
    void set_spread(qreal spread);
    qreal radius() const { return radius_; }
    void set_radius(qreal radius);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void look_changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void follow();

    paint::ShadowStyle style_;
    qreal radius_ = 0;
    QPointer<QQuickItem> followed_;
};

} // namespace wemb::ui
