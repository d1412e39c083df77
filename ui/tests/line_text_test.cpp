// The one-line text item: its cut and pictures, one shaping per text, and its look beside the kit's label
// and the emoji text.
#include <QFontMetricsF>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "ui/line_text.hpp"
#include "ui/testing/harness.hpp"

namespace wemb::ui {
namespace {

constexpr QChar kEllipsis(0x2026);

TEST(LineText, ANarrowLineEndsInAnEllipsisAndPaintsOnlyThePicturesBeforeTheCut) {
    LineText text;
    text.set_emoji(true);
    text.set_text(QStringLiteral("Привет 😀 и ещё долгий путь 👍 до конца строки"));
    const qreal full = text.implicitWidth();
    EXPECT_TRUE(text.shown().contains(QStringLiteral("\u2003\u2009"))) << "the emoji are placeholders";
    EXPECT_EQ(text.pictures_shown(), 2u);
    struct Case {
        qreal width;
        bool cut;
        std::size_t pictures;
    };
    const qreal first = QFontMetricsF(text.font()).horizontalAdvance(QStringLiteral("Прив"));
    for (const Case &c :
         {Case{full + 10, false, 2}, Case{full * 0.6, true, 1}, Case{first, true, 0}, Case{full, false, 2}}) {
        text.setWidth(c.width);
        EXPECT_EQ(text.shown().endsWith(kEllipsis), c.cut) << c.width;
        EXPECT_EQ(text.pictures_shown(), c.pictures) << c.width;
        EXPECT_EQ(text.implicitWidth(), full) << "the natural width stays the whole line's";
    }
    // Without pictures the font draws the emoji: the text is laid out as it stands.
    text.set_emoji(false);
    EXPECT_EQ(text.shown(), text.text());
    EXPECT_EQ(text.pictures_shown(), 0u);
}

TEST(LineText, ALineBreakEndsTheLineInAnEllipsis) {
    LineText text;
    for (const QString &broken : {QStringLiteral("первая\nвторая"), QStringLiteral("первая\u2028вторая")}) {
        text.set_text(broken);
        EXPECT_EQ(text.shown(), QStringLiteral("первая") + kEllipsis);
        EXPECT_LT(text.implicitHeight(), 1.6 * text.font().pixelSize()) << "one line high";
    }
}

TEST(LineText, TheLineIsShapedOnceAndCutOnceForTheWidthItSettlesOn) {
    LineText text;
    const std::size_t before = text.layouts;
    text.set_text(QStringLiteral("Длинный текст последнего сообщения, который не помещается"));
    EXPECT_EQ(text.layouts, before + 1);
    // A binding that passes through widths before the frame: the cut waits for the frame.
    for (const qreal width : {40.0, 120.0, 80.0})
        text.setWidth(width);
    EXPECT_EQ(text.layouts, before + 1);
    EXPECT_TRUE(text.shown().endsWith(kEllipsis));
    EXPECT_EQ(text.layouts, before + 2);
    EXPECT_TRUE(text.shown().endsWith(kEllipsis));
    text.setWidth(text.implicitWidth());
    EXPECT_FALSE(text.shown().endsWith(kEllipsis));
    EXPECT_EQ(text.layouts, before + 2) << "a line that fits is the one shaped first";
}

// How many pixels of the item `a` differ from those of the item `b` in the window's grab, over a's size.
int differing(testing::Harness &harness, const QString &a, const QString &b) {
    const QImage shot = harness.window().grabWindow();
    const qreal ratio = shot.devicePixelRatio();
    QQuickItem *x = harness.find(a), *y = harness.find(b);
    if (!x || !y)
        return -1;
    const QPoint p = (x->mapToScene(QPointF(0, 0)) * ratio).toPoint(),
                 q = (y->mapToScene(QPointF(0, 0)) * ratio).toPoint();
    int differ = 0;
    for (int row = 0; row < int(x->height() * ratio); ++row)
        for (int column = 0; column < int(x->width() * ratio); ++column)
            differ += shot.pixel(p.x() + column, p.y() + row) != shot.pixel(q.x() + column, q.y() + row);
    return differ;
}

// Side by side with the kit's label in its font, a line is as high and draws the same pixels: left to
// right and right to left, cut, with the font's emoji, and empty.
TEST(LineText, DrawsAsTheLabelDraws) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: "#F9FAFC"
    Repeater {
        model: ["Привет, как дела?", "שלום לכולם", "Пара в 10:00 🎉", "", "Длинный текст, который никак не помещается в строку"]
        Item {
            required property string modelData
            required property int index
            y: 10 + index * 30
            Label { objectName: "label-" + index; x: 10; width: 200; role: TextRole.Caption; text: modelData; elide: Text.ElideRight; maximumLineCount: 1; color: "#151A22" }
            LineText { objectName: "line-" + index; x: 240; width: 200; role: TextRole.Caption; text: modelData; color: "#151A22" }
        }
    }
}
)",
                             {}, {460, 170}));
    harness.settle_layout();
    for (int i = 0; i < 5; ++i) {
        const QString label = QStringLiteral("label-%1").arg(i), line = QStringLiteral("line-%1").arg(i);
        EXPECT_EQ(harness.find(line)->implicitHeight(), harness.find(label)->implicitHeight()) << i;
        EXPECT_EQ(differing(harness, label, line), 0) << i;
    }
    harness.screenshot(QStringLiteral("ui-line-text"));
}

// Left-aligned with pictured emoji, a line draws what an emoji text in the theme's font draws: pictures,
// a right-to-left text at the left, a cut.
TEST(LineText, LeftAlignedWithPicturesDrawsAsTheEmojiTextDraws) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: "#F9FAFC"
    Repeater {
        model: ["Учебная группа 😀 ПМИ-21", "מתמטיקה בדידה 4", "Очень длинное имя собеседника, которое не помещается"]
        Item {
            required property string modelData
            required property int index
            y: 10 + index * 30
            EmojiText { objectName: "emoji-" + index; x: 10; width: 200; height: implicitHeight; elide: true; source: modelData; font: Theme.textFont(TextRole.Name); color: "#151A22" }
            LineText { objectName: "line-" + index; x: 240; width: 200; height: implicitHeight; role: TextRole.Name; emoji: true; leftAligned: true; text: modelData; color: "#151A22" }
        }
    }
}
)",
                             {}, {460, 110}));
    harness.settle_layout();
    for (int i = 0; i < 3; ++i) {
        const QString emoji = QStringLiteral("emoji-%1").arg(i), line = QStringLiteral("line-%1").arg(i);
        EXPECT_EQ(harness.find(line)->height(), harness.find(emoji)->height()) << i;
        EXPECT_EQ(differing(harness, emoji, line), 0) << i;
    }
    harness.screenshot(QStringLiteral("ui-line-text-left"));
}

} // namespace
} // namespace wemb::ui
