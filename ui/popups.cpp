#include "ui/popups.hpp"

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
    open_.push_back({popup, ++next_});
    ++revision_;
    Q_EMIT changed();
}

void Popups::lower(QObject *popup) {
    // A destroyed popup's pointer is already null: every null one goes with it.
    const auto gone = std::remove_if(open_.begin(), open_.end(),
                                     [&](const Open &o) { return o.popup == popup || o.popup.isNull(); });
    if (gone == open_.end())
        return;
    open_.erase(gone, open_.end());
    ++revision_;
    Q_EMIT changed();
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

} // namespace wemb::ui
