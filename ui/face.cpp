#include "ui/face.hpp"

#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/paint.hpp"
#include "ui/picture.hpp"
#include "ui/theme.hpp"

namespace wemb::ui {

namespace {

// The initials' line as a text item lays it out: its width and height in whole pixels and its baseline.
struct Line {
    qreal width = 0;
    qreal height = 0;
    // Placed from the line's top left, so that painting them shapes nothing again.
    QList<QGlyphRun> glyphs;
};

// Fonts and initials repeat across every face of a list: each line is laid out once. Faces live on the
// UI thread alone.
Line line_of(const QString &text, const QFont &font) {
    static QHash<QString, Line> kept;
    const QString key = font.key() + QLatin1Char('\n') + text;
    if (auto found = kept.constFind(key); found != kept.cend())
        return *found;
    QTextLayout layout(text, font);
    const QTextLine line = paint::one_line(layout);
    Line out;
    if (line.isValid())
        out = {std::ceil(line.naturalTextWidth()), std::ceil(line.height()), layout.glyphRuns()};
    if (kept.size() > 4096)
        kept.clear();
    kept.insert(key, out);
    return out;
}

// Where an item of `length` centred in `within` starts, as anchors.centerIn places it: an item of an odd
// whole length moves half a pixel so that it lands on whole pixels.
qreal centred(qreal within, qreal length) {
    const int whole = int(length);
    const qreal half = whole % 2 != 0 ? (length + 1) / 2 : length / 2;
    return within / 2 - half;
}

// A shape drawn once per key into a picture of `pixels` at `scale` and kept; the kept ones start afresh
// past `bound` (an animated radius makes one a frame).
const QImage &kept_shape(QHash<QString, QImage> &kept, const QString &key, QSize pixels, qreal scale,
                         const std::function<void(QPainter &)> &draw, qsizetype bound = 64) {
    auto found = kept.constFind(key);
    if (found == kept.cend()) {
        QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(scale);
        out.fill(Qt::transparent);
        {
            QPainter p(&out);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            draw(p);
        }
        if (kept.size() >= bound)
            kept.clear();
        found = kept.insert(key, out);
    }
    return *found;
}

// The online mark, a ring of `ring` around a disc of `dot` as a ringed rectangle item draws it: its
// border lies inside it. Drawn once per size and colours for the process.
void paint_dot(QPainter &painter, const QRectF &at, const QColor &dot, const QColor &ring) {
    constexpr qreal kRing = 2;
    static QHash<QString, QImage> kept;
    const qreal scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::lround(at.width() * scale)), int(std::lround(at.height() * scale)));
    if (pixels.isEmpty())
        return;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(dot.rgba())
                            .arg(ring.rgba())
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(scale);
    const QRectF box(QPointF(0, 0), at.size());
    painter.drawImage(at.topLeft(), kept_shape(kept, key, pixels, scale, [&](QPainter &p) {
                          p.setBrush(ring);
                          p.drawEllipse(box);
                          p.setBrush(dot);
                          p.drawEllipse(box.adjusted(kRing, kRing, -kRing, -kRing));
                      }));
}

QColor faded(QColor c, float opacity) {
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}

// The tile's rounded shape in its colour, in device pixels: a list shows a few colours at one size.
const QImage &backdrop(QSize pixels, qreal scale, qreal radius, const QColor &colour) {
    static QHash<QString, QImage> kept;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(colour.rgba())
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(radius)
                            .arg(scale);
    return kept_shape(kept, key, pixels, scale, [&](QPainter &p) {
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels) / scale), radius, radius);
    });
}

} // namespace

FaceTile::FaceTile(QQuickItem *parent) : Painted(parent) {
    setAntialiasing(true);
    setImplicitSize(size_, size_);
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        restyle();
        measure();
    });
}

void FaceTile::componentComplete() {
    Painted::componentComplete();
    restyle();
    measure();
}

void FaceTile::restyle() {
    Theme &theme = Theme::instance();
    if (!theme.installed())
        return;
    const auto &palette = theme.colors()->value();
    const QColor colour = theme.personAt(person_);
    const QColor dot = palette.success;
    const QColor ring = palette.surface;
    // The initials' size follows the tile's, cut to whole pixels as a font's pixel size is.
    QFont font(QString::fromLatin1(theme::kFamily));
    font.setWeight(QFont::Medium);
    font.setPixelSize(std::max(1, int(theme.rem(0.025 * size_))));
    const bool changed = colour != person_color_ || font != font_;
    person_color_ = colour;
    dot_ = dot;
    ring_ = ring;
    font_ = font;
    update();
    if (changed)
        Q_EMIT look_changed();
}

