// A text whose digits keep one width (counters, clocks, sizes): each digit is centred in a cell as wide
// as the widest digit of the font, the other characters keep their own advance. One painted item; the
// timeline shows one in every bubble.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "ui/painted.hpp"

namespace wemb::ui {

class TabularText : public Painted {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE set_text NOTIFY text_changed)
    Q_PROPERTY(QFont font READ font WRITE set_font NOTIFY font_changed)
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY color_changed)
    Q_PROPERTY(qreal cell READ cell NOTIFY font_changed)

public:
    explicit TabularText(QQuickItem *parent = nullptr);

    QString text() const { return text_; }
    void set_text(const QString &text);
    QFont font() const { return font_; }
    void set_font(const QFont &font);
    QColor color() const { return color_; }
    void set_color(const QColor &color);
    // The width of one digit's cell.
    qreal cell() const { return cell_; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void text_changed();
    void font_changed();
    void color_changed();

protected:
    void componentComplete() override;

private:
    void relayout();

    // One character and where its glyph starts.
    struct Piece {
        QString text;
        qreal x = 0;
    };

    QString text_;
    QFont font_;
    QColor color_{Qt::black};
    qreal cell_ = 0;
    qreal baseline_ = 0;
    std::vector<Piece> pieces_;
};

} // namespace wemb::ui
