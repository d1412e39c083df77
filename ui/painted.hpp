// The base of the kit's painted items: what paint() draws becomes the item's textures, tiles of a bounded
// side, and only the textures keep it. Qt's own painted item keeps a backing image beside its texture, and
// copies it again when it repaints while the texture still shares it.
#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace wemb::ui {

class Painted : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit Painted(QQuickItem *parent = nullptr);

    // Draws the item in its own coordinates; the painter's device has the window's pixel ratio.
    virtual void paint(QPainter *painter) = 0;

protected:
    // Text painted here lands on the window's pixels as Qt's own text items draw it: the image starts at
    // the pixel the item begins in and paints with the item's offset into it, and leaves `bleed` pixels
    // around the item for glyphs that overhang their advance. The offset is taken when the item paints,
    // not when a list moves it.
    void set_text_placement(int bleed);

    // While paint() runs: the part of the item that is being painted (one tile of it), in the item's
    // coordinates; what lies outside it need not be drawn.
    QRectF painting() const { return painting_; }

    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    // Pixels kept around the item; below zero the image covers the item alone.
    int bleed_ = -1;
    QRectF painting_;
};

} // namespace wemb::ui
