#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QQuickItem>
#include <QtQml/qqml.h>
#include <gtest/gtest.h>

#include "ui/painted.hpp"
#include "ui/picture.hpp"
#include "ui/testing/harness.hpp"
#include "ui/video_picture.hpp"

namespace wemb::ui {
namespace {

QImage quarters() {
    // Red, green, blue and white quarters: which part a fit keeps shows in the corners.
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x)
            image.setPixelColor(x, y,
                                x < 100 ? (y < 50 ? Qt::red : Qt::green) : (y < 50 ? Qt::blue : Qt::white));
    }
    return image;
}

TEST(Picture, FitsRoundsTintsAndCastsShadows) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: "#E3E7EE"
    Row {
        x: 20; y: 20; spacing: 24
        Picture { objectName: "cover"; width: 100; height: 100; radius: 16 }
        Picture { objectName: "circle"; width: 100; height: 100; circle: true }
        Picture { objectName: "contain"; width: 100; height: 100; fill: Picture.Contain }
        Picture { objectName: "tinted"; width: 100; height: 100; tint: "#226CF0"; fill: Picture.Stretch }
        Picture {
            objectName: "shadowed"; width: 140; height: 140; radius: 16
            shadowColor: "#80242E42"; shadowBlur: 12; shadowOffset: Qt.point(0, 6)
        }
    }
}
)",
                             {}, {720, 200}));
    for (const char *id : {"cover", "circle", "contain", "tinted", "shadowed"})
        qobject_cast<PictureItem *>(harness.find(QString::fromLatin1(id)))->set_image(quarters());
    const QImage shot = harness.window().grabWindow();
    auto pixel = [&](const char *id, qreal x, qreal y) {
        auto *item = harness.find(QString::fromLatin1(id));
        return shot.pixelColor(item->mapToScene(QPointF(x, y)).toPoint());
    };
    const QColor backdrop("#E3E7EE");
    // Cover keeps the middle square: red top-left quarter's right half and blue's left half.
    EXPECT_EQ(pixel("cover", 30, 30), QColor(Qt::red));
    EXPECT_EQ(pixel("cover", 70, 30), QColor(Qt::blue));
    EXPECT_EQ(pixel("cover", 1, 1), backdrop); // the rounded corner
    EXPECT_EQ(pixel("circle", 50, 50).alpha(), 255);
    EXPECT_EQ(pixel("circle", 8, 8), backdrop);
    // Contain shows all of it, letterboxed.
    EXPECT_EQ(pixel("contain", 50, 10), backdrop);
    EXPECT_EQ(pixel("contain", 10, 30), QColor(Qt::red));
    EXPECT_EQ(pixel("contain", 90, 70), QColor(Qt::white));
    // Tint keeps the shape and takes the colour.
    EXPECT_EQ(pixel("tinted", 20, 20), QColor("#226CF0"));
    // The shadow darkens below the picture, inside the item's room for it.
    auto *shadowed = qobject_cast<PictureItem *>(harness.find(QStringLiteral("shadowed")));
    const QRectF box = shadowed->box();
    EXPECT_LT(box.width(), 140);
    // It falls downwards: darker below the picture than above it.
    const int below = pixel("shadowed", box.center().x(), box.bottom() + 4).lightness();
    const int above = pixel("shadowed", box.center().x(), box.top() - 4).lightness();
    EXPECT_LT(below, above);
    EXPECT_LE(above, backdrop.lightness());
    harness.screenshot(QStringLiteral("ui-pictures"));
}

TEST(Picture, AnSvgSourceIsDrawnAtItsShownSize) {
    testing::Harness harness;
    const QString svg =
        QDir::temp().filePath(QStringLiteral("wemb-ui-test-%1.svg").arg(QCoreApplication::applicationPid()));
    {
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><circle cx="12" cy="12" r="10" fill="currentColor"/></svg>)");
    }
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Rectangle { color: "white"; Picture { objectName: "icon"; width: 96; height: 96; tint: "#E5484D" } }
)",
                             {}, {120, 120}));
    auto *icon = qobject_cast<PictureItem *>(harness.find(QStringLiteral("icon")));
    icon->set_source(QUrl::fromLocalFile(svg));
    EXPECT_TRUE(icon->ready());
    const QImage frame = icon->frame({96, 96});
    EXPECT_EQ(frame.pixelColor(48, 48), QColor("#E5484D"));
    EXPECT_EQ(frame.pixelColor(2, 2).alpha(), 0);
    QFile::remove(svg);
}

