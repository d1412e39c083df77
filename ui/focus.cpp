#include "ui/focus.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QStyleHints>

#include <algorithm>
#include <limits>

namespace wemb::ui {

namespace {

// The list a row belongs to, for the rows that name one (a Pressable's `arrowScope`).
QQuickItem *list_of(const QQuickItem *item) {
    return item != nullptr ? item->property("arrowScope").value<QQuickItem *>() : nullptr;
}

void gather(QQuickItem *item, QList<QQuickItem *> &out) {
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || !child->isEnabled())
            continue;
        if (child->activeFocusOnTab())
            out.push_back(child);
        gather(child, out);
    }
}

// Where an item is drawn in the scope's coordinates.
QRectF place(QQuickItem *item, QQuickItem *scope) {
    return item->mapRectToItem(scope, QRectF(0, 0, item->width(), item->height()));
}

} // namespace

namespace focus {

double reveal(double at, double viewport, double from, double size, double lowest, double highest) {
    if (size > viewport || (from >= at && from + size <= at + viewport))
        return at;
    const double to = from < at ? from : from + size - viewport;
    return std::clamp(to, lowest, std::max(lowest, highest));
}

void reveal(QQuickItem *item) {
    if (item == nullptr)
        return;
    for (QQuickItem *up = item->parentItem(); up != nullptr; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable"))
            continue;
        auto *content = up->property("contentItem").value<QQuickItem *>();
        if (content == nullptr || !content->isAncestorOf(item))
            continue;
        const QRectF span = content->mapRectFromItem(item, QRectF(0, 0, item->width(), item->height()));
        // The Flickable's own bounds of its content position, margins included.
        const auto axis = [&](const char *pos, double viewport, double from, double size, const char *origin,
                              const char *extent, const char *before, const char *after) {
            const double at = up->property(pos).toDouble();
            const double lowest = up->property(origin).toDouble() - up->property(before).toDouble();
            const double highest = lowest + up->property(before).toDouble() +
                                   up->property(extent).toDouble() + up->property(after).toDouble() -
                                   viewport;
            const double to = reveal(at, viewport, from, size, lowest, highest);
            if (to != at)
                up->setProperty(pos, to);
        };
        axis("contentY", up->height(), span.y(), span.height(), "originY", "contentHeight", "topMargin",
             "bottomMargin");
        axis("contentX", up->width(), span.x(), span.width(), "originX", "contentWidth", "leftMargin",
             "rightMargin");
    }
}

QList<QQuickItem *> stops(QQuickItem *scope) {
    QList<QQuickItem *> out;
    if (scope != nullptr)
        gather(scope, out);
    return out;
}

QQuickItem *beside(QQuickItem *from, QQuickItem *scope, bool below) {
    if (from == nullptr || scope == nullptr)
        return nullptr;
    const QRectF at = place(from, scope);
    QQuickItem *best = nullptr;
    double nearest = std::numeric_limits<double>::max();
    for (QQuickItem *stop : stops(scope)) {
        if (stop == from)
            continue;
        const QRectF r = place(stop, scope);
        // Beside means past the row's middle, which a row's own parts (its buttons) are not.
        const double gap = below ? r.center().y() - at.bottom() : at.top() - r.center().y();
        if (gap < 0)
            continue;
        const double distance =
            (below ? r.top() - at.top() : at.top() - r.top()) * 4 + std::abs(r.left() - at.left());
        if (distance < nearest) {
            nearest = distance;
            best = stop;
        }
    }
    return best;
}

QQuickItem *entry(QQuickItem *scope) {
    QQuickItem *first = nullptr;
    double top = std::numeric_limits<double>::max();
    for (QQuickItem *stop : stops(scope)) {
        if (stop->property("current").toBool())
            return stop;
        const QRectF r = place(stop, scope);
        // The first in view: a list's rows above its top are scrolled away.
        if (r.bottom() > 0 && r.top() < top) {
            top = r.top();
            first = stop;
        }
    }
    return first;
}

} // namespace focus

bool Focus::step(QQuickItem *from, QQuickItem *scope, bool forward) const {
    QQuickItem *next = focus::beside(from, scope, forward);
    if (next == nullptr)
        return false;
    next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Focus::enter(QQuickItem *scope) const {
    QQuickItem *first = focus::entry(scope);
    if (first == nullptr)
        return false;
    first->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

bool Focus::leave(QQuickItem *from, QQuickItem *scope, bool forward) const {
    if (from == nullptr)
        return false;
    // A list holds few rows at a time (the drawn ones): the walk out of it is short.
    QQuickItem *next = from;
    for (int guard = 0; guard < 10000; ++guard) {
        next = next->nextItemInFocusChain(forward);
        if (next == nullptr || next == from)
            return false;
        // A list's header (a heading with its button) is no row of it: Tab stops there.
        if (list_of(next) != scope)
            break;
    }
    if (list_of(next) == scope)
        return false;
    next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

FocusFollower::FocusFollower(QQuickWindow &window, QObject *parent, std::chrono::milliseconds caret_rest)
    : QObject(parent), window_(&window) {
    window.installEventFilter(this);
    connect(&window, &QQuickWindow::activeFocusItemChanged, this, &FocusFollower::moved);
    caret_.setSingleShot(true);
    caret_.setInterval(caret_rest);
    connect(&caret_, &QTimer::timeout, this, [this] { blink(false); });
    caret_.start();
}

FocusFollower::~FocusFollower() {
    if (window_)
        window_->removeEventFilter(this);
    blink(true);
}

void FocusFollower::stirred() {
    blink(true);
    caret_.start();
}

void FocusFollower::blink(bool on) {
    // The desktop's blinking, as it was before any window rested it.
    static const int desktop = QGuiApplication::styleHints()->cursorFlashTime();
    QStyleHints *hints = QGuiApplication::styleHints();
    const int wanted = on ? desktop : 0;
    if (hints->cursorFlashTime() != wanted)
        hints->setCursorFlashTime(wanted);
}

bool FocusFollower::eventFilter(QObject *watched, QEvent *event) {
    if (watched != window_)
        return false;
    if (event->type() == QEvent::InputMethod)
        stirred();
    if (event->type() == QEvent::MouseButtonPress)
        if (QQuickItem *focused = window_->activeFocusItem();
            focused &&
            focused->contains(focused->mapFromScene(static_cast<QMouseEvent *>(event)->scenePosition())))
            stirred();
    if (event->type() != QEvent::KeyPress)
        return false;
    stirred();
    if (delivering_)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
        return false;
    // Delivered here, so that the focus the press moves is known once it has settled: moving it again
    // while the window announces the change would be undone by the rest of that change.
    const QPointer<QQuickItem> before = window_->activeFocusItem();
    delivering_ = true;
    QCoreApplication::sendEvent(window_, event);
    delivering_ = false;
    if (!window_)
        return true;
    QQuickItem *now = window_->activeFocusItem();
    if (QQuickItem *list = list_of(now); list != nullptr && list_of(before) != list) {
        // Tab came into a list: onto its entry row, whichever of its rows the chain gave.
        if (QQuickItem *row = focus::entry(list); row != nullptr && row != now)
            row->forceActiveFocus(key == Qt::Key_Backtab ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    }
    return true;
}

void FocusFollower::moved() {
    stirred();
    if (window_)
        focus::reveal(window_->activeFocusItem());
}

} // namespace wemb::ui
