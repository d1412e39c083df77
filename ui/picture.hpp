// The picture item: a decoded picture (from C++) or a raster or SVG file, fitted to cover or be
// contained in the item, with rounded corners or as a circle, tinted, and with a shadow, all painted in
// C++. With a shadow the item keeps room for it around the picture.
#pragma once

#include <cstddef>
#include <memory>

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "ui/paint.hpp"
#include "ui/painted.hpp"

namespace wemb::ui {

class SharedSvg;

class PictureItem : public Painted {
    Q_OBJECT
    QML_NAMED_ELEMENT(Picture)
    Q_PROPERTY(QImage image READ image WRITE set_image NOTIFY image_changed)
    Q_PROPERTY(QUrl source READ source WRITE set_source NOTIFY source_changed)
    Q_PROPERTY(Fill fill READ fill WRITE set_fill NOTIFY look_changed)
    Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY look_changed)
    Q_PROPERTY(bool circle READ circle WRITE set_circle NOTIFY look_changed)
    Q_PROPERTY(QColor tint READ tint WRITE set_tint NOTIFY look_changed)
    Q_PROPERTY(QColor shadowColor READ shadow_color WRITE set_shadow_color NOTIFY look_changed)
    Q_PROPERTY(qreal shadowBlur READ shadow_blur WRITE set_shadow_blur NOTIFY look_changed)
    Q_PROPERTY(QPointF shadowOffset READ shadow_offset WRITE set_shadow_offset NOTIFY look_changed)
    Q_PROPERTY(bool ready READ ready NOTIFY image_changed)

public:
    enum class Fill { Cover, Contain, Stretch };
    Q_ENUM(Fill)

    explicit PictureItem(QQuickItem *parent = nullptr);
    ~PictureItem() override;

    QImage image() const { return image_; }
    void set_image(const QImage &image);
    QUrl source() const { return source_; }
    // A file or resource address, or an asset path of the kit ("icons/bell.svg").
    void set_source(const QUrl &source);
    Fill fill() const { return fill_; }
    void set_fill(Fill fill);
    qreal radius() const { return radius_; }
    void set_radius(qreal radius);
    bool circle() const { return circle_; }
    void set_circle(bool circle);
    QColor tint() const { return tint_; }
    void set_tint(const QColor &tint);
    QColor shadow_color() const { return shadow_.color; }
    void set_shadow_color(const QColor &c);
    qreal shadow_blur() const { return shadow_.blur; }
    void set_shadow_blur(qreal blur);
    QPointF shadow_offset() const { return shadow_.offset; }
    void set_shadow_offset(QPointF offset);
    // Has something to draw.
    bool ready() const;

    // Where the picture's box lies in the item (the item less the shadow's room).
    QRectF box() const;
    // The picture as painted at a size in device pixels: fitted, tinted; null when there is nothing.
    QImage frame(QSize pixels) const;
    // A raster picture fitted to a size in device pixels (premultiplied); safe on any thread.
    static QImage fit(const QImage &source, QSize pixels, Fill fill);
    // The same fit in the source's own format: the part shown is read in place, not cut out first, and a
    // picture that already fits is the source itself, not a copy.
    static QImage fitted(const QImage &source, QSize pixels, Fill fill);
    // What that fit takes of a source of this size and the size it makes of it.
    struct Fitting {
        QRect part;
        QSize to;
    };
    static Fitting fitting(QSize source, QSize pixels, Fill fill);
    // Where content fitted for `area` at `scale` is drawn: a contained picture is centred in it.
    static QRectF placed(const QRectF &area, QSize content, qreal scale, Fill fill);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void image_changed();
    void source_changed();
    void look_changed();

private:
    void load();

    QImage image_;
    QUrl source_;
    QImage loaded_;
    // Shared by every picture of the same asset: an icon is parsed once, however many show it.
    std::shared_ptr<const SharedSvg> svg_;
    Fill fill_ = Fill::Cover;
    qreal radius_ = 0;
    bool circle_ = false;
    QColor tint_;
    paint::ShadowStyle shadow_;
};

// An SVG asset ("icons/bell.svg") drawn into `pixels`, fitted and tinted (none: its own colours), as the
// picture item draws it; parsed once for the process and drawn once per size, fit and tint, shared by
// every item and window that shows it. Null when there is no such picture.
QImage asset_drawing(const QString &path, QSize pixels, PictureItem::Fill fill, const QColor &tint);
// How many vector pictures the process has parsed.
std::size_t vector_parses();

} // namespace wemb::ui
