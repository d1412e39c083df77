// Two helpers of the kit's popups and forms: PopupColors dresses a popup's controls in the theme, and
// ReturnKey hands a form the Enter key that reaches its dialog.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace wemb::ui {

// `PopupColors { popup: menu }`: the popup's palette takes the theme's popup colours, and again at each
// change of the theme.
class PopupColors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *popup READ popup WRITE set_popup NOTIFY popup_changed)

public:
    explicit PopupColors(QObject *parent = nullptr);
    QObject *popup() const { return popup_; }
    void set_popup(QObject *popup);

Q_SIGNALS:
    void popup_changed();

private:
    void paint();
    QPointer<QObject> popup_;
};

// `ReturnKey { from: footer; onPressed: … }`: Enter (either key, no modifier) pressed while the focus is
// inside the popup that holds `from` (else inside the window) goes to `pressed` and no further. A
// multi-line text keeps its Enter, and so does a control the keyboard is on (a button, a switch, a
// chip, which Enter presses) and a disabled ReturnKey.
class ReturnKey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *from READ from WRITE set_from NOTIFY from_changed)
    Q_PROPERTY(bool enabled MEMBER enabled_ NOTIFY enabled_changed)

public:
    explicit ReturnKey(QObject *parent = nullptr);
    QQuickItem *from() const { return from_; }
    void set_from(QQuickItem *from);

Q_SIGNALS:
    void pressed();
    void from_changed();
    void enabled_changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickWindow *window);
    // The item the focus must be inside: the popup's own item, else the window's content.
    QQuickItem *scope() const;

    QPointer<QQuickItem> from_;
    QPointer<QQuickWindow> window_;
    bool enabled_ = true;
};

} // namespace wemb::ui
