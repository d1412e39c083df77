#include "ui/root.hpp"

#include <QQuickWindow>

namespace wemb::ui {

namespace {
constexpr const char *kRootProperty = "_wemb_root";
} // namespace

RootItem::RootItem(QQuickItem *parent) : QQuickItem(parent), dialogs_(*this) {
    // Escape closes the top dialog before anything inside the window sees it, and goes on when none is
    // open.
    actions_.define_if(QStringLiteral("close-dialog"), [this] { return dialogs_.escape(); });
    actions_.bind("escape", QStringLiteral("close-dialog"), {}, Phase::Capture);
}

RootItem::~RootItem() {
    if (auto *w = window(); w != nullptr && w->property(kRootProperty).value<QObject *>() == this)
        w->setProperty(kRootProperty, QVariant());
}

RootItem *RootItem::of(QQuickWindow *window) {
    return window != nullptr ? qobject_cast<RootItem *>(window->property(kRootProperty).value<QObject *>())
                             : nullptr;
}

void RootItem::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemSceneChange) {
        dispatcher_.reset();
        if (value.window != nullptr) {
            dispatcher_ = std::make_unique<KeyDispatcher>(*value.window, actions_);
            value.window->setProperty(kRootProperty, QVariant::fromValue<QObject *>(this));
        }
    }
    QQuickItem::itemChange(change, value);
}

} // namespace wemb::ui