// An icon shown by many items is parsed once and drawn once per size and colour; another size or colour
// is a drawing of its own.
TEST(Picture, ItemsOfOneIconShareItsParseAndDrawing) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Row {
    Icon { objectName: "a"; size: 24; color: "#226CF0" }
    Icon { objectName: "b"; size: 24; color: "#226CF0" }
    Icon { objectName: "other"; size: 24; color: "#E5484D" }
}
)",
                             {}, {120, 40}));
    const std::size_t before = vector_parses();
    std::vector<PictureItem *> items;
    for (const char *id : {"a", "b", "other"}) {
        items.push_back(qobject_cast<PictureItem *>(harness.find(QString::fromLatin1(id))));
        items.back()->set_source(QUrl(QStringLiteral("icons/tent.svg")));
        ASSERT_TRUE(items.back()->ready());
    }
    EXPECT_LE(vector_parses() - before, 1u);
    const QImage a = items[0]->frame({48, 48}), b = items[1]->frame({48, 48});
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    const QImage other = items[2]->frame({48, 48}), larger = items[0]->frame({72, 72});
    EXPECT_NE(other.cacheKey(), a.cacheKey());
    EXPECT_EQ(larger.size(), QSize(72, 72));
    // Each in its own colour: the first opaque pixel of each drawing.
    const auto ink = [](const QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() == 255)
                    return image.pixelColor(x, y);
        return QColor();
    };
    EXPECT_EQ(ink(a), QColor("#226CF0"));
    EXPECT_EQ(ink(other), QColor("#E5484D"));
    // Drawn untinted for the controls' icon slots, it is still the one parse.
    EXPECT_FALSE(
        asset_drawing(QStringLiteral("icons/tent.svg"), {24, 24}, PictureItem::Fill::Stretch, {}).isNull());
    EXPECT_LE(vector_parses() - before, 1u);
}

// A painted item that counts its paints and fills itself red.
class Counted : public Painted {
public:
    using Painted::Painted;
    void paint(QPainter *painter) override {
        ++paints;
        painter->fillRect(QRectF(0, 0, width(), height()), Qt::red);
    }
    int paints = 0;
};

TEST(Painted, AHiddenItemHoldsNoTextureAndPaintsAsItShows) {
    qmlRegisterType<Counted>("Wemb.UiTest", 1, 0, "Counted");
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.UiTest
Rectangle {
    color: "white"
    Item { objectName: "page"; visible: false; Counted { objectName: "inside"; width: 60; height: 60 } }
    Counted { objectName: "alone"; x: 70; width: 60; height: 60; visible: false }
}
)",
                             {}, {140, 70}));
    auto *page = harness.find(QStringLiteral("page"));
    auto *inside = static_cast<Counted *>(harness.find(QStringLiteral("inside")));
    auto *alone = static_cast<Counted *>(harness.find(QStringLiteral("alone")));
    struct Step {
        const char *what;
        bool page, alone;
        int inside_paints, alone_paints;
    };
    // Hidden by itself or by a parent, an item is not painted; shown, it paints for the very frame that
    // shows it; hidden again, its texture goes, so the next showing paints afresh.
    const Step steps[] = {
        {"both hidden at start", false, false, 0, 0}, {"the page shows", true, false, 1, 0},
        {"the item shows", true, true, 1, 1},         {"both hide", false, false, 1, 1},
        {"both show again", true, true, 2, 2},
    };
    for (const Step &step : steps) {
        page->setVisible(step.page);
        alone->setVisible(step.alone);
        const QImage shot = harness.window().grabWindow();
        EXPECT_EQ(inside->paints, step.inside_paints) << step.what;
        EXPECT_EQ(alone->paints, step.alone_paints) << step.what;
        EXPECT_EQ(shot.pixelColor(30, 30), step.page ? QColor(Qt::red) : QColor(Qt::white)) << step.what;
        EXPECT_EQ(shot.pixelColor(100, 30), step.alone ? QColor(Qt::red) : QColor(Qt::white)) << step.what;
    }
}

// A painted item of one-pixel black and white columns.
class Columns : public Painted {
public:
    using Painted::Painted;
    void paint(QPainter *painter) override {
        for (int x = 0; x < int(width()); ++x)
            painter->fillRect(QRectF(x, 0, 1, height()), x % 2 == 0 ? Qt::black : Qt::white);
    }
};

