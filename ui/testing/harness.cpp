#include "ui/testing/harness.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "runtime/tests/wait.hpp"
#include "ui/engine.hpp"
#include "ui/keys.hpp"
#include "ui/motion.hpp"
#include "ui/spring.hpp"

namespace wemb::ui::testing {

namespace {

void walk(QQuickItem *item, const std::function<bool(QQuickItem *)> &visit) {
    if (item == nullptr || !visit(item))
        return;
    for (auto *child : item->childItems())
        walk(child, visit);
}

// The QML types a module folder of the resources holds, by file name.
QSet<QString> qml_types(const QString &folder) {
    QSet<QString> names;
    for (const auto &file : QDir(folder).entryList({QStringLiteral("*.qml")}, QDir::Files))
        names.insert(file.chopped(4));
    return names;
}

enum class Kind { Other, Kit, Stock };

// What an object is made of, judged by its most derived named QML type: a kit type, a stock style type,
// or neither. Levels named "<Type>_QMLTYPE_<n>" are the QML types; an instance that adds properties
// adds a nameless level ("..._QML_<n>"), which says nothing. The kit's Dialog shares its name with
// the stock one, which is told apart by its class.
Kind kind_of(const QObject *object, const QSet<QString> &kit, const QSet<QString> &stock) {
    for (const QMetaObject *meta = object->metaObject(); meta != nullptr; meta = meta->superClass()) {
        const QString name = QString::fromLatin1(meta->className());
        const auto at = name.indexOf(QLatin1String("_QMLTYPE_"));
        if (at <= 0 || name.contains(QLatin1String("_QML_")))
            continue;
        const QString type = name.left(at);
        if (kit.contains(type) && !object->inherits("QQuickDialog"))
            return Kind::Kit;
        // The bare bases of the style draw nothing of their own.
        if (stock.contains(type) && type != QLatin1String("AbstractButton") &&
            type != QLatin1String("Control"))
            return Kind::Stock;
    }
    return Kind::Other;
}

// The file that declared the object; the kit's and Qt's own files are exempt.
QString declared_in(const QObject *object) {
    const auto *context = qmlContext(object);
    return context == nullptr ? QString() : context->baseUrl().toString();
}

bool exempt(const QString &file) {
    return file.isEmpty() || file.startsWith(QLatin1String("qrc:/qt/qml/Wemb/Ui/")) ||
           file.startsWith(QLatin1String("qrc:/qt-project.org/"));
}

bool is_quick_animation(const QMetaObject *meta) {
    for (; meta != nullptr; meta = meta->superClass())
        if (std::strcmp(meta->className(), "QQuickAbstractAnimation") == 0)
            return true;
    return false;
}

bool runs(QObject *object) {
    if (auto *spring = qobject_cast<SpringValue *>(object))
        return spring->running();
    if (is_quick_animation(object->metaObject()))
        return object->property("running").toBool() && !object->property("paused").toBool();
    return false;
}

// The item an animation belongs to: the nearest item among its owners.
QQuickItem *owner(QObject *object) {
    for (QObject *o = object->parent(); o != nullptr; o = o->parent())
        if (auto *item = qobject_cast<QQuickItem *>(o))
            return item;
    return nullptr;
}

QString named(QObject *object) {
    QString name = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        name += QStringLiteral(" '") + object->objectName() + QStringLiteral("'");
    return name;
}

} // namespace

QStringList stock_controls(QQuickItem *root) {
    const auto kit = qml_types(QStringLiteral(":/qt/qml/Wemb/Ui"));
    const auto stock = qml_types(QStringLiteral(":/qt-project.org/imports/QtQuick/Controls/Basic"));
    QStringList found;
    walk(root, [&](QQuickItem *item) {
        for (const auto *child : item->children())
            if (child->inherits("QQuickToolTipAttached"))
                found.append(declared_in(item) + QStringLiteral(": the attached ToolTip"));
        // A popup's item stands for the popup that the file declared.
        const QObject *subject = item->inherits("QQuickPopupItem") && item->parent() != nullptr
                                     ? static_cast<const QObject *>(item->parent())
                                     : item;
        const QString file = declared_in(subject);
        if (!exempt(file) && kind_of(subject, kit, stock) == Kind::Stock)
            found.append(file + QStringLiteral(": ") +
                         QString::fromLatin1(subject->metaObject()->className()));
        return true;
    });
    return found;
}

QList<RunningAnimation> running_animations(QQuickWindow &window) {
    QList<RunningAnimation> found;
    QSet<QObject *> seen;
    // Items through their children in the scene and their owned objects (animations, behaviours,
    // transitions, popups), each once.
    std::function<void(QObject *)> visit = [&](QObject *object) {
        if (object == nullptr || seen.contains(object))
            return;
        seen.insert(object);
        if (runs(object)) {
            QQuickItem *item = owner(object);
            const bool shown = window.isVisible() && window.visibility() != QWindow::Minimized &&
                               (item == nullptr || item->isVisible());
            found.append({named(object) + QStringLiteral(" on ") +
                              (item != nullptr ? named(item) : QStringLiteral("no item")),
                          shown});
        }
        for (QObject *child : object->children())
            visit(child);
        if (auto *item = qobject_cast<QQuickItem *>(object))
            for (QQuickItem *child : item->childItems())
                visit(child);
    };
    visit(window.contentItem());
    return found;
}

MotionOn::MotionOn() {
    motion::force(true);
}

MotionOn::~MotionOn() {
    motion::force(std::nullopt);
}

namespace {

Drawn *drawing = nullptr;
QtMessageHandler before_drawing = nullptr;

} // namespace

// The renderer's line for a frame: "render", the region it drew as QDebug writes a QRegion (one rectangle
// "x,y wxh", or "size=n, bounds=(...) - [(...), ...]"), then its timings.
void Drawn::heard(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (drawing != nullptr && context.category != nullptr &&
        std::strcmp(context.category, "qt.scenegraph.softwarecontext.renderer") == 0 &&
        message.startsWith(QLatin1String("render"))) {
        static const QRegularExpression rect(QStringLiteral("(-?\\d+),(-?\\d+) (\\d+)x(\\d+)"));
        QRegion region;
        auto found = rect.globalMatch(message);
        if (message.contains(QLatin1String("size=")) && found.hasNext())
            found.next();
        while (found.hasNext()) {
            const auto m = found.next();
            region += QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                            m.captured(4).toInt());
        }
        drawing->frames_.push_back(region);
        return;
    }
    if (before_drawing != nullptr)
        before_drawing(type, context, message);
}

