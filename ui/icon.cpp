#include "ui/icon.hpp"

#include <QUrl>

#include "ui/theme.hpp"

namespace wemb::ui {

IconItem::IconItem(QQuickItem *parent) : PictureItem(parent) {
    set_fill(Fill::Contain);
    setImplicitSize(size_, size_);
    follow_theme();
    connect(&Theme::instance(), &Theme::changed, this, &IconItem::follow_theme);
}

void IconItem::follow_theme() {
    if (coloured_ || !Theme::instance().installed())
        return;
    const QColor text = Theme::instance().colors()->value().text;
    if (text == tint())
        return;
    set_tint(text);
    Q_EMIT color_changed();
}

void IconItem::set_name(const QString &name) {
    if (name == name_)
        return;
    name_ = name;
    set_source(name.isEmpty() ? QUrl() : QUrl(QStringLiteral("icons/") + name + QStringLiteral(".svg")));
    Q_EMIT name_changed();
}

void IconItem::set_size(qreal size) {
    if (size == size_)
        return;
    size_ = size;
    setImplicitSize(size, size);
    Q_EMIT size_changed();
}

void IconItem::set_color(const QColor &color) {
    coloured_ = true;
    if (color == tint())
        return;
    set_tint(color);
    Q_EMIT color_changed();
}

} // namespace wemb::ui
