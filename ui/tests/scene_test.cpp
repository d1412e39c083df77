/*
 * Loads small QML scenes into an off-screen test window, drives them with clicks and keys sent by
 * object name or to the focused item, and checks what comes back in C++ objects and item
 * properties. The scene tests create a harness, load a scene and act on it, waiting where a dialog
 * opens or is destroyed later than the call that caused it. The toast test replaces the clock so
 * that time moves only when told to. Two further tests need no window and check the row-height,
 * key and placement arithmetic on plain numbers.
 */
#include <QQmlComponent>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include "ui/clock.hpp"
#include "ui/input.hpp"
#include "ui/placement.hpp"
#include "ui/root.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme.hpp"

namespace wemb::ui {
namespace {

// Stands for an application object behind a scene: QML calls `press` and `send`, and the test
// reads the totals back in C++. A Q_OBJECT class declared in a .cpp file needs the
// `scene_test.moc` include at the end, or its meta-object is not built.
class Counter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int clicks READ clicks NOTIFY clicks_changed)
    Q_PROPERTY(QStringList sent READ sent NOTIFY sent_changed)

public:
    int clicks() const { return clicks_; }
    QStringList sent() const { return sent_; }
    Q_INVOKABLE void press() {
        ++clicks_;
        // The scene's `text: counter.clicks` is a binding and is read again only on this signal;
        // without it the label would stay at 0 while the C++ count rose.
        Q_EMIT clicks_changed();
    }
    Q_INVOKABLE void send(const QString &text) {
        // Submitted texts are appended rather than replaced, so a text sent twice or sent too
        // early shows up when the whole list is compared.
        sent_ << text;
        Q_EMIT sent_changed();
    }

Q_SIGNALS:
    void clicks_changed();
    void sent_changed();

private:
    int clicks_ = 0;
    QStringList sent_;
};

TEST(Scene, AClickByIdReachesTheCppObject) {
    testing::Harness harness;
    Counter counter;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import QtQuick.Controls
import Wemb.Ui
WindowRoot {
    required property QtObject counter
    Column {
        anchors.centerIn: parent
        spacing: 12
        PushButton { objectName: "press-me"; text: "Нажать"; onClicked: counter.press() }
        Text { objectName: "count"; text: counter.clicks }
    }
}
)",
                             {{QStringLiteral("counter"), QVariant::fromValue<QObject *>(&counter)}}));
    EXPECT_TRUE(harness.click(QStringLiteral("press-me")));
    EXPECT_TRUE(harness.click(QStringLiteral("press-me")));
    EXPECT_EQ(counter.clicks(), 2);
    // Closes the loop: two clicks went from QML into C++, and the new count came back through the
    // notify signal into the label, as text "2".
    EXPECT_EQ(harness.find(QStringLiteral("count"))->property("text").toString(), QStringLiteral("2"));
    // A name that no item has gives false instead of a crash, which is why the clicks above are
    // checked by their result.
    EXPECT_FALSE(harness.click(QStringLiteral("no-such-item")));
    harness.screenshot(QStringLiteral("ui-click"));
}

