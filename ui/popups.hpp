// The kit's popups that lie over a window (menus, popovers, drop-down lists, dialogs), in the order they
// opened. A tooltip shows only on the topmost layer: none lies over an open menu, and a hovered button
// under one shows none. A popup that closes with the focus gone nowhere gives it back to the item
// that had it when the popup opened (a menu closed with Escape leaves the composer typing).
#pragma once

#include <QObject>
#include <QPointer>
#include <QPointerEvent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QQuickWindow;

#include <functional>
#include <vector>

namespace wemb::ui {

class Popups : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quint64 revision READ revision NOTIFY changed)

public:
    using QObject::QObject;

    quint64 revision() const { return revision_; }
    // Follows `popup` (a Popup or a Menu) from now on: each opening puts it on top of the open ones,
    // its closing (or its end) takes it off.
    Q_INVOKABLE void track(QObject *popup);
    // Whether an open popup lies above the layer that holds `item`: the window's own content, or the
    // tracked popup that `item` is in. `revision` is there for bindings to re-read.
    Q_INVOKABLE bool covers(QQuickItem *item, quint64 revision = 0) const;
    // How many tracked popups are open.
    int open() const { return int(open_.size()); }
    // The popup opened last of those open in the window, none without one.
    QObject *top(const QQuickWindow *window) const;
    // The engine's own tracker, none before QML made it.
    static Popups *of(QQmlEngine *engine);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void shown();
    void hidden();
    void visibility();

private:
    struct Open {
        QPointer<QObject> popup;
        quint64 order = 0;
        QPointer<QQuickItem> focus;
    };
    void raise(QObject *popup);
    void lower(QObject *popup);
    void give_back(QPointer<QQuickItem> focus);

    std::vector<Open> open_;
    quint64 next_ = 0;
    quint64 revision_ = 0;
};

// Keeps a press on a popup from reaching the window's content under it. Qt goes on handing a press to
// the pointer handlers of every item under the pointer after an item took it, and a tap handler under a
// list or a scrolling page that took it still fires on the release: a click on a settings row opened
// the chat of the friend row under the dialog. While a press lies on an open popup, or anywhere while a
// modal one is open, `shield(true)` is in force during its delivery, for the content to leave itself out
// of the press's targets.
class PressShield : public QObject {
public:
    PressShield(QQuickWindow &window, std::function<void(bool)> shield);
    ~PressShield() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether a press of `event` meets an open popup of the window, or a modal one is open.
    bool covered(const QPointerEvent &event) const;

    QPointer<QQuickWindow> window_;
    std::function<void(bool)> shield_;
    bool delivering_ = false;
};

} // namespace wemb::ui
