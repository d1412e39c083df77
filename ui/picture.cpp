#include "ui/picture.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include "ui-tools/picture_decode.hpp"
#include "ui/assets.hpp"

namespace wemb::ui {

// A parsed vector picture; pictures of several windows may draw it at once from their render threads.
// What it was drawn as is kept by size, fit and tint, so that the items showing one icon at one size
// share one drawing.
class SharedSvg {
public:
    explicit SharedSvg(const QByteArray &bytes) : renderer(bytes) {}

    bool valid() const { return renderer.isValid(); }

    QImage drawn(QSize pixels, PictureItem::Fill fill, const QColor &tint) const {
        const QRgb colour = tint.isValid() ? tint.rgba() : 0;
        const std::lock_guard lock(drawing);
        for (const auto &d : kept)
            if (d.pixels == pixels && d.fill == fill && d.tinted == tint.isValid() && d.tint == colour)
                return d.image;
        QImage out = draw(pixels, fill);
        if (tint.isValid())
            out = paint::tinted(out, tint);
        // A large drawing (a picture animated through its sizes) is not worth its memory.
        if (pixels.width() > kKeptSide || pixels.height() > kKeptSide)
            return out;
        if (kept.size() == kKept)
            kept.erase(kept.begin());
        kept.push_back({pixels, fill, tint.isValid(), colour, out});
        return out;
    }

private:
    struct Drawn {
        QSize pixels;
        PictureItem::Fill fill;
        bool tinted;
        QRgb tint;
        QImage image;
    };
    // A few sizes and colours per picture: its places in the views, hovered or pressed.
    static constexpr std::size_t kKept = 8;
    static constexpr int kKeptSide = 256;

    // Vector pictures are drawn at the size they are shown, never scaled as pixels.
    QImage draw(QSize pixels, PictureItem::Fill fill) const {
        QSizeF natural = renderer.defaultSize();
        if (natural.isEmpty())
            natural = pixels;
        const QSizeF size =
            natural.scaled(QSizeF(pixels), fill == PictureItem::Fill::Cover ? Qt::KeepAspectRatioByExpanding
                                           : fill == PictureItem::Fill::Contain ? Qt::KeepAspectRatio
                                                                                : Qt::IgnoreAspectRatio);
        QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF((pixels.width() - size.width()) / 2, (pixels.height() - size.height()) / 2,
                                   size.width(), size.height()));
        return out;
    }

    mutable std::mutex drawing;
    mutable QSvgRenderer renderer;
    mutable std::vector<Drawn> kept;
};

namespace {

std::atomic<std::size_t> parses{0};

std::shared_ptr<const SharedSvg> parsed(const QByteArray &bytes) {
    parses.fetch_add(1, std::memory_order_relaxed);
    auto svg = std::make_shared<const SharedSvg>(bytes);
    return svg->valid() ? svg : nullptr;
}

// The assets are fixed for the process, so a parsed asset is kept for it; the image provider may ask
// from a loader thread.
std::shared_ptr<const SharedSvg> asset_svg(const QString &path) {
    static std::mutex mutex;
    static auto *kept = new QHash<QString, std::shared_ptr<const SharedSvg>>;
    const std::lock_guard lock(mutex);
    if (auto found = kept->constFind(path); found != kept->cend())
        return *found;
    auto asset = assets::load(path);
    if (!asset)
        return nullptr;
    auto svg = parsed(*asset);
    if (svg)
        kept->insert(path, svg);
    return svg;
}

} // namespace

QImage asset_drawing(const QString &path, QSize pixels, PictureItem::Fill fill, const QColor &tint) {
    if (pixels.isEmpty())
        return {};
    const auto svg = asset_svg(path);
    return svg ? svg->drawn(pixels, fill, tint) : QImage();
}

std::size_t vector_parses() {
    return parses.load(std::memory_order_relaxed);
}

PictureItem::PictureItem(QQuickItem *parent) : Painted(parent) {
    setAntialiasing(true);
}

PictureItem::~PictureItem() = default;

void PictureItem::set_image(const QImage &image) {
    // A plan made anew hands the same picture again: nothing to draw.
    if (paint::same_pixels(image, image_))
        return;
    image_ = image;
    update();
    Q_EMIT image_changed();
}

void PictureItem::set_source(const QUrl &source) {
    if (source == source_)
        return;
    source_ = source;
    load();
    update();
    Q_EMIT source_changed();
    Q_EMIT image_changed();
}

