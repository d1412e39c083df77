// An icon of the kit's assets ("icons/" + name + ".svg") drawn in one colour: a picture item with the
// icon's few properties, made from C++ where a list row makes one or two of them.
#pragma once

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/picture.hpp"

namespace wemb::ui {

class IconItem : public PictureItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(Icon)
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    Q_PROPERTY(qreal size READ size WRITE set_size NOTIFY size_changed)
    // The theme's text colour until one is given.
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY color_changed)

public:
    explicit IconItem(QQuickItem *parent = nullptr);

    QString name() const { return name_; }
    void set_name(const QString &name);
    qreal size() const { return size_; }
    void set_size(qreal size);
    QColor color() const { return tint(); }
    void set_color(const QColor &color);

Q_SIGNALS:
    void name_changed();
    void size_changed();
    void color_changed();

private:
    void follow_theme();

    QString name_;
    qreal size_ = 16;
    bool coloured_ = false;
};

} // namespace wemb::ui