TEST(Scene, TheTextBoxSendsOnEnterBreaksOnShiftEnterAndGrowsToItsRows) {
    testing::Harness harness;
    Counter counter;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
WindowRoot {
    required property QtObject counter
    Rectangle {
        anchors.bottom: parent.bottom; anchors.bottomMargin: 20; x: 20
        width: 400; height: box.height + 12; radius: 12; color: "#eef1f6"
        TextBox {
            id: box; objectName: "box"
            x: 6; y: 6; width: 388; maxRows: 3
            onSubmitted: (text) => { counter.send(text); box.text = "" }
        }
    }
}
)",
                             {{QStringLiteral("counter"), QVariant::fromValue<QObject *>(&counter)}}));
    auto *box = harness.find(QStringLiteral("box"));
    // The inner editing area takes its object name from the box's own, "box" plus "-area". Keys,
    // text, font and line count are looked at there, the height on the box.
    auto *area = harness.find(QStringLiteral("box-area"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(area, nullptr);
    area->forceActiveFocus();
    // Measured while empty; the later heights are compared with this and with the two-row height,
    // so the test holds for whatever font and padding the platform gives.
    const qreal one_row = box->height();

    harness.type(QStringLiteral("Привет "));
    // An emoji comes in one key event, as an input method gives it.
    QTest::sendKeyEvent(QTest::Press, &harness.window(), Qt::Key_unknown, QStringLiteral("😀"),
                        Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, &harness.window(), Qt::Key_unknown, QStringLiteral("😀"),
                        Qt::NoModifier);
    harness.press("shift-enter");
    harness.type(QStringLiteral("two"));
    // Shift+Enter has to add a line without submitting, so nothing may have reached the counter so
    // far.
    EXPECT_TRUE(counter.sent().isEmpty());
    EXPECT_EQ(area->property("text").toString(), QStringLiteral("Привет 😀\ntwo"));
    // Emoji come in the colour font where the text's own has none, as in the messages.
    EXPECT_TRUE(
        area->property("font").value<QFont>().families().contains(QString::fromLatin1(theme::kEmojiFamily)));
    const qreal two_rows = box->height();
    EXPECT_GT(two_rows, one_row);

    // Two lines are there already, so four more make six, twice the `maxRows: 3` of the scene.
    for (int i = 0; i < 4; ++i) {
        harness.press("shift-enter");
        harness.type(QStringLiteral("more"));
    }
    EXPECT_EQ(area->property("lineCount").toInt(), 6);
    // Six lines are drawn in a box three rows high: the one-row height plus two row steps. With
    // rows of 20 and one row at 28, that would be 28 + 2 * 20 = 68.
    EXPECT_DOUBLE_EQ(box->height(), one_row + 2 * (two_rows - one_row));
    harness.screenshot(QStringLiteral("ui-text-box"));

    harness.press("enter");
    // Exactly one submission, with the line breaks kept. The scene's handler then clears
    // `box.text`, so the area is empty and the box shrinks back to one row.
    EXPECT_EQ(counter.sent(), QStringList{QStringLiteral("Привет 😀\ntwo\nmore\nmore\nmore\nmore")});
    EXPECT_EQ(area->property("text").toString(), QString());
    EXPECT_EQ(box->height(), one_row);
}

TEST(Input, RowsAreClampedBetweenOneAndTheMost) {
    // The height is the rows, held between 1 and the maximum of 6, times 20, plus 8. No rows count
    // as one, giving 28; four give 4 * 20 + 8 = 88; nine are cut to six, giving 128.
    EXPECT_EQ(input::height(0, 6, 20, 8), 28);
    EXPECT_EQ(input::height(4, 6, 20, 8), 88);
    EXPECT_EQ(input::height(9, 6, 20, 8), 128);
    EXPECT_TRUE(input::enter_sends(Qt::NoModifier));
    EXPECT_TRUE(input::enter_sends(Qt::ControlModifier));
    EXPECT_FALSE(input::enter_sends(Qt::ShiftModifier));
    EXPECT_TRUE(input::tab_types(Qt::ControlModifier));
    EXPECT_FALSE(input::tab_types(Qt::NoModifier));
    EXPECT_FALSE(input::tab_types(Qt::ShiftModifier));
    // The keypad's Enter arrives with KeypadModifier set, and that must still count as a plain
    // Enter, while Shift must not.
    EXPECT_TRUE(input::plain_enter(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_FALSE(input::plain_enter(Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_FALSE(input::plain_enter(Qt::Key_Space, Qt::NoModifier));
}

TEST(Scene, EscapeClosesTheDialogsTopFirst) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import QtQuick.Controls
import Wemb.Ui
WindowRoot {
    id: root
    property Component first: Dialog { objectName: "first"; width: 420; height: 260; Text { text: "Первый" } }
    property Component second: Dialog { objectName: "second"; width: 300; height: 160; Text { text: "Второй" } }
    TextInput { objectName: "field"; width: 200; height: 20 }
}
)"));
    auto *root = RootItem::of(&harness.window());
    ASSERT_NE(root, nullptr);
    DialogStack &dialogs = *root->dialogs();
    auto *first = root->property("first").value<QQmlComponent *>();
    auto *second = root->property("second").value<QQmlComponent *>();
    // Both are held by QPointer, which turns null when the object is destroyed; that is how the
    // test sees that a closed dialog is deleted and not merely hidden.
    QPointer<QObject> a = dialogs.open(first);
    QPointer<QObject> b = dialogs.open(second);
    ASSERT_TRUE(a && b);
    // `opened` turns true once the opening transition has ended, so Escape below meets a dialog
    // that is fully open.
    ASSERT_TRUE(harness.wait_until([&] { return b->property("opened").toBool(); }));
    EXPECT_EQ(dialogs.count(), 2);
    EXPECT_EQ(dialogs.top(), b.data());
    harness.screenshot(QStringLiteral("ui-dialogs"));

    harness.press("escape");
    // The stack drops its entry at once, while the object itself goes later; the count is
    // therefore checked directly and the deletion is waited for.
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.top(), a.data());
    ASSERT_TRUE(harness.wait_until([&] { return b.isNull(); }));
    EXPECT_TRUE(a->property("visible").toBool());

    harness.press("escape");
    EXPECT_EQ(dialogs.count(), 0);
    ASSERT_TRUE(harness.wait_until([&] { return a.isNull(); }));

    // With no dialog open, Escape goes on to the focused item.
    EXPECT_FALSE(dialogs.close_top());
    harness.find(QStringLiteral("field"))->forceActiveFocus();
    harness.press("escape");
    EXPECT_EQ(dialogs.count(), 0);
}

TEST(Scene, ADialogWithARequiredPropertyOpensAndItsOwnButtonLeavesTheStack) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import QtQuick.Controls
import Wemb.Ui
WindowRoot {
    property Component confirm: Dialog {
        id: confirm
        required property string question
        width: 300; height: 160
        PushButton { objectName: "confirm-cancel"; text: confirm.question; onClicked: confirm.close() }
    }
}
)"));
    auto *root = RootItem::of(&harness.window());
    // A component with a required property can't be created unless the value is there from the
    // start, so it is passed with `open` instead of being set afterwards.
    QPointer<QObject> dialog =
        root->dialogs()->open(root->property("confirm").value<QQmlComponent *>(),
                              {{QStringLiteral("question"), QStringLiteral("Удалить?")}});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("question").toString(), "Удалить?");
    ASSERT_TRUE(harness.wait_until([&] { return dialog->property("opened").toBool(); }));
    // The button calls the dialog's own `close()` and not the stack; the stack must still notice
    // it and drop its entry, or the count below would stay at 1.
    EXPECT_TRUE(harness.click(QStringLiteral("confirm-cancel")));
    ASSERT_TRUE(harness.wait_until([&] { return dialog.isNull(); }));
    EXPECT_EQ(root->dialogs()->count(), 0);
}

