#include "ui/line_text.hpp"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/emoji.hpp"
#include "ui/looks.hpp"
#include "ui/paint.hpp"
#include "ui/theme.hpp"

namespace wemb::ui {

namespace {

constexpr QChar kEllipsis(0x2026);

bool breaks_line(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

LineText::LineText(QQuickItem *parent) : Painted(parent) {
    setAntialiasing(true);
    // Glyphs that overhang their advance are drawn whole, as Qt's own text items draw them.
    set_text_placement(2);
    // A new scale or text size changes the role's font.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        if (isComponentComplete() && role_font() != font_)
            relayout();
    });
}

LineText::~LineText() = default;

void LineText::set_text(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    relayout();
    Q_EMIT text_changed();
}

void LineText::set_role(int role) {
    if (role == role_)
        return;
    role_ = role;
    relayout();
    Q_EMIT role_changed();
}

QFont LineText::role_font() const {
    const TextLook look = text_look(role_);
    // Rounded as the theme rounds a role's size for the texts given its whole font.
    const int pixels = int(std::lround(Theme::instance().rem(look.rem)));
    if (emoji_)
        return Theme::instance().font(pixels, look.weight);
    // A Label's font: the family alone, the system's fallback behind it.
    QFont font;
    font.setFamily(Theme::instance().font_family());
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(QFont::Weight(std::clamp(look.weight, 100, 900)));
    return font;
}

void LineText::set_color(const QColor &color) {
    if (color == color_)
        return;
    color_ = color;
    update();
    Q_EMIT color_changed();
}

void LineText::set_emoji(bool emoji) {
    if (emoji == emoji_)
        return;
    emoji_ = emoji;
    relayout();
    Q_EMIT emoji_changed();
}

void LineText::set_left_aligned(bool left) {
    if (left == left_aligned_)
        return;
    left_aligned_ = left;
    update();
    Q_EMIT left_aligned_changed();
}

void LineText::componentComplete() {
    Painted::componentComplete();
    relayout();
}

LineText::Line LineText::lay_out(const QString &text) const {
    ++layouts;
    Line out;
    out.layout = std::make_unique<QTextLayout>(text, font_);
    out.layout->setCacheEnabled(true);
    const QTextLine line = paint::one_line(*out.layout);
    if (line.isValid())
        out.width = line.naturalTextWidth();
    out.kept = text.size();
    return out;
}

void LineText::relayout() {
    // QML sets the first properties one by one: the line is shaped once, as the item completes.
    if (!isComponentComplete())
        return;
    font_ = role_font();
    // The line ends at the first line break; what follows it shows as the ellipsis.
    qsizetype end = 0;
    while (end < text_.size() && !breaks_line(text_[end]))
        ++end;
    const QString first = text_.left(end);
    pictures_.clear();
    swapped_ = first;
    if (emoji_) {
        const std::string utf8 = first.toStdString();
        if (auto swapped = emoji::swap(utf8)) {
            swapped_ = QString::fromStdString(swapped->text);
            const auto placeholder = qsizetype(
                QString::fromUtf8(emoji::kPlaceholder.data(), qsizetype(emoji::kPlaceholder.size())).size());
            for (auto &[offset, image] : swapped->pictures) {
                const auto from = int(QString::fromUtf8(swapped->text.data(), qsizetype(offset)).size());
                pictures_.push_back({from, from + int(placeholder), std::move(image)});
            }
        }
    }
    // The laid-out line keeps the placeholders and ends in the ellipsis when a break cut it short.
    right_to_left_ = swapped_.isRightToLeft();
    has_right_to_left_ = false;
    for (qsizetype i = 0; i < swapped_.size() && !has_right_to_left_; ++i) {
        char32_t c = swapped_[i].unicode();
        if (swapped_[i].isHighSurrogate() && i + 1 < swapped_.size() && swapped_[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(swapped_[i], swapped_[i + 1]);
            ++i;
        }
        const auto d = QChar::direction(c);
        has_right_to_left_ = d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE ||
                             d == QChar::DirRLO || d == QChar::DirRLI;
    }
    whole_ = lay_out(end < text_.size() ? swapped_ + kEllipsis : swapped_);
    whole_.kept = swapped_.size();
    cut_ = Line{};
    cut_for_ = -1;
    const qreal height =
        whole_.layout->lineCount() > 0 ? whole_.layout->lineAt(0).height() : QFontMetricsF(font_).height();
    setImplicitSize(std::ceil(whole_.width), std::ceil(height));
    if (cut_needed())
        polish();
    update();
}

qsizetype LineText::fitting(qreal room) const {
    const QString ellipsis(kEllipsis);
    const QFontMetricsF metrics(font_);
    if (has_right_to_left_) {
        // Where the directions mix, the metrics' own cut, which measures the characters in their order.
        const QString cut = metrics.elidedText(swapped_, Qt::ElideRight, room);
        if (cut != swapped_ && cut.endsWith(kEllipsis))
            return cut.size() - 1;
    }
    // Left to right, a start's width is where the shaped line puts its end: the longest start that leaves
    // room for the ellipsis, ending on a character's edge. No second shaping of the whole text.
    const QTextLine line = whole_.layout->lineAt(0);
    const qreal left = room - metrics.horizontalAdvance(ellipsis);
    qsizetype low = 0, high = swapped_.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (line.cursorToX(int(mid)) <= left)
            low = mid;
        else
            high = mid - 1;
    }
    while (low > 0 && !whole_.layout->isValidCursorPosition(int(low)))
        --low;
    return low;
}

bool LineText::cut_needed() const {
    return width() > 0 && whole_.layout && whole_.width > width();
}

const LineText::Line &LineText::line() const {
    if (!cut_needed())
        return whole_;
    if (cut_for_ != width()) {
        const qsizetype kept = fitting(width());
        cut_ = lay_out(swapped_.left(kept) + kEllipsis);
        cut_.kept = kept;
        cut_for_ = width();
    }
    return cut_;
}

QString LineText::shown() const {
    const Line &shown = line();
    return shown.layout ? shown.layout->text() : QString();
}

std::size_t LineText::pictures_shown() const {
    const qsizetype kept = line().kept;
    return std::size_t(
        std::count_if(pictures_.begin(), pictures_.end(), [&](const Picture &p) { return p.to <= kept; }));
}

void LineText::geometryChange(const QRectF &new_geometry, const QRectF &old_geometry) {
    Painted::geometryChange(new_geometry, old_geometry);
    if (new_geometry.size() == old_geometry.size())
        return;
    if (new_geometry.width() != old_geometry.width() && (cut_needed() || cut_for_ >= 0))
        polish();
    update();
}

void LineText::updatePolish() {
    // The cut for the width the bindings settled on, made before the frame paints it.
    line();
    update();
}

void LineText::paint(QPainter *painter) {
    const Line &shown = line();
    if (!shown.layout || shown.layout->lineCount() == 0)
        return;
    const QTextLine row = shown.layout->lineAt(0);
    // A right-to-left line starts at the right, where the text items put it.
    const qreal x = right_to_left_ && !left_aligned_ && width() > 0 ? width() - row.horizontalAdvance() : 0;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(color_);
    shown.layout->draw(painter, QPointF(x, 0), {}, painting());
    if (pictures_.empty())
        return;
    // Each picture over its placeholder, as the styled text places them: a square of the font's size at
    // most, centred in the placeholder and the line.
    const qreal pixels = font_.pixelSize() > 0 ? font_.pixelSize() : QFontInfo(font_).pixelSize();
    const qreal height = row.height();
    const qreal cap = std::min(height, 1.2 * pixels);
    for (const Picture &picture : pictures_) {
        if (picture.to > shown.kept || picture.image.isNull())
            continue;
        const qreal a = row.cursorToX(picture.from), b = row.cursorToX(picture.to);
        const qreal wide = b != a ? std::abs(b - a) : pixels;
        const qreal side = std::min(wide, cap);
        painter->drawImage(
            QRectF(x + std::min(a, b) + (wide - side) / 2, row.y() + (height - side) / 2, side, side),
            picture.image);
    }
}

} // namespace wemb::ui
