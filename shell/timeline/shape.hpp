// A filled rounded box whose four corners each have their own radius (a bubble's run corners).
#pragma once

#include <QColor>
#include <QtQml/qqmlregistration.h>

#include "ui/painted.hpp"

namespace wemb::shell::timeline {

class CornerBox : public ui::Painted {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY look_changed)
    Q_PROPERTY(qreal topLeft MEMBER top_left_ NOTIFY look_changed)
    Q_PROPERTY(qreal topRight MEMBER top_right_ NOTIFY look_changed)
    Q_PROPERTY(qreal bottomLeft MEMBER bottom_left_ NOTIFY look_changed)
    Q_PROPERTY(qreal bottomRight MEMBER bottom_right_ NOTIFY look_changed)

public:
    explicit CornerBox(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void look_changed();

private:
    QColor color_{Qt::transparent};
    qreal top_left_ = 0, top_right_ = 0, bottom_left_ = 0, bottom_right_ = 0;
};

} // namespace wemb::shell::timeline