void FaceTile::measure() {
    if (!isComponentComplete())
        return;
    const Line line = initials_.isEmpty() ? Line{} : line_of(initials_, font_);
    text_width_ = line.width;
    text_height_ = line.height;
    glyphs_ = line.glyphs;
    update();
}

void FaceTile::set_name(const QString &name) {
    if (name == name_)
        return;
    name_ = name;
    initials_ = ui::initials(name);
    measure();
    Q_EMIT name_changed();
}

void FaceTile::set_person_index(int index) {
    if (index == person_)
        return;
    person_ = index;
    if (isComponentComplete())
        restyle();
    else
        Q_EMIT look_changed();
}

void FaceTile::set_size(qreal size) {
    if (size == size_)
        return;
    size_ = size;
    setImplicitSize(size, size);
    if (isComponentComplete()) {
        restyle();
        measure();
    }
    Q_EMIT size_changed();
    Q_EMIT radius_changed();
}

QVariant FaceTile::picture() const {
    return pictured_ ? QVariant(picture_) : QVariant();
}

void FaceTile::set_picture(const QVariant &picture) {
    QImage image = picture.canConvert<QImage>() ? picture.value<QImage>() : QImage();
    const bool pictured = picture.isValid() && !picture.isNull() && picture.canConvert<QImage>();
    // A plan made anew hands the same picture again: nothing to draw.
    if (pictured == pictured_ && paint::same_pixels(image, picture_))
        return;
    picture_ = std::move(image);
    pictured_ = pictured;
    update();
    Q_EMIT picture_changed();
}

void FaceTile::set_radius(qreal radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    update();
    Q_EMIT radius_changed();
}

void FaceTile::set_online(bool online) {
    if (online == online_)
        return;
    online_ = online;
    update();
    Q_EMIT online_changed();
}

void FaceTile::paint(QPainter *painter) {
    const qreal w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    const qreal scale = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize pixels(int(std::lround(w * scale)), int(std::lround(h * scale)));
    if (picture_.isNull()) {
        painter->drawImage(QPointF(0, 0), initials_tile(pixels, scale));
    } else {
        // The picture covers the initials; its edge smooths over their colour as before.
        const qreal r = std::min({radius(), w / 2, h / 2});
        painter->drawImage(QPointF(0, 0), backdrop(pixels, scale, r, faded(person_color_, 0.2F)));
        paint::rounded(*painter, QRectF(0, 0, w, h), radius(),
                       PictureItem::fit(picture_, pixels, PictureItem::Fill::Cover));
    }
    if (online_) {
        constexpr qreal kDot = 12;
        paint_dot(*painter, QRectF(w - kDot, h - kDot, kDot, kDot), dot_, ring_);
    }
}

QImage FaceTile::initials_tile(QSize pixels, qreal scale) const {
    // Drawn once per look for the process: a list's faces repeat a few colours, sizes and letters, and
    // a rounded shape and a shaped text cost far more than a copy.
    static QHash<QString, QImage> kept;
    const qreal r = std::min({radius(), width() / 2, height() / 2});
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                            .arg(initials_)
                            .arg(person_color_.rgba())
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(r)
                            .arg(scale)
                            .arg(font_.key());
    const qreal w = pixels.width() / scale, h = pixels.height() / scale;
    return kept_shape(
        kept, key, pixels, scale,
        [&](QPainter &p) {
            p.drawImage(QPointF(0, 0), backdrop(pixels, scale, r, faded(person_color_, 0.2F)));
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(person_color_);
            const QPointF at(centred(w, text_width_), centred(h, text_height_));
            for (const QGlyphRun &run : glyphs_)
                p.drawGlyphRun(at, run);
        },
        512);
}

AvatarTile::AvatarTile(QQuickItem *parent) : FaceTile(parent) {}

GroupFaceTile::GroupFaceTile(QQuickItem *parent) : FaceTile(parent) {
    set_radius(12);
}

OnlineMark::OnlineMark(QQuickItem *parent) : Painted(parent) {
    setAntialiasing(true);
    setImplicitSize(size_, size_);
    restyle();
    connect(&Theme::instance(), &Theme::changed, this, &OnlineMark::restyle);
}

void OnlineMark::restyle() {
    if (!Theme::instance().installed())
        return;
    const auto &palette = Theme::instance().colors()->value();
    dot_ = palette.success;
    ring_ = palette.surface;
    update();
}

void OnlineMark::set_size(qreal size) {
    if (size == size_)
        return;
    size_ = size;
    setImplicitSize(size, size);
    Q_EMIT size_changed();
}

void OnlineMark::paint(QPainter *painter) {
    paint_dot(*painter, QRectF(0, 0, width(), height()), dot_, ring_);
}

} // namespace wemb::ui
