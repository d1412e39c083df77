#include "ui/popups.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace wemb::ui {

namespace {

// The item a popup draws in: the one above its content item that the popup made for itself.
QQuickItem *popup_item(const QObject *popup) {
    if (popup == nullptr)
        return nullptr;
    for (auto *item = popup->property("contentItem").value<QQuickItem *>(); item != nullptr;
         item = item->parentItem())
        if (item->inherits("QQuickPopupItem"))
            return item;
    return nullptr;
}

QQuickWindow *window_of(const QObject *popup) {
    if (const QQuickItem *drawn = popup_item(popup); drawn != nullptr && drawn->window() != nullptr)
        return drawn->window();
    const auto *parent = popup != nullptr ? popup->property("parent").value<QQuickItem *>() : nullptr;
    return parent != nullptr ? parent->window() : nullptr;
}

} // namespace

void Popups::track(QObject *popup) {
    if (popup == nullptr)
        return;
    // Old-style connections: the popup's class is private to Qt, its signals are not.
    connect(popup, SIGNAL(aboutToShow()), this, SLOT(shown()), Qt::UniqueConnection);
    connect(popup, SIGNAL(aboutToHide()), this, SLOT(hidden()), Qt::UniqueConnection);
    connect(popup, SIGNAL(visibleChanged()), this, SLOT(visibility()), Qt::UniqueConnection);
    connect(popup, &QObject::destroyed, this, [this, popup] { lower(popup); });
    if (popup->property("visible").toBool())
        raise(popup);
}

void Popups::shown() {
    raise(sender());
}

void Popups::hidden() {
    lower(sender());
}

void Popups::visibility() {
    QObject *popup = sender();
    if (popup != nullptr && popup->property("visible").toBool())
        raise(popup);
    else
        lower(popup);
}

void Popups::raise(QObject *popup) {
    const auto at = std::find_if(open_.begin(), open_.end(), [&](const Open &o) { return o.popup == popup; });
    if (at != open_.end())
        return;
    QPointer<QQuickItem> focus;
    if (QQuickWindow *window = window_of(popup);
        window != nullptr && window->activeFocusItem() != window->contentItem())
        focus = window->activeFocusItem();
    open_.push_back({popup, ++next_, focus});
    ++revision_;
    Q_EMIT changed();
}

void Popups::lower(QObject *popup) {
    // A destroyed popup's pointer is already null: every null one goes with it.
    const auto gone = std::remove_if(open_.begin(), open_.end(),
                                     [&](const Open &o) { return o.popup == popup || o.popup.isNull(); });
    if (gone == open_.end())
        return;
    QPointer<QQuickItem> focus;
    for (auto o = gone; o != open_.end(); ++o)
        if (o->popup == popup)
            focus = o->focus;
    open_.erase(gone, open_.end());
    if (focus)
        give_back(focus);
    ++revision_;
    Q_EMIT changed();
}

void Popups::give_back(QPointer<QQuickItem> focus) {
    // After the popup's own closing, which leaves the focus on the window's content.
    QMetaObject::invokeMethod(
        this,
        [this, focus] {
            if (!focus || !focus->isVisible() || !focus->isEnabled() || focus->window() == nullptr)
                return;
            const QQuickWindow *window = focus->window();
            const QQuickItem *now = window->activeFocusItem();
            const bool nowhere = now == nullptr || now == window->contentItem();
            const bool above = std::any_of(open_.begin(), open_.end(), [&](const Open &o) {
                const QQuickItem *drawn = popup_item(o.popup);
                return drawn != nullptr && drawn->window() == window && !drawn->isAncestorOf(focus);
            });
            if (nowhere && !above)
                focus->forceActiveFocus(Qt::PopupFocusReason);
        },
        Qt::QueuedConnection);
}

QObject *Popups::top(const QQuickWindow *window) const {
    for (auto o = open_.rbegin(); o != open_.rend(); ++o)
        if (o->popup && window_of(o->popup) == window)
            return o->popup;
    return nullptr;
}

Popups *Popups::of(QQmlEngine *engine) {
    if (engine == nullptr)
        return nullptr;
    static const int type = qmlTypeId("Wemb.Ui", 1, 0, "Popups");
    return type >= 0 ? engine->singletonInstance<Popups *>(type) : nullptr;
}

bool Popups::covers(QQuickItem *item, quint64) const {
    if (item == nullptr || item->window() == nullptr)
        return false;
    quint64 layer = 0;
    for (const Open &o : open_)
        if (QQuickItem *drawn = popup_item(o.popup); drawn != nullptr && drawn->isAncestorOf(item))
            layer = std::max(layer, o.order);
    return std::any_of(open_.begin(), open_.end(), [&](const Open &o) {
        const QQuickItem *drawn = popup_item(o.popup);
        return o.order > layer && drawn != nullptr && drawn->window() == item->window();
    });
}

PressShield::PressShield(QQuickWindow &window, std::function<void(bool)> shield)
    : window_(&window), shield_(std::move(shield)) {
    // On the application, so that it is asked before the window's own filters: from its first popup on,
    // the window's overlay filters the window's presses and delivers them itself.
    QCoreApplication::instance()->installEventFilter(this);
}

PressShield::~PressShield() {
    if (auto *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool PressShield::covered(const QPointerEvent &event) const {
    const QQuickItem *content = window_->contentItem();
    if (content == nullptr)
        return false;
    for (const QQuickItem *layer : content->childItems()) {
        if (!layer->inherits("QQuickOverlay") || !layer->isVisible())
            continue;
        for (const QQuickItem *drawn : layer->childItems()) {
            const QObject *popup = drawn->parent();
            // A tooltip goes with the pointer and takes no press; the dimmer is no popup.
            if (!drawn->inherits("QQuickPopupItem") || !drawn->isVisible() || popup == nullptr ||
                popup->inherits("QQuickToolTip"))
                continue;
            if (popup->property("modal").toBool())
                return true;
            for (const QEventPoint &point : event.points())
                if (point.state() == QEventPoint::Pressed &&
                    drawn->contains(drawn->mapFromScene(point.scenePosition())))
                    return true;
        }
    }
    return false;
}

bool PressShield::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    if (delivering_ || watched != window_ ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
         type != QEvent::TouchBegin && type != QEvent::TouchUpdate))
        return false;
    const auto &pointer = static_cast<const QPointerEvent &>(*event);
    const bool pressed = std::any_of(pointer.points().begin(), pointer.points().end(),
                                     [](const QEventPoint &p) { return p.state() == QEventPoint::Pressed; });
    if (!pressed || !covered(pointer))
        return false;
    // The press goes on through the window's filters (the overlay's delivers it) and the window, with the
    // content left out of its targets; none of them has seen it yet.
    delivering_ = true;
    shield_(true);
    QCoreApplication::sendEvent(window_, event);
    shield_(false);
    delivering_ = false;
    return true;
}

} // namespace wemb::ui