TEST(Scene, ToastsShowForTheirTimeAndTheOldestMakesRoom) {
    store::VirtualClock manual;
    // Put in place before the harness, so the scene lives wholly under the manual clock and is
    // torn down before the real one returns.
    ClockScope scope(manual);
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
WindowRoot {}
)"));
    Toasts &toasts = *RootItem::of(&harness.window())->toasts();
    toasts.push(QStringLiteral("Ссылка скопирована"));
    manual.advance(Millis(1000));
    toasts.push(QStringLiteral("Не удалось отправить жалобу"), Toasts::Kind::Error);
    ASSERT_TRUE(harness.wait_until([&] { return harness.find_all(QStringLiteral("toast-")).size() == 2; }));
    harness.screenshot(QStringLiteral("ui-toasts"));

    // The first toast has now been up for exactly `kShown` and goes; the second came 1000 ms later
    // and has that much left.
    manual.advance(Toasts::kShown - Millis(1000));
    EXPECT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.text(0), QStringLiteral("Не удалось отправить жалобу"));
    // Pushes "0" up to the number `kMost`, one more than fit. The error toast and then "0" are
    // pushed out, which leaves "1" as the oldest.
    for (int i = 0; i < Toasts::kMost + 1; ++i)
        toasts.push(QString::number(i));
    EXPECT_EQ(toasts.count(), Toasts::kMost);
    EXPECT_EQ(toasts.text(0), QStringLiteral("1"));
}

TEST(Placement, PopoversFlipWhenTheirSideDoesNotFitAndStayInside) {
    // The expected points follow from a gap of 6 between anchor and card and a margin of 8 to the
    // window. The first is centred at 100 + 20 - 100 = 20, with its top at 100 + 20 + 6 = 126.
    const QSizeF window(960, 600);
    const QSizeF card(200, 100);
    // Room below: below the anchor, centred on it.
    EXPECT_EQ(placement::popover({100, 100, 40, 20}, card, window, placement::Side::Below), QPointF(20, 126));
    // No room below: above.
    EXPECT_EQ(placement::popover({400, 560, 40, 20}, card, window, placement::Side::Below),
              QPointF(320, 454));
    // Near the right edge: slid left to stay 8 inside.
    EXPECT_EQ(placement::popover({930, 100, 20, 20}, card, window, placement::Side::Below),
              QPointF(752, 126));
    // To the right unless only the left fits.
    EXPECT_EQ(placement::popover({100, 100, 40, 20}, card, window, placement::Side::Right),
              QPointF(146, 100));
    // On the right the card would end at 800 + 40 + 6 + 200 = 1046, past 960, so it goes left to
    // 800 - 6 - 200 = 594.
    EXPECT_EQ(placement::popover({800, 100, 40, 20}, card, window, placement::Side::Right),
              QPointF(594, 100));
    // Larger than the window: at the margin.
    EXPECT_EQ(placement::popover({100, 100, 40, 20}, {1000, 100}, window, placement::Side::Below).x(), 8);

    // A menu opens with its corner at the point and flips over it on an axis that lacks room: 900
    // - 200 = 700 and 580 - 100 = 480. A menu too tall either way starts at the margin, 8.
    EXPECT_EQ(placement::menu({100, 100}, card, window), QPointF(100, 100));
    EXPECT_EQ(placement::menu({900, 580}, card, window), QPointF(700, 480));
    EXPECT_EQ(placement::menu({100, 550}, {200, 700}, window), QPointF(100, 8));
}

} // namespace
} // namespace wemb::ui

#include "scene_test.moc"
