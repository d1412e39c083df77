#include "ui/tabular.hpp"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

#include "ui/paint.hpp"

namespace wemb::ui {

namespace {

// What a text item would make of one character alone: its width and its line's height and baseline.
struct Glyph {
    qreal width = 0;
    qreal height = 0;
    qreal ascent = 0;
};

Glyph measure(const QString &character, const QFont &font) {
    QTextLayout layout(character, font);
    const QTextLine line = paint::one_line(layout);
    if (!line.isValid())
        return {};
    return {line.naturalTextWidth(), line.height(), line.ascent()};
}

// Fonts and characters repeat across every clock of a list: each is measured once. Items live on the
// UI thread alone.
struct FontCache {
    qreal cell = 0;
    QHash<QString, Glyph> glyphs;
};

FontCache &cache_of(const QFont &font) {
    static QHash<QString, FontCache> fonts;
    const QString key = font.key();
    auto found = fonts.find(key);
    if (found != fonts.end())
        return *found;
    FontCache made;
    const QFontMetricsF metrics(font);
    for (char c = '0'; c <= '9'; ++c)
        made.cell = std::max(made.cell, metrics.horizontalAdvance(QLatin1Char(c)));
    return *fonts.insert(key, made);
}

bool is_digit(const QString &c) {
    return c.size() == 1 && c[0] >= u'0' && c[0] <= u'9';
}

} // namespace

TabularText::TabularText(QQuickItem *parent) : Painted(parent) {
    // A glyph may reach past its advance.
    set_text_placement(2);
}

void TabularText::set_text(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    relayout();
    Q_EMIT text_changed();
}

void TabularText::set_font(const QFont &font) {
    if (font == font_)
        return;
    font_ = font;
    relayout();
    Q_EMIT font_changed();
}

void TabularText::set_color(const QColor &color) {
    if (color == color_)
        return;
    color_ = color;
    update();
    Q_EMIT color_changed();
}

void TabularText::componentComplete() {
    Painted::componentComplete();
    relayout();
}

void TabularText::relayout() {
    if (!isComponentComplete())
        return;
    pieces_.clear();
    FontCache &fonts = cache_of(font_);
    cell_ = fonts.cell;
    qreal x = 0, height = 0;
    baseline_ = 0;
    for (qsizetype i = 0; i < text_.size();) {
        const qsizetype n = text_[i].isHighSurrogate() && i + 1 < text_.size() ? 2 : 1;
        const QString piece = text_.mid(i, n);
        i += n;
        auto found = fonts.glyphs.find(piece);
        if (found == fonts.glyphs.end())
            found = fonts.glyphs.insert(piece, measure(piece, font_));
        const Glyph glyph = *found;
        // A digit sits in the middle of its cell, as a centred text of the cell's width would.
        const qreal width = is_digit(piece) ? cell_ : glyph.width;
        pieces_.push_back({piece, x + (width - glyph.width) / 2});
        x += width;
        height = std::max(height, glyph.height);
        baseline_ = std::max(baseline_, glyph.ascent);
    }
    setImplicitSize(x, height);
    update();
}

void TabularText::paint(QPainter *painter) {
    painter->setFont(font_);
    painter->setPen(color_);
    for (const Piece &piece : pieces_)
        painter->drawText(QPointF(piece.x, baseline_), piece.text);
}

} // namespace wemb::ui
