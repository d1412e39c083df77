#include "ui/styled_text.hpp"

#include "base/utf8.hpp"
#include "ui/paint.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCursor>
#include <QFontDatabase>
#include <QPainter>
#include <QTextLayout>

namespace wemb::ui {

namespace {
// What one item lays out at most: UTF-16 units of its text, and lines.
constexpr qsizetype kLaidOutUnits = 8192;
constexpr int kLaidOutLines = 300;
} // namespace

StyledText::StyledText(QQuickItem *parent) : Painted(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setAntialiasing(true);
    // No layout here: QML sets the text after this and lays it out as the item completes, so a layout
    // now would be of the empty text, made again at once.
}

StyledText::~StyledText() = default;

void StyledText::set_text(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    relayout();
    Q_EMIT text_changed();
}

void StyledText::set_runs(const QList<TextRun> &runs) {
    if (runs == runs_)
        return;
    runs_ = runs;
    relayout();
    Q_EMIT runs_changed();
}

void StyledText::set_marks(const QList<QPair<int, int>> &marks) {
    if (marks == marks_)
        return;
    marks_ = marks;
    relayout();
    Q_EMIT runs_changed();
}

void StyledText::set_mark_color(const QColor &c) {
    if (c == mark_color_)
        return;
    mark_color_ = c;
    relayout();
    Q_EMIT runs_changed();
}

void StyledText::set_font(const QFont &font) {
    if (font == font_)
        return;
    font_ = font;
    relayout();
    Q_EMIT font_changed();
}

void StyledText::set_color(const QColor &c) {
    if (c == color_)
        return;
    color_ = c;
    update();
    Q_EMIT style_changed();
}

void StyledText::set_link_color(const QColor &c) {
    if (c == link_color_)
        return;
    link_color_ = c;
    // Only links take this colour: a text without them lays out as it was (a row the list hands another
    // message sets its text, then the colours of that message's bubble).
    if (std::any_of(runs_.begin(), runs_.end(), [](const TextRun &run) { return !run.link.isEmpty(); }))
        relayout();
    Q_EMIT style_changed();
}

void StyledText::set_code_background(const QColor &c) {
    if (c == code_background_)
        return;
    code_background_ = c;
    if (std::any_of(runs_.begin(), runs_.end(), [](const TextRun &run) { return run.code; }))
        relayout();
    Q_EMIT style_changed();
}

void StyledText::set_spoiler_color(const QColor &c) {
    if (c == spoiler_color_)
        return;
    spoiler_color_ = c;
    update();
    Q_EMIT style_changed();
}

void StyledText::set_wrap(bool wrap) {
    if (wrap == wrap_)
        return;
    wrap_ = wrap;
    relayout();
    Q_EMIT style_changed();
}

void StyledText::set_line_spacing(qreal spacing) {
    spacing = std::isfinite(spacing) ? std::max<qreal>(spacing, 0) : 0;
    if (spacing == line_spacing_)
        return;
    line_spacing_ = spacing;
    relayout();
    Q_EMIT style_changed();
}

void StyledText::set_pictures(std::vector<TextPicture> pictures) {
    // A plan made anew hands the same pictures again: nothing to draw.
    const bool same = std::equal(pictures.begin(), pictures.end(), pictures_.begin(), pictures_.end(),
                                 [](const TextPicture &a, const TextPicture &b) {
                                     return a.offset == b.offset && a.length == b.length &&
                                            a.expect == b.expect && paint::same_pixels(a.image, b.image);
                                 });
    if (same)
        return;
    pictures_ = std::move(pictures);
    placed_ = false;
    update();
}

// Every run, spoiler line and picture asks where its offsets lie: one walk over the text answers them
// all, where each question walked it from its start.
void StyledText::index_offsets() {
    units_before_.assign(utf8_.size() + 1, -1);
    byte_of_unit_.clear();
    byte_of_unit_.reserve(utf8_.size() + 1);
    int units = 0;
    for (std::size_t at = 0; at < utf8_.size();) {
        const auto code = wemb_base::utf8::next(utf8_, at);
        units_before_[at] = units;
        byte_of_unit_.push_back(int(at));
        at += code.size;
        // The second unit of a surrogate pair lies inside its character: it counts at the character's end.
        if (code.valid && code.value > 0xFFFF) {
            byte_of_unit_.push_back(int(at));
            units += 2;
        } else {
            units += 1;
        }
    }
    units_before_.back() = units;
    byte_of_unit_.push_back(int(utf8_.size()));
}

std::optional<int> StyledText::utf16_at(int byte) const {
    if (byte < 0 || std::size_t(byte) >= units_before_.size() || units_before_[std::size_t(byte)] < 0)
        return std::nullopt;
    return units_before_[std::size_t(byte)];
}

int StyledText::byte_at(int utf16) const {
    const std::size_t unit = std::size_t(std::max(utf16, 0));
    return unit < byte_of_unit_.size() ? byte_of_unit_[unit] : int(utf8_.size());
}

int StyledText::floor_utf16(int byte) const {
    std::size_t at = std::min(std::size_t(std::max(byte, 0)), utf8_.size());
    while (units_before_[at] < 0)
        --at;
    return units_before_[at];
}

void StyledText::componentComplete() {
    Painted::componentComplete();
    relayout();
}

StyledText::Hold::~Hold() {
    if (--text_.held_ == 0 && std::exchange(text_.stale_, false))
        text_.relayout();
}

void StyledText::relayout() {
    // While QML sets the item's first properties one by one, one layout at the end serves them all.
    if (!isComponentComplete())
        return;
    if (held_ > 0) {
        stale_ = true;
        return;
    }
    ++layouts;
    // Only a bounded start of the text is laid out, ending in the cut mark: what a caller did not cut
    // never reaches the layout whole.
    qsizetype kept = text_.size();
    if (kept > kLaidOutUnits) {
        kept = kLaidOutUnits;
        if (text_[kept - 1].isHighSurrogate())
            --kept;
    }
    // A lone surrogate becomes U+FFFD in the UTF-8 form: one unit there as here.
    utf8_ = text_.left(kept).toStdString();
    index_offsets();
    // The layout breaks lines only at U+2028, a unit like the line feed it stands for.
    QString shown = text_.left(kept);
    if (kept < text_.size())
        shown += QChar(0x2026);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout_ = std::make_unique<QTextLayout>(shown, font_);
    placed_ = false;
    // The shaped glyphs stay with the layout: without them, every paint of every tile shaped its lines
    // again.
    layout_->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(wrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    // The direction the layout would find, found once: left to the layout, each place asked of a line
    // scans the text again for its first strong character, the whole of a text of emoji.
    option.setTextDirection(shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout_->setTextOption(option);

    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QList<QTextLayout::FormatRange> formats;
    QList<TextRun> styled = runs_;
    for (const auto &[start, length] : marks_) {
        TextRun mark;
        mark.start = start;
        mark.length = length;
        mark.weight = 500;
        mark.color = mark_color_;
        styled.push_back(mark);
    }
    for (const TextRun &run : styled) {
        // A run whose ends are not on character boundaries is cut to the characters wholly inside it.
        if (run.length <= 0)
            continue;
        int from = floor_utf16(run.start);
        if (byte_at(from) < run.start)
            ++from;
        const int to = floor_utf16(run.start + run.length);
        if (to <= from)
            continue;
        QTextCharFormat format;
        if (run.weight > 0)
            format.setFontWeight(std::clamp(run.weight, 100, 900));
        if (run.italic)
            format.setFontItalic(true);
        if (run.code) {
            format.setFontFamilies(mono.families());
            format.setFontFixedPitch(true);
            format.setBackground(code_background_);
        }
        if (run.strike)
            format.setFontStrikeOut(true);
        if (run.underline)
            format.setFontUnderline(true);
        if (run.spoiler)
            format.setForeground(Qt::transparent);
        else if (run.color.isValid())
            format.setForeground(run.color);
        else if (!run.link.isEmpty())
            format.setForeground(link_color_);
        formats.append(QTextLayout::FormatRange{from, to - from, format});
    }
    layout_->setFormats(formats);

    const qreal line_width = wrap_ && width() > 0 ? width() : std::numeric_limits<qreal>::max() / 4;
    qreal y = 0;
    layout_->beginLayout();
    // Lines past the bound are not made: the text after them is not shown.
    for (int lines = 0; lines < kLaidOutLines; ++lines) {
        QTextLine line = layout_->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(line_width);
        const qreal height = band_height(line.height());
        line.setPosition(QPointF(0, y + (height - line.height()) / 2));
        y += height;
    }
    layout_->endLayout();
    if (text_.isEmpty())
        y = band_height(QFontMetricsF(font_).height());
    setImplicitSize(std::ceil(layout_->maximumWidth()), std::ceil(y));
    update();
    Q_EMIT laid_out();
}

void StyledText::geometryChange(const QRectF &new_geometry, const QRectF &old_geometry) {
    Painted::geometryChange(new_geometry, old_geometry);
    if (wrap_ && new_geometry.width() != old_geometry.width())
        relayout();
}

// A line never gets less than its glyphs' own height, so a taller fallback font cannot overlap its
// neighbours.
qreal StyledText::band_height(qreal natural) const {
    return line_spacing_ > 0 ? std::max(natural, line_spacing_ * font_pixels()) : natural;
}

std::pair<qreal, qreal> StyledText::band(int index) const {
    const QTextLine line = layout_->lineAt(index);
    const qreal height = band_height(line.height());
    return {line.y() - (height - line.height()) / 2, height};
}

qreal StyledText::line_height() const {
    if (layout_ && layout_->lineCount() > 0)
        return band(0).second;
    return band_height(QFontMetricsF(font_).height());
}

qreal StyledText::font_pixels() const {
    return font_.pixelSize() > 0 ? font_.pixelSize() : QFontInfo(font_).pixelSize();
}

std::optional<QPointF> StyledText::position(int offset) const {
    auto at = utf16_at(offset);
    if (!at || !layout_)
        return std::nullopt;
    QTextLine line = layout_->lineForTextPosition(*at);
    if (!line.isValid())
        return std::nullopt;
    return QPointF(line.cursorToX(*at), band(line.lineNumber()).first);
}

std::optional<std::pair<int, int>> StyledText::range_at(QPointF point) const {
    if (!layout_)
        return std::nullopt;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        QTextLine line = layout_->lineAt(i);
        const auto [top, height] = band(i);
        if (point.y() < top || point.y() >= top + height)
            continue;
        if (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth())
            return std::nullopt;
        const int byte = byte_at(line.xToCursor(point.x(), QTextLine::CursorOnCharacter));
        for (const TextRun &run : runs_) {
            if (run.clickable() && byte >= run.start && byte < run.start + run.length)
                return std::pair{run.start, run.length};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QRectF StyledText::picture_rect(const TextPicture &picture, qreal font_size, qreal line) const {
    if (!picture.expect.empty() &&
        (picture.offset < 0 || std::size_t(picture.offset) > utf8_.size() ||
         std::string_view(utf8_).substr(std::size_t(picture.offset), std::size_t(picture.length)) !=
             picture.expect))
        return {};
    auto start = position(picture.offset);
    if (!start)
        return {};
    const qreal cap = std::min(line, 1.2 * font_size);
    qreal width = font_size;
    if (auto end = position(picture.offset + picture.length);
        end && end->y() == start->y() && end->x() > start->x())
        width = end->x() - start->x();
    const qreal side = std::min(width, cap);
    return {start->x() + (width - side) / 2, start->y() + (line - side) / 2, side, side};
}

void StyledText::paint(QPainter *painter) {
    if (!layout_)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // Hidden spoilers: a rounded block over each line's share of the run.
    for (const TextRun &run : runs_) {
        if (!run.spoiler)
            continue;
        const auto from = utf16_at(run.start);
        const auto to = utf16_at(run.start + run.length);
        if (!from || !to)
            continue;
        for (int i = 0; i < layout_->lineCount(); ++i) {
            QTextLine line = layout_->lineAt(i);
            if (!painting().isEmpty() &&
                (line.y() + line.height() < painting().top() || line.y() > painting().bottom()))
                continue;
            const int a = std::max(*from, line.textStart());
            const int b = std::min(*to, line.textStart() + line.textLength());
            if (a >= b)
                continue;
            const qreal x1 = line.cursorToX(a);
            const qreal x2 = line.cursorToX(b);
            painter->setPen(Qt::NoPen);
            painter->setBrush(spoiler_color_);
            painter->drawRoundedRect(
                QRectF(std::min(x1, x2), line.y() + 1, std::abs(x2 - x1), line.height() - 2), 3, 3);
        }
    }
    painter->setPen(color_);
    // Lines outside the tile being painted are left out, and so are pictures.
    layout_->draw(painter, QPointF(0, 0), {}, painting());
    const auto &rects = picture_rects();
    for (std::size_t i = 0; i < pictures_.size() && i < rects.size(); ++i) {
        const QRectF &rect = rects[i];
        if (rect.isEmpty() || pictures_[i].image.isNull() ||
            (!painting().isEmpty() && !painting().intersects(rect)))
            continue;
        painter->drawImage(rect, pictures_[i].image);
    }
}

const std::vector<QRectF> &StyledText::picture_rects() {
    if (placed_)
        return picture_rects_;
    ++placements;
    picture_rects_.clear();
    picture_rects_.reserve(pictures_.size());
    const qreal font_size = font_pixels();
    const qreal line = line_height();
    for (const TextPicture &picture : pictures_)
        picture_rects_.push_back(picture_rect(picture, font_size, line));
    placed_ = true;
    return picture_rects_;
}

void StyledText::mousePressEvent(QMouseEvent *event) {
    pressed_ = range_at(event->position());
    if (pressed_)
        event->accept();
    else
        event->ignore();
}

void StyledText::mouseReleaseEvent(QMouseEvent *event) {
    auto pressed = std::exchange(pressed_, std::nullopt);
    if (pressed && range_at(event->position()) == pressed)
        Q_EMIT activated(pressed->first, pressed->second);
}

void StyledText::hoverMoveEvent(QHoverEvent *event) {
    if (range_at(event->position()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

} // namespace wemb::ui
