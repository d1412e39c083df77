#include <QQuickItem>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ui/styled_text.hpp"
#include "ui/testing/harness.hpp"

namespace wemb::ui {
namespace {

const QString kText = QStringLiteral("Смотри example.org и @anna, а ещё `код` и спойлер");

QList<TextRun> runs() {
    const QByteArray bytes = kText.toUtf8();
    auto run = [&](const char *part) {
        TextRun r;
        r.start = int(bytes.indexOf(part));
        r.length = int(QByteArray(part).size());
        return r;
    };
    TextRun bold = run("Смотри");
    bold.weight = 700;
    bold.italic = true;
    TextRun link = run("example.org");
    link.underline = true;
    link.link = QStringLiteral("https://example.org");
    TextRun mention = run("@anna");
    mention.weight = 600;
    mention.mention = true;
    mention.color = QColor("#2F9E44");
    TextRun code = run("`код`");
    code.code = true;
    TextRun spoiler = run("спойлер");
    spoiler.spoiler = true;
    return {bold, link, mention, code, spoiler};
}

class StyledTextScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: "#F9FAFC"
    StyledText { objectName: "text"; x: 20; y: 20; width: 300; font.pixelSize: 16; color: "#151A22" }
}
)",
                                 {}, {360, 160}));
        item = qobject_cast<StyledText *>(harness.find(QStringLiteral("text")));
        ASSERT_NE(item, nullptr);
        item->set_text(kText);
        item->set_runs(runs());
    }
    // The centre of the bytes [start, start + length) on their line, in window coordinates.
    QPointF centre_of(int start, int length) {
        auto a = item->position(start);
        auto b = item->position(start + length);
        EXPECT_TRUE(a && b);
        EXPECT_EQ(a->y(), b->y());
        return item->mapToScene(QPointF((a->x() + b->x()) / 2, a->y() + item->line_height() / 2));
    }

    testing::Harness harness;
    StyledText *item = nullptr;
};

TEST_F(StyledTextScene, AClickOnALinkOrAMentionReportsItsRangeAndPlainTextReportsNothing) {
    QSignalSpy activated(item, &StyledText::activated);
    const auto all = runs();
    for (const TextRun &run : {all[1], all[2]}) {
        harness.click_at(centre_of(run.start, run.length));
        ASSERT_EQ(activated.size(), 1) << run.start;
        EXPECT_EQ(activated.takeFirst(), (QVariantList{run.start, run.length}));
    }
    // Bold text and code are not clickable.
    harness.click_at(centre_of(0, 12));
    harness.click_at(centre_of(all[3].start, all[3].length));
    // Past the end of a line.
    harness.click_at(item->mapToScene(QPointF(299, 2)));
    EXPECT_EQ(activated.size(), 0);
    harness.screenshot(QStringLiteral("ui-styled-text"));
}

TEST_F(StyledTextScene, PositionsLieOnlyOnCharacterBoundaries) {
    EXPECT_EQ(item->position(0), QPointF(0, 0));
    EXPECT_TRUE(item->position(2));  // after the first Cyrillic letter
    EXPECT_FALSE(item->position(1)); // inside it
    EXPECT_TRUE(item->position(int(kText.toUtf8().size())));
    EXPECT_FALSE(item->position(int(kText.toUtf8().size()) + 1));
    // The text wraps inside the item's width.
    EXPECT_GT(item->implicitHeight(), 1.5 * item->line_height());
    EXPECT_LE(item->position(int(kText.toUtf8().size()))->x(), 300);
}

TEST_F(StyledTextScene, APictureLiesCentredOverItsPlaceholder) {
    // An emoji's placeholder: EM SPACE and THIN SPACE, 6 bytes.
    item->set_runs({});
    item->set_text(QStringLiteral("a\u2003\u2009b"));
    QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    item->set_pictures({TextPicture{1, 6, red}});
    const QImage shot = harness.window().grabWindow();
    const QPointF a = *item->position(1);
    const QPointF b = *item->position(7);
    const QPointF middle = item->mapToScene(QPointF((a.x() + b.x()) / 2, item->line_height() / 2));
    const QPointF outside = item->mapToScene(QPointF(b.x() + 8, item->line_height() / 2));
    EXPECT_EQ(shot.pixelColor(middle.toPoint()), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(outside.toPoint()), QColor(Qt::red));
}

} // namespace
} // namespace wemb::ui
