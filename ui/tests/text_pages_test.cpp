// Long texts: the reader's pages, the styled text item's bounds and the painted item's tiles, with the
// time the UI thread spends on a peer's longest texts.
#include <QPainter>
#include <QQuickItem>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "runtime/bench/process.hpp"
#include "ui/painted.hpp"
#include "ui/styled_text.hpp"
#include "ui/testing/harness.hpp"
#include "ui/text_pages.hpp"

namespace wemb::ui {
namespace {

constexpr qsizetype kMegabyte = 1 << 20;

QString repeated(const QString &part, qsizetype units) {
    QString out;
    out.reserve(units + part.size());
    while (out.size() < units)
        out += part;
    return out;
}

struct Long {
    const char *what;
    QString text;
};

std::vector<Long> long_texts() {
    return {
        {"a 1 MB text", repeated(QStringLiteral("слово "), kMegabyte / 2)},
        {"a 1 MB word", QString(kMegabyte, QLatin1Char('x'))},
        {"100,000 line breaks", repeated(QStringLiteral("a\n"), 200'000)},
        {"emoji without a space", repeated(QStringLiteral("😀"), 100'000)},
    };
}

TEST(TextPages, PagesAreBoundedAndHoldTheWholeText) {
    for (const auto &[what, text] : long_texts()) {
        // In this thread's processor time, which other loads of a shared machine do not stretch.
        const double start_cpu = wemb_bench::thread_cpu_seconds();
        const auto pages = paginate(text, {});
        const double took = (wemb_bench::thread_cpu_seconds() - start_cpu) * 1000.0;
        // Under the sanitizers; the aim, 50 ms of the UI thread, holds in the program's own build.
        EXPECT_LT(took, 200) << what;
        ASSERT_FALSE(pages.empty()) << what;
        QString joined;
        int start = 0;
        for (const TextPage &page : pages) {
            EXPECT_LE(page.text.size(), kPageUnits) << what;
            EXPECT_LT(page.text.count(QLatin1Char('\n')), kPageBreaks) << what;
            EXPECT_FALSE(page.text.back().isHighSurrogate()) << what;
            // A page that ended at a line break left it out; the next one starts after it.
            if (!joined.isEmpty() && start < page.start)
                joined += QLatin1Char('\n');
            joined += page.text;
            start = page.start + int(page.text.toUtf8().size());
        }
        if (std::size_t(start) < std::size_t(text.toUtf8().size()))
            joined += QLatin1Char('\n');
        EXPECT_TRUE(joined == text) << what;
    }
    // Words are not split where a space lies within a page.
    for (const TextPage &page : paginate(repeated(QStringLiteral("слово "), 5000), {}))
        EXPECT_TRUE(page.text.endsWith(QLatin1Char(' ')) || page.text.endsWith(QStringLiteral("слово")));
}

// A long text's first page is made at once and the rest on the pool, following it without a reset; a
// text set meanwhile wins over them, and a model gone before they come is not reached.
TEST(TextPages, ALongTextIsPagedOnThePool) {
    const auto done = [] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    };
    const QString text = repeated(QStringLiteral("слово "), kPagedAway + 1);
    TextPages pages;
    int resets = 0, inserted = 0;
    QObject::connect(&pages, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&pages, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
    pages.set_text(text);
    const auto whole = paginate(text, {});
    ASSERT_EQ(pages.rowCount(), 1) << "only the first page is made on the UI thread";
    EXPECT_TRUE(pages.pages()[0] == whole[0]);
    done();
    EXPECT_TRUE(pages.pages() == whole);
    EXPECT_EQ(resets, 1) << "the first page stays as the others follow";
    EXPECT_EQ(inserted, int(whole.size()) - 1);

    pages.set_text(text + QStringLiteral("ещё"));
    pages.set_text(QStringLiteral("коротко"));
    ASSERT_EQ(pages.rowCount(), 1) << "a short text is paged at once";
    done();
    ASSERT_EQ(pages.rowCount(), 1) << "the long text's pages come too late";
    EXPECT_EQ(pages.pages()[0].text, QStringLiteral("коротко"));

    {
        TextPages gone;
        gone.set_text(text);
    }
    done();
}

TEST(TextPages, RunsAreCutToEachPageAndCountedFromItsStart) {
    // Three pages of 2,000 "b" and a line break each; one bold run over the middle of all three.
    const QString text = repeated(QString(2000, QLatin1Char('b')) + QLatin1Char('\n'), 6003);
    TextRun bold;
    bold.start = 1000;
    bold.length = 4000;
    bold.weight = 700;
    TextRun link;
    link.start = 2001;
    link.length = 5;
    link.link = QStringLiteral("https://example.org");
    const auto pages = paginate(text, {bold, link});
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1].start, 2001);
    ASSERT_EQ(pages[0].runs.size(), 1);
    EXPECT_EQ(pages[0].runs[0].start, 1000);
    EXPECT_EQ(pages[0].runs[0].length, 1000);
    ASSERT_EQ(pages[1].runs.size(), 2);
    EXPECT_EQ(pages[1].runs[0].start, 0);
    EXPECT_EQ(pages[1].runs[0].length, 2000);
    EXPECT_EQ(pages[1].runs[1].link, link.link);
    EXPECT_EQ(pages[1].runs[1].start, 0);
    ASSERT_EQ(pages[2].runs.size(), 1);
    EXPECT_EQ(pages[2].runs[0].start, 0);
    EXPECT_EQ(pages[2].runs[0].length, 998);
}

// A painted item that notes the parts it is asked to paint.
class Probe : public Painted {
public:
    using Painted::Painted;
    void paint(QPainter *painter) override {
        parts.push_back(painting());
        painter->fillRect(painting(), Qt::darkBlue);
    }
    std::vector<QRectF> parts;
};

TEST(LongText, ATallItemPaintsInTilesAndAllOfIt) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(QByteArray("import QtQuick\nItem {}"), {}, {400, 300}));
    Probe probe(harness.root());
    probe.setSize(QSizeF(300, 2000));
    harness.window().grabWindow();
    ASSERT_FALSE(probe.parts.empty());
    qreal area = 0;
    for (const QRectF &part : probe.parts) {
        EXPECT_LE(part.height(), 512) << "no one image taller than a tile";
        area += part.width() * part.height();
    }
    EXPECT_EQ(area, 300.0 * 2000.0);
    EXPECT_EQ(probe.parts.size(), 4u);
    // A small item keeps one image.
    probe.parts.clear();
    probe.setSize(QSizeF(100, 100));
    harness.window().grabWindow();
    ASSERT_EQ(probe.parts.size(), 1u);
    EXPECT_EQ(probe.parts[0], QRectF(0, 0, 100, 100));
}

// The styled text item given a peer's longest texts lays out a bounded start and draws it quickly; the
// reader shows the whole text by pages.
TEST(LongText, TheItemAndTheReaderStayQuickAndBounded) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(QByteArray(R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: "#F9FAFC"
    StyledText { objectName: "text"; width: 300; font.pixelSize: 16; color: "#151A22" }
    TextReader { objectName: "reader"; x: 320; width: 300; height: 580; font.pixelSize: 16; color: "#151A22" }
}
)"),
                             {}, {640, 600}));
    auto *item = qobject_cast<StyledText *>(harness.find(QStringLiteral("text")));
    auto *reader = harness.find(QStringLiteral("reader"));
    ASSERT_TRUE(item && reader);
    for (const auto &[what, text] : long_texts()) {
        const double start_cpu = wemb_bench::thread_cpu_seconds();
        item->set_text(text);
        reader->setProperty("text", text);
        harness.window().grabWindow();
        double took = (wemb_bench::thread_cpu_seconds() - start_cpu) * 1000.0;
        // The reader's pages come from the pool, and are laid out and drawn as they come.
        ASSERT_TRUE(harness.wait_until([&] { return reader->property("count").toInt() > 10; })) << what;
        const double pages_cpu = wemb_bench::thread_cpu_seconds();
        QCoreApplication::processEvents();
        harness.window().grabWindow();
        took = std::max(took, (wemb_bench::thread_cpu_seconds() - pages_cpu) * 1000.0);
        // Under the sanitizers, both laid out and drawn; the aim of 50 ms holds in the program's build.
        EXPECT_LT(took, 1000) << what;
        EXPECT_LE(item->implicitHeight(), 300 * 2 * item->line_height()) << what;
        // The reader made only the pages in sight.
        const auto pages = harness.find_all(QStringLiteral("page-"));
        EXPECT_GE(pages.size(), 1) << what;
        EXPECT_LT(pages.size(), 40) << what;
        EXPECT_GT(reader->property("count").toInt(), 10) << what;
    }
    harness.screenshot(QStringLiteral("ui-long-text"));
}

} // namespace
} // namespace wemb::ui
