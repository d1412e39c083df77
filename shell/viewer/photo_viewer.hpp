// The photo viewer's state beside the shell: what its bars show of the open photo's message (the sender,
// the time, the caption), its zoom, and its buttons (forward, copy, save as), which act through the
// message actions given when the window is put together. One per shell, made on first use; the views
// reach it through PhotoViewerOf.
#pragma once

#include "model/rows.hpp"
#include "shell/hooks.hpp"
#include "text/phrases.hpp"
#include "ui/entity.hpp"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstddef>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::viewer {

// The message actions of an area above this one (shell/hooks.hpp).
struct Elsewhere : Hooks {
    Hook<void(const store::Message &message)> forward{*this, "viewer::Elsewhere::forward"};
    Hook<void(const store::Message &message)> copy_picture{*this, "viewer::Elsewhere::copy_picture"};
    Hook<void(const store::Message &message)> save_photo{*this, "viewer::Elsewhere::save_photo"};
};

// The zoom steps; 1 is the photo fitted in the window.
inline constexpr std::array<double, 6> kZooms{1, 1.5, 2, 3, 4, 6};

// The longest caption the bottom bar lays out, in UTF-16 units; it shows three lines of it.
inline constexpr qsizetype kCaptionUnits = 1000;

struct ViewerPlan {
    Q_GADGET
    QML_VALUE_TYPE(photoViewerPlan)
    Q_PROPERTY(bool message MEMBER message)
    Q_PROPERTY(QString sender MEMBER sender)
    Q_PROPERTY(QString when MEMBER when)
    Q_PROPERTY(QString caption MEMBER caption)
    Q_PROPERTY(bool forward MEMBER forward)
    Q_PROPERTY(bool copy MEMBER copy)
    Q_PROPERTY(bool save MEMBER save)
    Q_PROPERTY(double zoom MEMBER zoom)
    Q_PROPERTY(QString zoomLabel MEMBER zoom_label)
    Q_PROPERTY(bool zoomIn MEMBER zoom_in)
    Q_PROPERTY(bool zoomOut MEMBER zoom_out)

public:
    // Opened from a message: the sender's line and the buttons that act on it show.
    bool message = false;
    QString sender;
    QString when;
    QString caption;
    bool forward = false;
    bool copy = false;
    bool save = false;
    double zoom = 1;
    QString zoom_label;
    bool zoom_in = false;
    bool zoom_out = false;
};

struct ViewerInput {
    const store::Message *message = nullptr;
    // The name the sender goes by where the photo was opened.
    QString sender;
    // The picture is decoded, so that it can go to the clipboard.
    bool picture = false;
    // The step of kZooms.
    std::size_t zoom = 0;
    text::LocalTime now;
};

ViewerPlan viewer_plan(const ViewerInput &in);

// The part of a picture of `source` pixels that a viewport shows at `zoom` (1: the whole picture fitted
// in it) around `centre` (in fractions of the picture's sides), with the centre kept where the part
// stays inside the picture.
struct Part {
    QRectF rect;
    QPointF centre;
};
Part shown_part(QSizeF source, QSizeF viewport, double zoom, QPointF centre);

class PhotoViewer : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(PhotoViewerState)
    QML_UNCREATABLE("the shell's photo viewer is reached through PhotoViewerOf.of")

public:
    explicit PhotoViewer(Shell &shell);
    static PhotoViewer &of(Shell &shell);

    Elsewhere elsewhere;

    ViewerPlan plan() const;
    Q_INVOKABLE QVariant plan(quint64 revision) const;
    // The buttons; each does nothing without a message or what it needs.
    Q_INVOKABLE void forward();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void save();
    Q_INVOKABLE void zoom_in();
    Q_INVOKABLE void zoom_out();
    // A wheel turn in eighths of a degree (a notch is 120), away from the user zooming in; a touchpad's
    // small turns add up to notches.
    Q_INVOKABLE void wheel(int angle);
    // A click on the photo: back to its fitted size when zoomed, else the viewer closes.
    Q_INVOKABLE void photo_clicked();
    // The pointer on the photo, in a viewport of width × height: a press, its moves (which drag a zoomed
    // photo) and its release, which is a click when it did not drag.
    Q_INVOKABLE void press(double x, double y);
    Q_INVOKABLE void drag(double x, double y, double width, double height);
    Q_INVOKABLE void release();
    // What a viewport of width × height shows of the photo: the part in view, over the picture's own
    // pixels; null while there is no picture.
    Q_INVOKABLE QImage shown(quint64 revision, double width, double height) const;
    // A tile of the shared media, by its message's id (as text): its photo opens in this viewer, its
    // video in the video viewer.
    Q_INVOKABLE void open_shared(const QString &message);

private:
    // The zoom step of the open photo: a step taken for another photo counts for nothing.
    std::size_t step() const;
    void set_step(std::size_t step);

    Shell &shell_;
    QString zoomed_;
    std::size_t step_ = 0;
    QPointF centre_{0.5, 0.5};
    int wheel_ = 0;
    struct Press {
        QPointF at;
        QPointF centre;
        bool dragged = false;
    };
    std::optional<Press> press_;
};

// The QML door to the shells' photo viewers.
class ViewerDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PhotoViewerOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::viewer::PhotoViewer *of(QObject *shell) const;
};

} // namespace wemb::shell::viewer
