/*
 * Paints a popup's palette from the theme and turns a plain Enter inside a form into a signal.
 * PopupColors paints when its popup is set and when the theme changes. ReturnKey follows `from` to
 * its window and filters the events there, so its filter moves along when the item changes
 * windows.
 */
#include "ui/kit.hpp"

#include <QKeyEvent>
#include <QQuickWindow>

#include "ui/input.hpp"
#include "ui/looks.hpp"
#include "ui/theme.hpp"

namespace wemb::ui {

PopupColors::PopupColors(QObject *parent) : QObject(parent) {
    connect(&Theme::instance(), &Theme::changed, this, &PopupColors::paint);
}

void PopupColors::set_popup(QObject *popup) {
    if (popup_ == popup)
        return;
    popup_ = popup;
    paint();
    Q_EMIT popup_changed();
}

void PopupColors::paint() {
    if (popup_ == nullptr)
        return;
    // The palette is reached by property name; an object that has none is left alone.
    QObject *colours = popup_->property("palette").value<QObject *>();
    if (colours == nullptr)
        return;
    for (const auto &[role, colour] : popup_colours(Theme::instance().colors()->value()))
        colours->setProperty(role, colour);
}

ReturnKey::ReturnKey(QObject *parent) : QObject(parent) {}

void ReturnKey::set_from(QQuickItem *from) {
    if (from_ == from)
        return;
    if (from_ != nullptr)
        disconnect(from_, nullptr, this, nullptr);
    from_ = from;
    if (from_ != nullptr)
        connect(from_, &QQuickItem::windowChanged, this, &ReturnKey::watch);
    // windowChanged tells only of later changes, so the present window is taken here; a null
    // `from` removes the filter.
    watch(from_ != nullptr ? from_->window() : nullptr);
    Q_EMIT from_changed();
}

void ReturnKey::watch(QQuickWindow *window) {
    if (window_ == window)
        return;
    if (window_ != nullptr)
        window_->removeEventFilter(this);
    window_ = window;
    // Installed after the window's key dispatcher, so it sees the key first.
    if (window_ != nullptr)
        window_->installEventFilter(this);
}

// Matched by class name, walking outwards, so that in nested popups the innermost one around
// `from` counts.
QQuickItem *ReturnKey::scope() const {
    for (QQuickItem *item = from_; item != nullptr; item = item->parentItem())
        if (item->inherits("QQuickPopupItem"))
            return item;
    return window_ != nullptr ? window_->contentItem() : nullptr;
}

bool ReturnKey::eventFilter(QObject *watched, QEvent *event) {
    if (watched != window_ || event->type() != QEvent::KeyPress || !enabled_)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!input::plain_enter(key->key(), key->modifiers()))
        return false;
    QQuickItem *focus = window_->activeFocusItem();
    QQuickItem *within = scope();
    // With no focused item, or with the focus outside the scope, the key goes on untouched.
    if (focus == nullptr || within == nullptr || (focus != within && !within->isAncestorOf(focus)))
        return false;
    // A multi-line text keeps its Enter, and a control the keyboard is on (a button, a switch, a chip)
    // takes it as its own press.
    if (focus->inherits("QQuickTextEdit") || focus->metaObject()->indexOfSignal("clicked()") >= 0)
        return false;
    Q_EMIT pressed();
    return true;
}

} // namespace wemb::ui
