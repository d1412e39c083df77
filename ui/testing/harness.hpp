// The view test harness: loads a view into an offscreen window and drives it as a user would.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include <QByteArray>
#include <QList>
#include <QQmlEngine>
#include <QQuickView>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QVariantMap>

class QQuickWindow;

class QQuickItem;

namespace wemb::ui::testing {

// Lets the window render and saves it as <build>/screens/<name>.png; returns the file's path. The
// shown view is checked for stock controls first (a test failure names each).
QString screenshot(QQuickWindow &window, const QString &name);

// The controls of the stock style that a view's own files declare under `root` (popups included), and
// the items that use the stock attached tooltip: they draw in the style's colours, not the theme's. The
// kit's files may build on the stock types; everything else uses the kit. Each as "<file>: <type>".
QStringList stock_controls(QQuickItem *root);

// An animation that runs in a window: what it is and on which item, and whether that item is shown.
struct RunningAnimation {
    QString what;
    bool shown = false;
};

// Runs the pending events, then waits until every shown window has laid out what they changed: lists
// and positioners place their children only at the window's next polish.
void settle_windows();

// Every animation (Qt Quick's, and our springs) that runs below the window's content, popups and list
// delegates included; at rest the list is empty.
QList<RunningAnimation> running_animations(QQuickWindow &window);

// Motion on while it lives, as on a desktop with animations; for views loaded afterwards.
struct MotionOn {
    MotionOn();
    ~MotionOn();
    MotionOn(const MotionOn &) = delete;
    MotionOn &operator=(const MotionOn &) = delete;
};

// What the software renderer drew while it lives: each frame's drawn region in the window's pixels, which
// is what the window hands the screen (a desktop's damage). It reads the renderer's own report of each
// frame, so views run as they always do. One at a time.
class Drawn {
public:
    Drawn();
    ~Drawn();
    Drawn(const Drawn &) = delete;
    Drawn &operator=(const Drawn &) = delete;

    const QList<QRegion> &frames() const { return frames_; }
    QRegion all() const;

private:
    static void heard(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QList<QRegion> frames_;
};

// What a strip (SideScroll) named `strip` draws of its arrow at the end edge (`forward`) or the start:
// empty when the arrow lies inside the strip at that edge, its fade covers the strip's outermost
// pixels there and its chevron shows on the fade; else what is wrong.
QString edge_arrow_fault(QQuickWindow &window, QQuickItem *strip, bool forward);

class Harness {
public:
    Harness();
    ~Harness();
    Harness(const Harness &) = delete;
    Harness &operator=(const Harness &) = delete;

    QQmlEngine &engine() { return *engine_; }
    QQuickView &window() { return *view_; }
    QQuickItem *root() const;

    // Loads a view (QML text whose root is an Item) with its initial properties into a shown window of
    // `size`; false, with the errors printed, when it does not load.
    bool load(const QByteArray &qml, const QVariantMap &properties = {}, QSize size = {960, 600});
    bool load(const QUrl &url, const QVariantMap &properties = {}, QSize size = {960, 600});

    // The first shown item, depth first from the window's content, whose objectName is `id`, else the
    // first hidden one; list delegates, popups and dialogs are included. A list that reuses its rows
    // keeps hidden copies of them, names and all, beside the shown ones; a row put away that says so
    // (its `pooled` is true) counts as hidden with all its parts.
    QQuickItem *find(const QString &id) const;
    // Every item whose objectName starts with `prefix`.
    QList<QQuickItem *> find_all(const QString &prefix) const;

    // A left click at the centre of the item `id` once the pointer came over it and the window laid out
    // what the hover changed; false when there is no such visible item, it went away on the hover, or
    // its centre is out of view (outside the window or cut away by a clipping list or flickable).
    bool click(const QString &id);
    // The same for an item at hand; a test failure when it went away or out of view on the hover.
    void click(QQuickItem *item);
    // A left click at a point of the window.
    void click_at(QPointF point);
    // Presses a keystroke written like "ctrl-k" as a real key event, so the window's key dispatcher sees
    // it first; false when it does not parse.
    bool press(std::string_view keystroke);
    // Types the text into the focused item.
    void type(const QString &text);
    // Runs the event loop until `condition` holds, at most `timeout`: a hang guard, generous because a
    // loaded machine under the sanitizers may take seconds to make a view.
    bool wait_until(const std::function<bool()> &condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));
    QString screenshot(const QString &name) { return testing::screenshot(*view_, name); }
    // Moves the pointer off the window, so that no hover effect or tooltip shows in a screenshot.
    void park_pointer();
    QList<RunningAnimation> running_animations() { return testing::running_animations(*view_); }
    // Runs what is queued and waits until the window's items are polished (laid out).
    void settle_layout();

private:
    bool click_item(QQuickItem *item);

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickView> view_;
};

} // namespace wemb::ui::testing
