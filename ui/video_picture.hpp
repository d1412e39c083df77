// The picture item for live video: each new frame is fitted, rounded and drawn into the item's own
// image off the UI thread, so a frame of the window only hands a ready image to its texture. The first
// frame and a frame at a new size are drawn at once, so the item never shows a picture of another size.
// It looks as the kit's Picture with the same fill and radius.
#pragma once

#include <memory>

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "ui/picture.hpp"

namespace wemb::ui {

class VideoPictureItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(VideoPicture)
    Q_PROPERTY(QImage image READ image WRITE set_image NOTIFY image_changed)
    Q_PROPERTY(wemb::ui::PictureItem::Fill fill READ fill WRITE set_fill NOTIFY look_changed)
    Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY look_changed)

public:
    using Fill = PictureItem::Fill;

    explicit VideoPictureItem(QQuickItem *parent = nullptr);
    ~VideoPictureItem() override;

    QImage image() const { return image_; }
    void set_image(const QImage &image);
    Fill fill() const { return fill_; }
    void set_fill(Fill fill);
    qreal radius() const { return radius_; }
    void set_radius(qreal radius);

    // The item's image at `pixels` (device pixels at `ratio`), as the kit's Picture paints it; null
    // without a picture. Safe on any thread.
    static QImage draw(const QImage &source, QSize pixels, qreal ratio, Fill fill, qreal radius);

Q_SIGNALS:
    void image_changed();
    void look_changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;

private:
    struct Work;

    // The item's size in device pixels and the ratio; empty without a window.
    QSize pixels(qreal *ratio) const;
    // Starts drawing the newest frame, or marks it to follow the one being drawn.
    void start();
    void restyle();
    // Takes what the worker drew, on the UI thread.
    void finished();

    QImage image_;
    Fill fill_ = Fill::Cover;
    qreal radius_ = 0;
    // What the texture shows, and whether the texture still has an older one.
    QImage shown_;
    bool fresh_ = false;
    // A worker is drawing; another frame came meanwhile.
    bool busy_ = false;
    bool pending_ = false;
    // Grows when the size or the look changes: a worker's image of before is dropped.
    quint64 generation_ = 0;
    std::shared_ptr<Work> work_;
};

} // namespace wemb::ui