Drawn::Drawn() {
    EXPECT_EQ(drawing, nullptr) << "one record of drawn frames at a time";
    drawing = this;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.softwarecontext.renderer.debug=true"));
    before_drawing = qInstallMessageHandler(heard);
}

Drawn::~Drawn() {
    qInstallMessageHandler(before_drawing);
    QLoggingCategory::setFilterRules(QString());
    drawing = nullptr;
}

QRegion Drawn::all() const {
    QRegion out;
    for (const QRegion &r : frames_)
        out += r;
    return out;
}

QString screenshot(QQuickWindow &window, const QString &name) {
    const auto stock = stock_controls(window.contentItem());
    EXPECT_TRUE(stock.isEmpty()) << "stock controls in " << name.toStdString() << ":\n"
                                 << stock.join(QLatin1Char('\n')).toStdString();
    QDir().mkpath(QStringLiteral(WEMB_SCREENS_DIR));
    const QString path = QStringLiteral(WEMB_SCREENS_DIR "/") + name + QStringLiteral(".png");
    window.grabWindow().save(path);
    return path;
}

namespace {

// The share (0 to 1) of the pixels that the window draws over `part` (in `item`'s coordinates, cut to
// the window) which are `color`, each channel within 8: what is drawn, not what the items say.
double drawn_share(QQuickWindow &window, QQuickItem *item, QRectF part, QColor color) {
    const QImage image = window.grabWindow();
    const qreal ratio = image.devicePixelRatio();
    const QRect area = QRectF(item->mapToScene(part.topLeft()) * ratio, part.size() * ratio)
                           .toAlignedRect()
                           .intersected(image.rect());
    if (area.isEmpty())
        return 0;
    int same = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            same += std::abs(c.red() - color.red()) <= 8 && std::abs(c.green() - color.green()) <= 8 &&
                    std::abs(c.blue() - color.blue()) <= 8;
        }
    return double(same) / (area.width() * area.height());
}

} // namespace

