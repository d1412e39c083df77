// The kit's faces as single painted items: a person's or a group's tile (its colour, initials and
// picture, clipped to its rounded shape) and the online mark. The lists show one in every row, so each
// is one item and one texture, not a rectangle with a text and a picture loader inside.
#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "ui/painted.hpp"

namespace wemb::ui {

// An initials tile in a person colour; with a picture, the picture covers it. With `online`, the
// online mark sits in its bottom right corner.
class FaceTile : public Painted {
    Q_OBJECT
    QML_NAMED_ELEMENT(Tile)
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    // The person colour's index (0 to 6), which C++ gives from the id: a JavaScript number would round
    // an id above 2^53.
    Q_PROPERTY(int personIndex READ person_index WRITE set_person_index NOTIFY look_changed)
    Q_PROPERTY(qreal size READ size WRITE set_size NOTIFY size_changed)
    // A QImage; null or an empty image shows the initials.
    Q_PROPERTY(QVariant picture READ picture WRITE set_picture NOTIFY picture_changed)
    Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY radius_changed)
    Q_PROPERTY(bool online READ online WRITE set_online NOTIFY online_changed)
    Q_PROPERTY(QColor personColor READ person_color NOTIFY look_changed)
    Q_PROPERTY(QString initials READ initials NOTIFY name_changed)
    Q_PROPERTY(QFont font READ font NOTIFY look_changed)

public:
    explicit FaceTile(QQuickItem *parent = nullptr);

    QString name() const { return name_; }
    void set_name(const QString &name);
    int person_index() const { return person_; }
    void set_person_index(int index);
    qreal size() const { return size_; }
    void set_size(qreal size);
    QVariant picture() const;
    void set_picture(const QVariant &picture);
    virtual qreal radius() const { return radius_; }
    void set_radius(qreal radius);
    bool online() const { return online_; }
    void set_online(bool online);
    QColor person_color() const { return person_color_; }
    QString initials() const { return initials_; }
    QFont font() const { return font_; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void name_changed();
    void look_changed();
    void size_changed();
    void picture_changed();
    void radius_changed();
    void online_changed();

protected:
    void componentComplete() override;

private:
    // Reads the theme's colours and the initials' font; the theme changes them at run time.
    void restyle();
    void measure();
    // The tile without a picture, in device pixels.
    QImage initials_tile(QSize pixels, qreal scale) const;

    QString name_;
    QString initials_;
    int person_ = 0;
    qreal size_ = 40;
    qreal radius_ = 0;
    bool online_ = false;
    QImage picture_;
    bool pictured_ = false;
    QColor person_color_;
    QColor dot_;
    QColor ring_;
    QFont font_;
    // The initials' line as a text item would lay it out.
    qreal text_width_ = 0;
    qreal text_height_ = 0;
    QList<QGlyphRun> glyphs_;
};

// A person's round initials tile.
class AvatarTile : public FaceTile {
    Q_OBJECT
    QML_NAMED_ELEMENT(Avatar)

public:
    explicit AvatarTile(QQuickItem *parent = nullptr);
    qreal radius() const override { return size() / 2; }
};

// The rounded initials tile of a group or community.
class GroupFaceTile : public FaceTile {
    Q_OBJECT
    QML_NAMED_ELEMENT(GroupTile)

public:
    explicit GroupFaceTile(QQuickItem *parent = nullptr);
};

// The round mark that a person is online, ringed in the surface colour so that it stands off the face
// it sits on.
class OnlineMark : public Painted {
    Q_OBJECT
    QML_NAMED_ELEMENT(OnlineDot)
    Q_PROPERTY(qreal size READ size WRITE set_size NOTIFY size_changed)

public:
    explicit OnlineMark(QQuickItem *parent = nullptr);
    qreal size() const { return size_; }
    void set_size(qreal size);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void size_changed();

private:
    void restyle();

    qreal size_ = 12;
    QColor dot_;
    QColor ring_;
};

} // namespace wemb::ui
