// The keyboard's focus in the kit. Wherever it goes, the flickables around it scroll to show it (a list's
// row, a field of a long form, a folder tab past the strip's edge). A list is one stop of Tab's round:
// Tab comes into it on its current row (else the first one in view), Up and Down walk its rows in the
// order they are drawn, and Tab leaves it for what follows it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QQuickWindow;

namespace wemb::ui {

namespace focus {
// Along one axis: the content position at which a viewport of `viewport` pixels, now at `at`, shows the
// span [from, from + size) whole, moved as little as needed and kept within [lowest, highest]. `at`
// when the span shows whole already or is longer than the viewport (a text's own flickable).
double reveal(double at, double viewport, double from, double size, double lowest, double highest);
// Brings the item into view in each flickable it lies in, innermost first.
void reveal(QQuickItem *item);
// The shown items inside `scope` that Tab stops at, in no set order.
QList<QQuickItem *> stops(QQuickItem *scope);
// The stop of `scope` drawn nearest below `from` (or above it), none at the list's end.
QQuickItem *beside(QQuickItem *from, QQuickItem *scope, bool below);
// The row Tab comes into a list on: the one whose `current` is true, else the first one in view.
QQuickItem *entry(QQuickItem *scope);
} // namespace focus

class Focus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // Gives the keyboard to the row of the list `scope` drawn below `from` (above it when not
    // `forward`); false, and nothing moves, at the list's end.
    Q_INVOKABLE bool step(QQuickItem *from, QQuickItem *scope, bool forward) const;
    // Gives the keyboard to a list's row Tab comes into it on; false when it has none.
    Q_INVOKABLE bool enter(QQuickItem *scope) const;
    // Gives the keyboard to what Tab (or Shift+Tab) reaches first outside the list `scope`.
    Q_INVOKABLE bool leave(QQuickItem *from, QQuickItem *scope, bool forward) const;
};

// Follows a window's keyboard focus: scrolls to it, and takes Tab into a list onto the list's entry. The
// text caret stops blinking once the keyboard has rested for `caret_rest` (the desktop's own fields do
// the same), and blinks again as soon as a key, a click into the focused item or a move of the focus
// comes: a window left with a field focused would otherwise draw two frames a second, and never rest.
class FocusFollower : public QObject {
public:
    explicit FocusFollower(QQuickWindow &window, QObject *parent = nullptr,
                           std::chrono::milliseconds caret_rest = std::chrono::seconds(10));
    ~FocusFollower() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moved();
    // The caret is used: it blinks, and rests again once the keyboard has.
    void stirred();
    void blink(bool on);

    QPointer<QQuickWindow> window_;
    // Tab or Shift+Tab is being delivered by the filter itself.
    bool delivering_ = false;
    QTimer caret_;
};

} // namespace wemb::ui