// An item only moved on its way to the window, at whole or fractional places and sizes, is drawn on
// the window's pixels: its columns stay pure black and white from the pixel nearest its start (an image
// stretched over a fractional size would be smoothed into greys).
TEST(Painted, AnItemAtAFractionOfAPixelIsDrawnOnTheWindowsPixels) {
    qmlRegisterType<Columns>("Wemb.UiTest", 1, 0, "Columns");
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.UiTest
Rectangle {
    color: "red"
    Columns { objectName: "whole"; x: 10; y: 10; width: 20; height: 8 }
    Columns { objectName: "a third"; x: 10.3; y: 30.6; width: 20.4; height: 8.5 }
    Columns { objectName: "a half"; x: 10.5; y: 50.2; width: 20.5; height: 8.3 }
    Item { x: 0.7; y: 70.4; Columns { objectName: "in a moved parent"; width: 20.6; height: 8.2 } }
}
)",
                             {}, {60, 90}));
    const QImage shot = harness.window().grabWindow();
    ASSERT_EQ(shot.devicePixelRatio(), 1.0);
    for (const char *name : {"whole", "a third", "a half", "in a moved parent"}) {
        const QQuickItem *item = harness.find(QString::fromLatin1(name));
        const QPointF at = item->mapToScene(QPointF(0, 0));
        const int left = int(std::floor(at.x() + 0.5)), top = int(std::floor(at.y() + 0.5));
        for (int x = 0; x < int(item->width()); ++x)
            for (int y = 1; y < int(item->height()) - 1; ++y)
                ASSERT_EQ(shot.pixelColor(left + x, top + y),
                          x % 2 == 0 ? QColor(Qt::black) : QColor(Qt::white))
                    << name << " at column " << x << ", row " << y;
    }
}

// A video picture beside a picture of the same look: the same pixels for the first frame, for a later
// frame, and at a new size (the first sizes cut or fit the frame unscaled, the new one scales it); an
// item that goes with a frame being drawn is safe. Frames with an alpha channel are drawn whole, opaque
// ones (as video's) in place with their corners apart.
class VideoPictureLooks : public ::testing::TestWithParam<QImage::Format> {};

TEST_P(VideoPictureLooks, AsThePictureFrameByFrameAndAtANewSize) {
    const auto quarters = [] { return wemb::ui::quarters().convertToFormat(GetParam()); };
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: "#20242C"
    Column {
        x: 10; y: 10; spacing: 10
        Row { spacing: 10
            Picture { objectName: "cover"; width: 150; height: 100; radius: 10 }
            VideoPicture { objectName: "cover-video"; width: 150; height: 100; radius: 10 }
        }
        Row { spacing: 10
            Picture { objectName: "contain"; width: 200; height: 120; fill: Picture.Contain }
            VideoPicture { objectName: "contain-video"; width: 200; height: 120; fill: Picture.Contain }
        }
    }
}
)",
                             {}, {430, 260}));
    const char *const pairs[] = {"cover", "contain"};
    auto set = [&](const QImage &image) {
        for (const char *id : pairs) {
            qobject_cast<PictureItem *>(harness.find(QString::fromLatin1(id)))->set_image(image);
            qobject_cast<VideoPictureItem *>(harness.find(QString::fromLatin1(id) + "-video"))
                ->set_image(image);
        }
    };
    auto region = [&](const QImage &shot, const QString &id) {
        const QQuickItem *item = harness.find(id);
        return shot.copy(item->mapRectToScene(item->boundingRect()).toRect());
    };
    // The same pixels but at the rounded corners' edge, whose smoothing may differ by a little.
    auto alike = [&] {
        const QImage shot = harness.window().grabWindow();
        for (const char *id : pairs) {
            const QString name = QString::fromLatin1(id);
            const QImage a = region(shot, name), b = region(shot, name + "-video");
            if (a.size() != b.size())
                return false;
            int apart = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                               std::abs(qBlue(p) - qBlue(q))});
                    if (most > 40)
                        return false;
                    apart += most > 2;
                }
            if (apart > 80)
                return false;
        }
        return true;
    };
    set(quarters());
    EXPECT_TRUE(alike()) << "the first frame";
    // A later frame: the other way round, so that the old one cannot pass.
    set(quarters().mirrored(true, true));
    EXPECT_TRUE(harness.wait_until(alike)) << "a later frame";
    const QImage later = harness.window().grabWindow();
    EXPECT_NE(region(later, "cover-video").pixelColor(30, 30), QColor(Qt::red));
    for (const char *id : pairs) {
        harness.find(QString::fromLatin1(id))->setWidth(100);
        harness.find(QString::fromLatin1(id) + "-video")->setWidth(100);
    }
    EXPECT_TRUE(alike()) << "at a new size";

    // One that goes while its frame is drawn; the others still take theirs.
    auto *going = new VideoPictureItem(harness.root());
    going->setSize({150, 84});
    going->set_image(quarters());
    harness.window().grabWindow();
    going->set_image(quarters().mirrored(true, true));
    set(quarters());
    delete going;
    EXPECT_TRUE(harness.wait_until(alike)) << "the others after one went";
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoPictureLooks,
                         ::testing::Values(QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32));