void PictureItem::load() {
    loaded_ = QImage();
    svg_.reset();
    if (source_.isEmpty())
        return;
    const bool vector = source_.path().endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    QByteArray bytes;
    if (source_.isRelative() && source_.scheme().isEmpty()) {
        if (vector) {
            svg_ = asset_svg(source_.path());
            return;
        }
        auto asset = assets::load(source_.path());
        if (!asset)
            return;
        bytes = *asset;
    } else {
        const QString path = source_.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + source_.path()
                                                                      : source_.toLocalFile();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        bytes = file.readAll();
    }
    if (vector) {
        svg_ = parsed(bytes);
        return;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    pictures::choose_decoder(reader, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    loaded_ = reader.read();
}

void PictureItem::set_fill(Fill fill) {
    if (fill == fill_)
        return;
    fill_ = fill;
    update();
    Q_EMIT look_changed();
}

void PictureItem::set_radius(qreal radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    update();
    Q_EMIT look_changed();
}

void PictureItem::set_circle(bool circle) {
    if (circle == circle_)
        return;
    circle_ = circle;
    update();
    Q_EMIT look_changed();
}

void PictureItem::set_tint(const QColor &tint) {
    if (tint == tint_)
        return;
    tint_ = tint;
    update();
    Q_EMIT look_changed();
}

void PictureItem::set_shadow_color(const QColor &c) {
    if (c == shadow_.color)
        return;
    shadow_.color = c;
    update();
    Q_EMIT look_changed();
}

void PictureItem::set_shadow_blur(qreal blur) {
    if (blur == shadow_.blur)
        return;
    shadow_.blur = blur;
    update();
    Q_EMIT look_changed();
}

void PictureItem::set_shadow_offset(QPointF offset) {
    if (offset == shadow_.offset)
        return;
    shadow_.offset = offset;
    update();
    Q_EMIT look_changed();
}

bool PictureItem::ready() const {
    return !image_.isNull() || !loaded_.isNull() || svg_ != nullptr;
}

QRectF PictureItem::box() const {
    return boundingRect().marginsRemoved(paint::reach(shadow_));
}

QImage PictureItem::frame(QSize pixels) const {
    if (pixels.isEmpty())
        return {};
    if (svg_)
        return svg_->drawn(pixels, fill_, tint_);
    QImage out = fit(image_.isNull() ? loaded_ : image_, pixels, fill_);
    if (out.isNull())
        return {};
    if (tint_.isValid())
        out = paint::tinted(out, tint_);
    return out;
}

PictureItem::Fitting PictureItem::fitting(QSize source, QSize pixels, Fill fill) {
    QRect part(QPoint(0, 0), source);
    QSize to = pixels;
    if (fill == Fill::Cover) {
        // The middle of the picture with the box's proportions, scaled to the box.
        const QSizeF crop = QSizeF(pixels).scaled(QSizeF(source), Qt::KeepAspectRatio);
        part =
            QRect(int((source.width() - crop.width()) / 2), int((source.height() - crop.height()) / 2),
                  std::max(1, int(std::lround(crop.width()))), std::max(1, int(std::lround(crop.height()))));
    } else if (fill == Fill::Contain) {
        to = source.scaled(pixels, Qt::KeepAspectRatio);
    }
    return {part, to};
}

QImage PictureItem::fitted(const QImage &source, QSize pixels, Fill fill) {
    if (source.isNull() || pixels.isEmpty())
        return {};
    const auto [part, to] = fitting(source.size(), pixels, fill);
    if (part == source.rect())
        return to == source.size() ? source
                                   : source.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The part as a picture over the source's own rows; a format of less than a byte a pixel is cut out.
    const QImage middle =
        source.depth() % 8 == 0 && source.colorCount() == 0
            ? QImage(source.constScanLine(part.y()) + qsizetype(part.x()) * (source.depth() / 8),
                     part.width(), part.height(), source.bytesPerLine(), source.format())
            : source.copy(part);
    // The picture over the source's rows is only valid while the source is: a copy when nothing scales.
    return to == part.size() ? middle.copy()
                             : middle.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage PictureItem::fit(const QImage &source, QSize pixels, Fill fill) {
    QImage out = fitted(source, pixels, fill);
    // In place where the scaled picture is only this one's.
    out.convertTo(QImage::Format_ARGB32_Premultiplied);
    return out;
}

QRectF PictureItem::placed(const QRectF &area, QSize content, qreal scale, Fill fill) {
    if (content.isEmpty() || fill != Fill::Contain)
        return area;
    const QSizeF shown = QSizeF(content) / scale;
    return {area.x() + (area.width() - shown.width()) / 2, area.y() + (area.height() - shown.height()) / 2,
            shown.width(), shown.height()};
}

void PictureItem::paint(QPainter *painter) {
    const QRectF area = box();
    if (area.isEmpty())
        return;
    const qreal scale = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage content =
        frame(QSize(int(std::lround(area.width() * scale)), int(std::lround(area.height() * scale))));
    const QRectF target = svg_ ? area : placed(area, content.size(), scale, fill_);
    const qreal r = circle_ ? std::min(target.width(), target.height()) / 2 : radius_;
    paint::shadow(*painter, target, r, shadow_);
    paint::rounded(*painter, target, r, content);
}

} // namespace wemb::ui
