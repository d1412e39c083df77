// At rest nothing animates: an animation runs only while its item is shown and something moves.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

#include "runtime/tests/wait.hpp"
#include "ui/focus.hpp"
#include "ui/heap.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme.hpp"

namespace wemb::ui {
namespace {

QStringList hidden(const QList<testing::RunningAnimation> &running) {
    QStringList out;
    for (const auto &r : running)
        if (!r.shown)
            out << r.what;
    return out;
}

const QByteArray kDots = R"(
import QtQuick
import Wemb.Ui
Column {
    property alias rowShown: row.visible
    property alias typing: own.visible
    TypingDots { objectName: "shown" }
    TypingDots { id: own; objectName: "own"; visible: false }
    Item {
        id: row
        visible: false
        width: 40; height: 10
        TypingDots { objectName: "in-hidden-row" }
    }
    Loader { active: false; sourceComponent: TypingDots {} }
}
)";

TEST(Rest, TypingDotsRunOnlyWhileShown) {
    testing::MotionOn motion;
    theme::init(false, 1.0);
    testing::Harness harness;
    ASSERT_TRUE(harness.load(kDots, {}, {200, 100}));
    auto running = harness.running_animations();
    ASSERT_EQ(running.size(), 1) << "only the shown dots move";
    EXPECT_TRUE(running[0].shown);
    EXPECT_TRUE(running[0].what.contains(QStringLiteral("'shown'"))) << running[0].what.toStdString();

    // Dots that come into view start; dots that go stop.
    harness.root()->setProperty("rowShown", true);
    harness.root()->setProperty("typing", true);
    EXPECT_EQ(harness.running_animations().size(), 3);
    harness.root()->setProperty("rowShown", false);
    harness.root()->setProperty("typing", false);
    harness.find(QStringLiteral("shown"))->setVisible(false);
    EXPECT_TRUE(harness.running_animations().isEmpty());
    EXPECT_TRUE(hidden(harness.running_animations()).isEmpty());

    // A hidden window moves nothing either.
    harness.find(QStringLiteral("shown"))->setVisible(true);
    ASSERT_EQ(harness.running_animations().size(), 1);
    harness.window().hide();
    EXPECT_TRUE(harness.running_animations().isEmpty());
}

TEST(Rest, AnAnimationOnAHiddenItemIsFound) {
    // The check itself: an endless animation behind a hidden parent is found as hidden, one on a shown
    // item as shown.
    theme::init(false, 1.0);
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Item {
    Item {
        visible: false
        Rectangle {
            objectName: "spinner"
            NumberAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
        }
    }
    Rectangle {
        objectName: "pulse"
        NumberAnimation on opacity { from: 1; to: 0.5; duration: 1000; loops: Animation.Infinite }
    }
}
)",
                             {}, {200, 100}));
    const auto running = harness.running_animations();
    ASSERT_EQ(running.size(), 2);
    EXPECT_EQ(hidden(running), QStringList{running[0].shown ? running[1].what : running[0].what});
    EXPECT_TRUE(hidden(running).first().contains(QStringLiteral("'spinner'")));
}

const QByteArray kMade = R"(
import QtQuick
import Wemb.Ui
Item {
    id: view
    property string place: "home"
    property int tick: 0
    property real bar: 40
    Rectangle {
        id: pane
        objectName: "pane"
        OneShot {
            objectName: "fade"; target: pane; property: "opacity"; from: 0.35; to: 1
            key: { view.tick; return view.place }
        }
    }
    Item {
        visible: false
        Rectangle {
            id: photo
            OneShot { objectName: "hidden-fade"; target: photo; property: "opacity"; from: 0; to: 1; key: view.place }
        }
    }
    SpringValue { objectName: "bar"; target: view.bar }
}
)";

TEST(Rest, AViewIsMadeAtRestAndMovesOnlyForAChange) {
    // Every frame of a running animation redraws the whole window: what an item is made with is where
    // it starts, and a fade on a hidden item is never run.
    testing::MotionOn motion;
    theme::init(false, 1.0);
    testing::Harness harness;
    ASSERT_TRUE(harness.load(kMade, {}, {200, 100}));
    auto names = [&harness] {
        QStringList out;
        for (const auto &r : harness.running_animations())
            out << r.what;
        return out.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(names(), "");
    auto *spring = harness.root()->findChild<QObject *>(QStringLiteral("bar"));
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->property("value").toDouble(), 40.0);

    // A binding that gives the same key again is no change.
    harness.root()->setProperty("tick", 1);
    EXPECT_EQ(names(), "");

    harness.root()->setProperty("place", QStringLiteral("chat"));
    harness.root()->setProperty("bar", 8.0);
    const auto moving = harness.running_animations();
    EXPECT_EQ(moving.size(), 2) << names();
    for (const auto &r : moving)
        EXPECT_TRUE(r.shown) << r.what.toStdString();
    EXPECT_TRUE(harness.root()->findChild<QObject *>(QStringLiteral("fade"))->property("running").toBool());
    EXPECT_TRUE(spring->property("running").toBool());
}

TEST(Rest, WhatWaitsForRestComesOnceAfterTheLastFrame) {
    theme::init(false, 1.0);
    testing::Harness harness;
    ASSERT_TRUE(harness.load("import QtQuick\nRectangle { color: \"red\" }", {}, {100, 100}));
    int rests = 0;
    heap::when_at_rest(harness.window(), std::chrono::milliseconds(150), [&] { ++rests; });
    // Waits for the next rest, then a rest several times as long, which brings nothing more: an idle
    // window wakes for nothing.
    auto settle = [&](int expected) {
        wemb_runtime::testing::hold_within([&] { return rests >= expected; }, std::chrono::seconds(5),
                                           [] { QTest::qWait(20); }, std::chrono::milliseconds(20));
        const int came = rests;
        QTest::qWait(600);
        EXPECT_EQ(rests, came) << "again without a frame";
        return came;
    };
    harness.window().update();
    EXPECT_EQ(settle(1), 1);
    // A change drawn ends the rest; another comes after it.
    harness.root()->setProperty("color", QColor(Qt::blue));
    EXPECT_GE(settle(2), 2);
}

// A focused field's caret blinks while the keyboard is in use and rests with it: the window then draws
// nothing until a key comes again.
TEST(Rest, AFocusedFieldsCaretRestsWithTheKeyboard) {
    theme::init(false, 1.0);
    testing::Harness harness;
    ASSERT_TRUE(harness.load(
        "import QtQuick\nTextEdit { objectName: \"field\"; text: \"слово\"; focus: true }", {}, {200, 60}));
    harness.window().requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.window().isActive(); }));
    const int blinking = QGuiApplication::styleHints()->cursorFlashTime();
    ASSERT_GT(blinking, 0);
    FocusFollower follower(harness.window(), nullptr, std::chrono::milliseconds(400));
    int frames = 0;
    QObject::connect(&harness.window(), &QQuickWindow::frameSwapped, &harness.window(), [&] { ++frames; });
    QTest::qWait(300);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), blinking) << "blinks while typed in";
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::styleHints()->cursorFlashTime() == 0; }));
    QTest::qWait(200);
    frames = 0;
    QTest::qWait(1200);
    EXPECT_EQ(frames, 0) << "a resting caret draws nothing";
    QTest::keyClick(&harness.window(), Qt::Key_Right);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), blinking);
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::styleHints()->cursorFlashTime() == 0; }));
}

} // namespace
} // namespace wemb::ui
