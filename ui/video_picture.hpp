// The picture item for live video: each new frame is fitted and rounded into the item's own picture off
// the UI thread, once, so that a frame of the window only hands a ready picture to its texture. The first
// frame and a frame at a new size are drawn at once, so the item never shows a picture of another size.
// It looks as the kit's Picture with the same fill and radius; only what the fit shows is drawn (a
// contained picture leaves the margins to the scene), and a square-cornered one stays opaque.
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
    // The frame size, in device pixels, that the item shows without loss: what its source need send.
    Q_PROPERTY(QSize wanted READ wanted NOTIFY wanted_changed)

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
    QSize wanted() const { return wanted_; }

    // A frame as the item shows it: the fitted picture, where it lies in the item, and the item's size
    // in device pixels that it was drawn for.
    struct Drawn {
        QImage image;
        QRectF at;
        QSize pixels;
    };
    // The frame drawn for an item of `pixels` (device pixels at `ratio`), as the kit's Picture paints it;
    // a null image without a picture. Safe on any thread.
    static Drawn draw(const QImage &source, QSize pixels, qreal ratio, Fill fill, qreal radius);
    // How many frames the item has drawn: each new frame once, again only for a new size or look.
    quint64 draws() const { return draws_; }

Q_SIGNALS:
    void image_changed();
    void look_changed();
    void wanted_changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    struct Work;

    // The item's size in device pixels and the ratio; empty without a window.
    QSize pixels(qreal *ratio) const;
    // Starts drawing the newest frame, or marks it to follow the one being drawn.
    void start();
    void restyle();
    void rewant();
    // Takes what the worker drew, on the UI thread.
    void finished();

    QImage image_;
    Fill fill_ = Fill::Cover;
    qreal radius_ = 0;
    // What the texture shows, and whether the texture still has an older one.
    Drawn shown_;
    bool fresh_ = false;
    // A worker is drawing; another frame came meanwhile.
    bool busy_ = false;
    bool pending_ = false;
    // Grows when the size or the look changes: a worker's image of before is dropped.
    quint64 generation_ = 0;
    quint64 draws_ = 0;
    QSize wanted_;
    std::shared_ptr<Work> work_;
};

} // namespace wemb::ui