QString edge_arrow_fault(QQuickWindow &window, QQuickItem *strip, bool forward) {
    const QString name = strip->objectName() + (forward ? QStringLiteral("-on") : QStringLiteral("-back"));
    QQuickItem *arrow = nullptr;
    QQuickItem *chevron = nullptr;
    for (QQuickItem *child : strip->childItems())
        if (child->objectName() == name)
            arrow = child;
    if (arrow == nullptr || !arrow->isVisible())
        return name + QStringLiteral(" is not shown");
    for (QQuickItem *child : arrow->childItems())
        if (child->objectName() == name + QStringLiteral("-chevron"))
            chevron = child;
    const QRectF at = arrow->mapRectToItem(strip, QRectF(0, 0, arrow->width(), arrow->height()));
    const qreal edge = forward ? strip->width() : 0;
    if (at.width() < 8 || at.top() < -0.5 || at.bottom() > strip->height() + 0.5 ||
        std::abs((forward ? at.right() : at.left()) - edge) > 0.5)
        return name + QStringLiteral(" lies off the strip's edge");
    const QColor fade = strip->property("fadeColor").value<QColor>();
    const QRectF outer(forward ? strip->width() - 3 : 0, 0, 3, strip->height());
    if (drawn_share(window, strip, outer, fade) < 0.99)
        return name + QStringLiteral("'s fade does not cover the strip's edge");
    if (chevron == nullptr ||
        drawn_share(window, chevron, QRectF(0, 0, chevron->width(), chevron->height()), fade) > 0.97)
        return name + QStringLiteral("'s chevron is not drawn");
    return {};
}

Harness::Harness() : engine_(std::make_unique<QQmlEngine>()) {
    install(*engine_);
    view_ = std::make_unique<QQuickView>(engine_.get(), nullptr);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->setColor(Qt::white);
}

