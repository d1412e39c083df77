// Where popovers and context menus open: beside their anchor or at the pointer, always inside the window.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace wemb::ui {

namespace placement {

enum class Side { Below, Above, Right, Left };

// The top-left corner of a popover of `size` on `side` of `anchor` (`gap` away), on the opposite side
// when only that one fits, and slid along the other axis to stay `margin` inside `bounds`.
QPointF popover(QRectF anchor, QSizeF size, QSizeF bounds, Side side, qreal gap = 6, qreal margin = 8);
// The top-left corner of a menu opened at `at`: right of and below the pointer, flipped to the left or
// upwards where it would leave `bounds`, and kept `margin` inside them.
QPointF menu(QPointF at, QSizeF size, QSizeF bounds, qreal margin = 8);

} // namespace placement

class Placement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Side { Below = int(placement::Side::Below), Above, Right, Left };
    Q_ENUM(Side)

    using QObject::QObject;
    Q_INVOKABLE QPointF popover(QRectF anchor, QSizeF size, QSizeF bounds, int side) const {
        return placement::popover(anchor, size, bounds, placement::Side(side));
    }
    Q_INVOKABLE QPointF menu(QPointF at, QSizeF size, QSizeF bounds) const {
        return placement::menu(at, size, bounds);
    }
};

} // namespace wemb::ui