// An opaque frame that already has the shown size is not copied: the fit is a part of the frame itself,
// and only the rows of its rounded corners are a picture of their own.
TEST(VideoPicture, AnOpaqueFrameOfTheShownSizeIsShownInPlace) {
    QImage frame(200, 84, QImage::Format_RGB32);
    frame.fill(QColor(Qt::green));
    const auto drawn = VideoPictureItem::draw(frame, {150, 84}, 1, PictureItem::Fill::Cover, 10);
    EXPECT_EQ(drawn.image.cacheKey(), frame.cacheKey());
    EXPECT_EQ(drawn.part, QRect(25, 0, 150, 84)) << "the middle of the frame";
    EXPECT_EQ(drawn.rows, 10);
    ASSERT_EQ(drawn.edges.size(), QSize(150, 20)) << "the top and the bottom rows";
    EXPECT_EQ(qAlpha(drawn.edges.pixel(0, 0)), 0) << "a corner cut away";
    EXPECT_EQ(drawn.edges.pixel(75, 0), QColor(Qt::green).rgb());
    EXPECT_EQ(qAlpha(drawn.edges.pixel(149, 19)), 0);

    const auto scaled = VideoPictureItem::draw(frame, {100, 42}, 1, PictureItem::Fill::Cover, 10);
    EXPECT_NE(scaled.image.cacheKey(), frame.cacheKey()) << "a frame to scale is drawn anew";
    EXPECT_EQ(scaled.image.size(), QSize(100, 42));
}

// Each new frame is drawn once, however often the window draws, and again only at a new size; a
// contained frame is drawn at its own shape, the item's margins left to what lies behind it.
TEST(VideoPicture, DrawsEachFrameOnceAtTheSizeShown) {
    testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Rectangle {
    color: "#102030"
    VideoPicture { objectName: "video"; x: 10; y: 10; width: 160; height: 160; fill: Picture.Contain }
}
)",
                             {}, {180, 180}));
    auto *video = qobject_cast<VideoPictureItem *>(harness.find("video"));
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->wanted(), QSize(160, 160)) << "no frame yet: the item's size";
    const QImage first = quarters();
    video->set_image(first);
    EXPECT_EQ(video->wanted(), QSize(160, 80)) << "a 2:1 frame contained";
    video->set_fill(PictureItem::Fill::Cover);
    EXPECT_EQ(video->wanted(), QSize(320, 160)) << "covering, cut from a larger frame";
    video->set_fill(PictureItem::Fill::Contain);
    for (int i = 0; i < 3; ++i)
        harness.window().grabWindow();
    video->set_image(first);
    harness.window().grabWindow();
    EXPECT_EQ(video->draws(), 1u) << "one frame, drawn once";
    QImage shot = harness.window().grabWindow();
    EXPECT_EQ(shot.pixelColor(90, 20), QColor("#102030")) << "above the contained frame: the background";
    EXPECT_EQ(shot.pixelColor(20, 60), QColor(Qt::red));

    video->set_image(first.mirrored(true, true));
    ASSERT_TRUE(
        harness.wait_until([&] { return harness.window().grabWindow().pixelColor(20, 60) == Qt::white; }));
    EXPECT_EQ(video->draws(), 2u);

    video->setSize({80, 80});
    EXPECT_EQ(video->wanted(), QSize(80, 40)) << "the shown size followed";
    shot = harness.window().grabWindow();
    EXPECT_EQ(video->draws(), 3u) << "drawn anew for the new size";
    EXPECT_EQ(shot.pixelColor(15, 40), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(120, 60), QColor("#102030")) << "nothing left of the larger picture";
}

} // namespace
} // namespace wemb::ui