Harness::~Harness() {
    // The window's items go before the engine that made them; objects whose deletion the view queued
    // (closed popups, their icons) go with each.
    view_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem *Harness::root() const {
    return view_->rootObject();
}

bool Harness::load(const QByteArray &qml, const QVariantMap &properties, QSize size) {
    // A local address: the component then loads at once, not as a network file would.
    const QUrl url = QUrl::fromLocalFile(QDir::current().filePath(QStringLiteral("view.qml")));
    QQmlComponent component(engine_.get());
    component.setData(qml, url);
    if (!component.isReady()) {
        std::fprintf(stderr, "view does not load: %s\n", qPrintable(component.errorString()));
        return false;
    }
    view_->setInitialProperties(properties);
    view_->resize(size);
    QObject *object = component.createWithInitialProperties(properties, engine_->rootContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item == nullptr) {
        std::fprintf(stderr, "view does not load: %s\n", qPrintable(component.errorString()));
        delete object;
        return false;
    }
    view_->setContent(url, &component, item);
    view_->show();
    return QTest::qWaitForWindowExposed(view_.get());
}

bool Harness::load(const QUrl &url, const QVariantMap &properties, QSize size) {
    view_->setInitialProperties(properties);
    view_->resize(size);
    view_->setSource(url);
    if (view_->status() != QQuickView::Ready) {
        for (const auto &error : view_->errors())
            std::fprintf(stderr, "view does not load: %s\n", qPrintable(error.toString()));
        return false;
    }
    view_->show();
    return QTest::qWaitForWindowExposed(view_.get());
}

namespace {

// Whether the item is part of a row a list has put away for reuse and marked so: such a row is not drawn,
// but its parts keep their names until the list takes it again.
bool put_away(const QQuickItem *item) {
    for (; item != nullptr; item = item->parentItem())
        if (item->property("pooled").toBool())
            return true;
    return false;
}

} // namespace

QQuickItem *Harness::find(const QString &id) const {
    QQuickItem *shown = nullptr;
    QQuickItem *hidden = nullptr;
    walk(view_->contentItem(), [&](QQuickItem *item) {
        if (shown != nullptr)
            return false;
        if (item->objectName() == id) {
            if (item->isVisible() && !put_away(item))
                shown = item;
            else if (hidden == nullptr)
                hidden = item;
        }
        return shown == nullptr;
    });
    return shown != nullptr ? shown : hidden;
}

QList<QQuickItem *> Harness::find_all(const QString &prefix) const {
    QList<QQuickItem *> all;
    walk(view_->contentItem(), [&](QQuickItem *item) {
        if (item->objectName().startsWith(prefix))
            all.append(item);
        return true;
    });
    return all;
}

bool Harness::click(const QString &id) {
    auto *item = find(id);
    if (item == nullptr || !item->isVisible())
        return false;
    return click_item(item);
}

void Harness::click(QQuickItem *item) {
    if (item == nullptr)
        ADD_FAILURE() << "no item to click";
    else if (const QString name = item->objectName(); !click_item(item))
        ADD_FAILURE() << "the item " << qPrintable(name)
                      << " went away or out of view when the pointer came over it";
}

namespace {

// Whether a press at `point` of the scene can reach `item`: the item is in the window's scene and shown,
// and the point is inside the window and inside every ancestor that clips its children (a list's
// rows beyond its edge exist but are cut away; a press there reaches what is drawn there).
bool reachable(QQuickItem *item, QQuickWindow &window, QPointF point) {
    if (item->window() != &window || !item->isVisible())
        return false;
    if (!QRectF(QPointF(0, 0), QSizeF(window.size())).contains(point))
        return false;
    for (QQuickItem *up = item->parentItem(); up != nullptr; up = up->parentItem())
        if (up->clip() && !up->contains(up->mapFromScene(point)))
            return false;
    return true;
}

} // namespace

bool Harness::click_item(QQuickItem *item) {
    const QPointer<QQuickItem> alive(item);
    // As a user's hand: the pointer comes to the item, the window shows what the hover changed, and the
    // button goes down where the item is then. Places are read only once the window's items are
    // polished: positioners, lists and menus lay out their children only then, so a place read before
    // is where a new or grown item is not. An item taken out of the scene (a loader's that went
    // inactive) lives on until its deletion is delivered, so it counts as gone once it left the window.
    auto centre = [&] { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); };
    settle_layout();
    if (!alive || !reachable(item, *view_, centre()))
        return false;
    QTest::mouseMove(view_.get(), centre().toPoint());
    settle_layout();
    if (!alive || !reachable(item, *view_, centre()))
        return false;
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, centre().toPoint());
    park_pointer();
    return true;
}

void settle_windows() {
    QCoreApplication::processEvents();
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick != nullptr && quick->isExposed())
            (void)QQuickTest::qWaitForPolish(quick);
    QCoreApplication::processEvents();
}

void Harness::settle_layout() {
    QCoreApplication::processEvents();
    if (view_->isExposed())
        (void)QQuickTest::qWaitForPolish(view_.get());
}

void Harness::park_pointer() {
    QTest::mouseMove(view_.get(), QPoint(-50, -50));
}

bool Harness::press(std::string_view keystroke) {
    auto stroke = Keystroke::parse(keystroke);
    if (!stroke)
        return false;
    QTest::keyClick(view_.get(), Qt::Key(stroke->key), stroke->modifiers);
    return true;
}

void Harness::click_at(QPointF point) {
    QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
    park_pointer();
}

void Harness::type(const QString &text) {
    // One press and release per character, with the character as the event's text (Cyrillic too).
    for (const QChar c : text) {
        const auto key =
            c.isLetterOrNumber() && c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, view_.get(), key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, view_.get(), key, QString(c), Qt::NoModifier);
    }
}

bool Harness::wait_until(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    return wemb_runtime::testing::hold_within(
        condition, timeout,
        [] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QTest::qWait(5);
        },
        std::chrono::milliseconds(15));
}

} // namespace wemb::ui::testing
