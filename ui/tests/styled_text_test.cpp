#include <QPainter>
#include <QQuickItem>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/bench/process.hpp"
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
    item->set_pictures({TextPicture{1, 6, red, {}}});
    const QImage shot = harness.window().grabWindow();
    const QPointF a = *item->position(1);
    const QPointF b = *item->position(7);
    const QPointF middle = item->mapToScene(QPointF((a.x() + b.x()) / 2, item->line_height() / 2));
    const QPointF outside = item->mapToScene(QPointF(b.x() + 8, item->line_height() / 2));
    EXPECT_EQ(shot.pixelColor(middle.toPoint()), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(outside.toPoint()), QColor(Qt::red));
}

// The ink rows of a grab inside [x0, x1): the first and last row holding a dark pixel.
std::pair<int, int> ink(const QImage &shot, int x0, int x1, int y0, int y1) {
    int first = -1, last = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (shot.pixelColor(x, y).lightness() < 128) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

TEST_F(StyledTextScene, LineSpacingGivesEachLineItsHeightWithTheGlyphsCentredAndTargetsOnThem) {
    // Well above any font's own line height at 16 px.
    const qreal kSpaced = 1.8 * 16;
    const QImage plain = harness.window().grabWindow();
    const qreal natural = item->line_height();
    const qreal lines = item->implicitHeight() / natural;
    ASSERT_GE(std::lround(lines), 2) << "the text wraps";

    item->set_line_spacing(1.8);
    EXPECT_DOUBLE_EQ(item->line_height(), kSpaced);
    EXPECT_EQ(item->implicitHeight(), std::ceil(std::lround(lines) * kSpaced));
    // The second line starts one spaced line down; the first glyphs move down by half the extra room.
    const int end = int(kText.toUtf8().size());
    EXPECT_NEAR(item->position(end)->y(), (std::lround(lines) - 1) * kSpaced, 0.1);
    const QImage spaced = harness.window().grabWindow();
    const auto before = ink(plain, 20, 320, 20, 20 + int(natural));
    const auto after = ink(spaced, 20, 320, 20, 20 + int(kSpaced));
    ASSERT_GE(before.first, 0);
    EXPECT_NEAR(after.first - before.first, (kSpaced - natural) / 2, 1.0);
    EXPECT_NEAR(after.second - before.second, (kSpaced - natural) / 2, 1.0);

    // Clicks reach their runs on the spaced lines, also in the room above the glyphs.
    QSignalSpy activated(item, &StyledText::activated);
    const auto all = runs();
    for (const TextRun &run : {all[1], all[2]}) {
        harness.click_at(centre_of(run.start, run.length));
        const QPointF top = item->mapToScene(QPointF(item->mapFromScene(centre_of(run.start, run.length)).x(),
                                                     item->position(run.start)->y() + 1));
        harness.click_at(top);
        ASSERT_EQ(activated.size(), 2) << run.start;
        EXPECT_EQ(activated.takeFirst(), (QVariantList{run.start, run.length}));
        EXPECT_EQ(activated.takeFirst(), (QVariantList{run.start, run.length}));
    }
    harness.screenshot(QStringLiteral("ui-styled-text-spaced"));
    // Nonsense spacing keeps the font's own height.
    item->set_line_spacing(-2);
    EXPECT_DOUBLE_EQ(item->line_height(), natural);
}

// What a plan sets one by one under a hold is laid out once, when the hold ends, with all of it.
TEST_F(StyledTextScene, ChangesUnderAHoldAreLaidOutOnceWithAllOfThem) {
    struct Held : StyledText {
        using StyledText::Hold;
    };
    const qreal before = item->implicitHeight();
    QSignalSpy layouts(item, &StyledText::laid_out);
    {
        const Held::Hold hold(*item);
        item->set_text(kText + QStringLiteral("\nещё строка"));
        item->set_runs({});
        item->set_link_color(Qt::red);
        EXPECT_EQ(layouts.count(), 0);
    }
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_NEAR(item->implicitHeight(), before + item->line_height(), 1);
    EXPECT_TRUE(item->position(int(kText.toUtf8().size()) + 3).has_value());

    // The link colour and the code background are laid out into the runs that take them: a text with
    // neither (most of a timeline's, whose rows are handed one message after another) is not laid out
    // again for them.
    const QList<TextRun> plain;
    for (const QList<TextRun> &styled : {runs(), plain}) {
        item->set_runs(styled);
        layouts.clear();
        const int expected = styled.isEmpty() ? 0 : 1;
        item->set_link_color(item->link_color() == Qt::red ? Qt::blue : Qt::red);
        EXPECT_EQ(layouts.count(), expected) << "link colour, " << styled.size() << " runs";
        item->set_code_background(item->code_background() == Qt::red ? Qt::blue : Qt::red);
        EXPECT_EQ(layouts.count(), 2 * expected) << "code background, " << styled.size() << " runs";
    }
}

// A text of thousands of emoji places its pictures once for each layout, in one walk that asks the layout
// for its direction once, and a paint draws from those places: each paint placed every picture anew, and
// each place scanned the whole text for its direction.
TEST_F(StyledTextScene, ThousandsOfPicturesArePlacedOnceForEachLayout) {
    constexpr int kPictures = 4000;
    item->set_runs({});
    QString text;
    // Each placeholder after a dot, so that the lines wrap as a text's do, and no character says which
    // way the text runs: finding its direction reads all of it.
    for (int i = 0; i < kPictures; ++i)
        text += QStringLiteral("\u00B7\u2003\u2009");
    item->set_text(text);
    QImage red(64, 64, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    std::vector<TextPicture> pictures;
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(TextPicture{8 * i + 2, 6, red, "\u2003\u2009"});
    item->set_pictures(pictures);
    QImage canvas(300, int(item->implicitHeight()), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        const double start = wemb_bench::thread_cpu_seconds();
        item->paint(&painter);
        return (wemb_bench::thread_cpu_seconds() - start) * 1000.0;
    };
    // The window may have painted the item already: the counts are taken from here.
    const std::size_t placed = item->placements;
    const double first = paint();
    EXPECT_LE(item->placements, placed + 1);
    const std::size_t once = item->placements;
    const double again = paint();
    EXPECT_EQ(item->placements, once) << "a paint of the same layout places nothing";
    // In the thread's processor time under the sanitizers, where each paint took 370 ms: 25-35 ms for the
    // first and 5-8 ms for the next here.
    EXPECT_LT(first, 150) << "ms of the first paint";
    EXPECT_LT(again, 50) << "ms of a paint after it";
    // A picture on a later line lies over its placeholder.
    const auto at = item->position(8 * 100 + 2);
    ASSERT_TRUE(at);
    const QPoint middle(int(at->x() + item->font_pixels() / 2), int(at->y() + item->line_height() / 2));
    EXPECT_EQ(canvas.pixelColor(middle), QColor(Qt::red)) << middle.x() << ", " << middle.y();

    item->setWidth(200);
    paint();
    EXPECT_EQ(item->placements, once + 1) << "a new layout places them again";
    item->set_pictures(std::vector<TextPicture>(pictures.begin(), pictures.begin() + 10));
    paint();
    EXPECT_EQ(item->placements, once + 2) << "and so do new pictures";
}

} // namespace
} // namespace wemb::ui
