#include "ui/root.hpp"

#include <QDynamicPropertyChangeEvent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "ui/popups.hpp"

namespace wemb::ui {

namespace {

constexpr const char *kRootProperty = "_wemb_root";
// QQuickPopup's CloseOnEscape.
constexpr int kCloseOnEscape = 0x10;

// Gathers the popups whose objects lie under `item` or its child items. A popup made inside a list's
// delegate belongs to the delegate, which no object of the window owns: only the item tree reaches it.
// Each once, in the order of the tree.
void popups_under(QQuickItem *item, QList<QObject *> &found) {
    const auto keep = [&](QObject *o) {
        if (o->inherits("QQuickPopup") && !found.contains(o))
            found.push_back(o);
    };
    for (QObject *child : item->children()) {
        if (auto *sub = qobject_cast<QQuickItem *>(child); sub != nullptr && sub->parentItem() == item)
            continue;
        keep(child);
        for (QObject *o : child->findChildren<QObject *>())
            keep(o);
    }
    for (QQuickItem *sub : item->childItems())
        popups_under(sub, found);
}

// Closes the open popup that Escape closes (a menu, a popover; no tooltip), the focused one first; false
// for none.
bool close_popup(QQuickWindow *window) {
    if (window == nullptr || window->contentItem() == nullptr)
        return false;
    QList<QObject *> found;
    popups_under(window->contentItem(), found);
    QObject *top = nullptr;
    for (QObject *o : std::as_const(found)) {
        // A tooltip is no layer of its own: it goes with the pointer.
        if (o->inherits("QQuickToolTip") || !o->property("opened").toBool() ||
            (o->property("closePolicy").toInt() & kCloseOnEscape) == 0)
            continue;
        if (top == nullptr || o->property("activeFocus").toBool())
            top = o;
    }
    return top != nullptr && QMetaObject::invokeMethod(top, "close");
}

// Waits on its window for the root's property, then hands the root on once and goes.
class RootWatch : public QObject {
public:
    RootWatch(QQuickWindow *window, QObject *context, std::function<void(RootItem &)> ready)
        : QObject(context), window_(window), ready_(std::move(ready)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == kRootProperty) {
            if (auto *root = RootItem::of(window_); root != nullptr && ready_) {
                window_->removeEventFilter(this);
                std::exchange(ready_, nullptr)(*root);
                deleteLater();
            }
        }
        return false;
    }

private:
    QPointer<QQuickWindow> window_;
    std::function<void(RootItem &)> ready_;
};

} // namespace

void RootItem::when_shown(QQuickWindow *window, QObject *context, std::function<void(RootItem &)> ready) {
    if (window == nullptr || context == nullptr)
        return;
    if (auto *root = of(window)) {
        ready(*root);
        return;
    }
    new RootWatch(window, context, std::move(ready));
}

RootItem::RootItem(QQuickItem *parent) : QQuickItem(parent), dialogs_(*this) {
    // Escape closes the layer on top, a menu, a popover or a dialog, before anything inside the window
    // sees it, and goes on when none is open: a sticker maker closes before the panel it came from.
    actions_.define_if(QStringLiteral("close-dialog"), [this] { return escape(); });
    actions_.bind("escape", QStringLiteral("close-dialog"), {}, Phase::Capture);
}

bool RootItem::escape() {
    const Popups *popups = Popups::of(qmlEngine(this));
    if (QObject *top = popups != nullptr ? popups->top(window()) : nullptr; top != nullptr) {
        if (top == dialogs_.top())
            return dialogs_.escape();
        if ((top->property("closePolicy").toInt() & kCloseOnEscape) != 0)
            return QMetaObject::invokeMethod(top, "close");
    }
    return close_popup(window()) || dialogs_.escape();
}

RootItem::~RootItem() {
    if (auto *w = window(); w != nullptr && w->property(kRootProperty).value<QObject *>() == this)
        w->setProperty(kRootProperty, QVariant());
}

RootItem *RootItem::of(QQuickWindow *window) {
    return window != nullptr ? qobject_cast<RootItem *>(window->property(kRootProperty).value<QObject *>())
                             : nullptr;
}

bool RootItem::contains(const QPointF &point) const {
    return !shielded_ && QQuickItem::contains(point);
}

void RootItem::shield(bool on) {
    if (on)
        clipped_ = clip();
    shielded_ = on;
    // The window's content fills it: clipping to it while a press is delivered draws nothing new.
    if (!clipped_)
        setFlag(ItemClipsChildrenToShape, on);
}

void RootItem::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemSceneChange) {
        dispatcher_.reset();
        focus_.reset();
        shield_.reset();
        if (QQuickWindow *window = value.window; window != nullptr) {
            dispatcher_ = std::make_unique<KeyDispatcher>(*window, actions_);
            window->setProperty(kRootProperty, QVariant::fromValue<QObject *>(this));
            // Wherever the keyboard goes, the lists and forms around it scroll to show it.
            focus_ = std::make_unique<FocusFollower>(*window);
            shield_ = std::make_unique<PressShield>(*window, [this](bool on) { shield(on); });
        }
    }
    QQuickItem::itemChange(change, value);
}

} // namespace wemb::ui
