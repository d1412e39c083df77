// The picture item for live video. A frame that already has the size shown (the sized reads of a call's
// streams) is shown as it is: the part its fit keeps is the texture's source rectangle, and only the
// rows of its rounded corners are copied, so the frame stays opaque and the scene draws nothing beneath
// it. A frame that must be scaled is fitted into the item's own picture off the UI thread, once, so that
// a frame of the window only hands a ready picture to its texture. The first frame and a frame at a new
// size are drawn at once, so the item never shows a picture of another size. It looks as the kit's
// Picture with the same fill and radius; only what the fit shows is drawn (a contained picture leaves the
// margins to the scene).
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

    // A frame as the item shows it: the picture and the part of it shown, where that lies in the item,
    // and the item's size in device pixels that it was drawn for. An opaque picture with rounded corners
    // keeps them apart: `edges` holds the part's top `rows` rows above its bottom `rows` rows, their
    // corners cut round (premultiplied), and the rows between are drawn from `image` itself.
    struct Drawn {
        QImage image;
        QRect part;
        QImage edges;
        int rows = 0;
        QRectF at;
        QSize pixels;
    };
    // The frame drawn for an item of `pixels` (device pixels at `ratio`), as the kit's Picture paints it;
    // a null image without a picture. Safe on any thread.
    static Drawn draw(const QImage &source, QSize pixels, qreal ratio, Fill fill, qreal radius);
    // Whether `draw` only points at the source and copies the corners' rows: an opaque frame that its
    // fit need not scale.
    static bool in_place(const QImage &source, QSize pixels, Fill fill);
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
