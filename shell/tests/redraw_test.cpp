// What the whole window draws when a key lands in the composer and when the window changes its size,
// read from what the renderer drew: a key redraws the composer and the chat list's draft line, nothing of
// the timeline, the rail or the faces; a new size is drawn in one frame.
#include "shell/tests/support.hpp"
#include "ui/testing/harness.hpp"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <chrono>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;

// Runs the window's events until it has drawn no frame for `quiet`.
void rest(QQuickWindow &window, std::chrono::milliseconds quiet = 400ms) {
    QElapsedTimer since;
    since.start();
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { since.restart(); });
    QElapsedTimer guard;
    guard.start();
    while (since.elapsed() < quiet.count() && guard.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QObject::disconnect(c);
}

QRect in_scene(const QQuickItem *item) {
    return item->mapRectToScene(item->boundingRect()).toAlignedRect();
}

// A region's rectangles, for the failure's message.
QString rectangles(const QRegion &region) {
    QString out;
    for (const QRect &r : region)
        out += QStringLiteral(" %1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return out;
}

// The drawn items that a region covers, for the failure's message.
QString covered(QQuickItem *item, const QRegion &region) {
    QString out;
    if (item == nullptr || !item->isVisible())
        return out;
    if (item->flags().testFlag(QQuickItem::ItemHasContents) && region.intersects(in_scene(item)))
        out += QStringLiteral(" %1 \"%2\"")
                   .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName());
    for (QQuickItem *child : item->childItems())
        out += covered(child, region);
    return out;
}

struct OpenDialog : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(shown.shell);
        ASSERT_TRUE(testing::press(h, QStringLiteral("chat-202")));
        ASSERT_TRUE(testing::until([&] { return h.find(QStringLiteral("row-739")) != nullptr; }));
        h.park_pointer();
        // The dialog opens at its unread messages: its end is where the jump button takes it, and where
        // the read marks that change the button's count are settled.
        if (testing::shown(h, QStringLiteral("to-end")))
            h.click(QStringLiteral("to-end"));
        ASSERT_TRUE(testing::until([&] { return !testing::shown(h, QStringLiteral("to-end")); }));
        rest(*shown.window.window());
    }

    testing::DemoWindow shown;
    ui::testing::Harness &h = shown.h;
};

TEST_F(OpenDialog, AKeyRedrawsTheComposerAndTheDraftLineAlone) {
    ui::testing::Drawn drawn;
    h.type(QStringLiteral("з"));
    // The send button comes with the key, well before the pause after which the draft is kept.
    EXPECT_TRUE(h.wait_until([&] { return testing::shown(h, QStringLiteral("send")); }, 500ms));
    // The key's own frame, then the store's change once the core has kept the draft.
    ASSERT_TRUE(testing::until([&] {
        const store::Chat *row = shown.store().lists.find_chat(202);
        return row != nullptr && row->draft == QStringLiteral("з");
    })) << "the draft is kept";
    rest(*shown.window.window());
    ASSERT_FALSE(drawn.frames().isEmpty()) << "the key was drawn";
    const QRegion allowed = QRegion(in_scene(h.find(QStringLiteral("composer-bar")))) +
                            in_scene(h.find(QStringLiteral("chat-202")));
    const QRegion stray = drawn.all() - allowed;
    EXPECT_TRUE(stray.isEmpty()) << "drawn beside the composer and the draft line:"
                                 << rectangles(stray).toStdString() << "; over"
                                 << covered(shown.window.window()->contentItem(), stray).toStdString();
}

TEST_F(OpenDialog, ANewSizeIsDrawnInOneFrame) {
    QQuickWindow &window = *shown.window.window();
    for (const QSize size : {QSize(1180, 740), QSize(1280, 800), QSize(1000, 700)}) {
        ui::testing::Drawn drawn;
        window.resize(size);
        rest(window);
        // Frames that drew nothing, and the composer's blinking cursor, show nothing new of the size.
        const QRect composer = in_scene(h.find(QStringLiteral("composer")));
        QString frames;
        int drawing = 0;
        for (const QRegion &frame : drawn.frames()) {
            if (frame.isEmpty() || (frame - composer).isEmpty())
                continue;
            ++drawing;
            frames += QStringLiteral(";") + rectangles(frame);
        }
        EXPECT_EQ(drawing, 1) << size.width() << "x" << size.height() << frames.toStdString();
        EXPECT_EQ(h.root()->width(), size.width());
    }
    h.screenshot(QStringLiteral("redraw-resized"));
}

} // namespace
} // namespace wemb::shell
