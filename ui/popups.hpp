// The kit's popups that lie over a window (menus, popovers, drop-down lists, dialogs), in the order they
// opened. A tooltip shows only on the topmost layer: none lies over an open menu, and a hovered button
// under one shows none. A popup that closes with the focus gone nowhere gives it back to the item
// that had it when the popup opened (a menu closed with Escape leaves the composer typing).
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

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

} // namespace wemb::ui
