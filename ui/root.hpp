// The root item of a window: it owns the window's actions and key dispatcher, its dialog stack and its
// toast list. WindowRoot.qml draws on it.
#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "ui/dialogs.hpp"
#include "ui/focus.hpp"
#include "ui/keys.hpp"
#include "ui/toasts.hpp"

namespace wemb::ui {

class PressShield;

class RootItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(wemb::ui::Actions *actions READ actions CONSTANT)
    Q_PROPERTY(wemb::ui::DialogStack *dialogs READ dialogs CONSTANT)
    Q_PROPERTY(wemb::ui::Toasts *toasts READ toasts CONSTANT)

public:
    explicit RootItem(QQuickItem *parent = nullptr);
    ~RootItem() override;

    // The root of the window, if it shows one.
    static RootItem *of(QQuickWindow *window);
    // Calls `ready` with the window's root now if it shows one, else once when its root comes (the program
    // makes its shell before the window loads its root); never after `context` is gone.
    static void when_shown(QQuickWindow *window, QObject *context, std::function<void(RootItem &)> ready);

    Actions *actions() { return &actions_; }
    DialogStack *dialogs() { return &dialogs_; }
    Toasts *toasts() { return &toasts_; }
    // Present while the root is in a window.
    KeyDispatcher *dispatcher() { return dispatcher_.get(); }

    // Out of a press's targets while its shield holds (see PressShield): Qt leaves out the children of a
    // clipping item that does not contain the point.
    bool contains(const QPointF &point) const override;

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // Escape's step of the window: closes the topmost popup or dialog; false with none open.
    bool escape();

    Actions actions_;
    DialogStack dialogs_;
    Toasts toasts_;
    std::unique_ptr<KeyDispatcher> dispatcher_;
    std::unique_ptr<FocusFollower> focus_;
    std::unique_ptr<PressShield> shield_;
    bool shielded_ = false;
    bool clipped_ = false;

    void shield(bool on);
};

} // namespace wemb::ui
