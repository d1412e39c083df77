// The photo viewer: opened by a photo, closed by Escape or by a click; a shared photo opened with its
// message and its buttons at work; what it shows of a zoomed photo; and the picture keys of faces.
#include "demo/assets.hpp"
#include "demo/state.hpp"
#include "shell/faces.hpp"
#include "shell/tests/support.hpp"
#include "shell/threads/threads.hpp"
#include "shell/viewer/photo_viewer.hpp"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using viewer::PhotoViewer;

TEST(Faces, TheNotesChatHasNoFaceAGroupItsPhotoAndADirectChatItsPeers) {
    store::Chat chat;
    chat.id = 12;
    chat.photo = "p1";
    chat.mobile_account_id = "acc-7";
    EXPECT_EQ(faces::chat_key(chat), "person:acc-7") << "a direct chat shows its peer";
    chat.is_saved = true;
    EXPECT_EQ(faces::chat_key(chat), std::nullopt) << "the notes chat, photo or not";
    chat.is_saved = false;
    chat.is_group = true;
    EXPECT_EQ(faces::chat_key(chat), "group:12:p1");
    chat.photo.reset();
    EXPECT_EQ(faces::chat_key(chat), std::nullopt);
}

TEST(Viewer, OpenedByAPhotoAndClosedByEscapeOrAClick) {
    for (const bool light : {false, true}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        testing::OfflineWindow shown(light, {}, {960, 640});
        Shell &shell = shown.shell;
        shown.show();
        auto &h = shown.h;
        shell.open_viewer("photo:1");
        shell.open_viewer("photo:2");
        testing::settle();
        EXPECT_EQ(shell.viewer_photo, "photo:2") << "a second photo replaces the first";
        ASSERT_TRUE(h.find("viewer")->isVisible());
        ASSERT_NE(h.find("viewer-close"), nullptr);
        // This store has no media to download the photo from: the viewer says so rather than wait.
        EXPECT_TRUE(shell.viewer_failed());
        EXPECT_TRUE(testing::shown(h, "viewer-failed"));
        EXPECT_FALSE(testing::shown(h, "viewer-loading"));
        EXPECT_EQ(h.find("viewer-failed")->property("text").toString(),
                  light ? "Не удалось загрузить фото" : "Could not load the photo");
        // Without a message nothing but the close button acts.
        for (const char *id :
             {"viewer-sender", "viewer-forward", "viewer-copy", "viewer-save", "viewer-caption"})
            EXPECT_FALSE(testing::shown(h, id)) << id;
        h.screenshot(light ? "viewer-failed-light-ru" : "viewer-failed-dark-en");
        ASSERT_TRUE(h.press("escape"));
        EXPECT_FALSE(shell.viewer_photo);
        testing::settle();
        EXPECT_FALSE(h.find("viewer")->isVisible());

        shell.open_viewer("photo:3");
        testing::settle();
        ASSERT_TRUE(h.click("viewer-close"));
        EXPECT_FALSE(shell.viewer_photo);
        shell.open_viewer("photo:3");
        testing::settle();
        ASSERT_TRUE(h.click("viewer-photo"));
        EXPECT_FALSE(shell.viewer_photo);
    }
}

// A picture of 400 × 200 in a viewport of 200 × 200 is drawn 200 × 100 when fitted, so zoomed twice it
// is 400 × 200 on screen, of which the viewport shows half the width and all of the height.
TEST(Viewer, AZoomedPhotoShowsThePartAroundItsCentreAndNeverPastItsEdge) {
    const struct {
        double zoom;
        QPointF centre;
        QRectF part;
        QPointF kept;
    } cases[] = {
        {1, {0.2, 0.2}, {0, 0, 400, 200}, {0.5, 0.5}},    {2, {0.5, 0.5}, {100, 0, 200, 200}, {0.5, 0.5}},
        {2, {0.1, 0.9}, {0, 0, 200, 200}, {0.25, 0.5}},   {2, {0.9, 0.5}, {200, 0, 200, 200}, {0.75, 0.5}},
        {4, {0.5, 0.5}, {150, 50, 100, 100}, {0.5, 0.5}}, {4, {0, 1}, {0, 100, 100, 100}, {0.125, 0.75}},
    };
    for (const auto &c : cases) {
        const auto got = viewer::shown_part({400, 200}, {200, 200}, c.zoom, c.centre);
        EXPECT_EQ(got.rect, c.part) << c.zoom << " " << c.centre.x() << "," << c.centre.y();
        EXPECT_EQ(got.centre, c.kept) << c.zoom << " " << c.centre.x() << "," << c.centre.y();
    }
    EXPECT_EQ(viewer::shown_part({}, {200, 200}, 2, {0.5, 0.5}).rect, QRectF());
}

TEST(Viewer, ThePlanShowsTheMessageAndTheZoomSteps) {
    store::Message photo;
    photo.id = 904;
    photo.text = QString(2000, QLatin1Char('a'));
    photo.photo = store::Photo{std::nullopt, std::nullopt, QStringLiteral("p1")};
    photo.created_at = 1'700'000'000;
    viewer::ViewerInput in;
    in.now = text::LocalTime::of(1'700'000'000);
    auto plan = viewer::viewer_plan(in);
    EXPECT_FALSE(plan.message || plan.forward || plan.copy || plan.save);
    EXPECT_EQ(plan.zoom_label, "100 %");
    EXPECT_TRUE(plan.zoom_in);
    EXPECT_FALSE(plan.zoom_out);

    in.message = &photo;
    in.sender = QStringLiteral("Rowan");
    in.zoom = 99;
    plan = viewer::viewer_plan(in);
    EXPECT_TRUE(plan.message && plan.forward && plan.save);
    EXPECT_FALSE(plan.copy) << "no picture to copy yet";
    EXPECT_EQ(plan.sender, "Rowan");
    EXPECT_TRUE(plan.when.endsWith(QString::fromStdString(text::clock(photo.created_at))))
        << plan.when.toStdString();
    EXPECT_EQ(plan.caption.size(), viewer::kCaptionUnits) << "a peer's long caption is cut";
    EXPECT_EQ(plan.zoom, viewer::kZooms.back()) << "past the last step stays there";
    EXPECT_FALSE(plan.zoom_in);
    EXPECT_TRUE(plan.zoom_out);

    in.picture = true;
    photo.id = 0;
    EXPECT_TRUE(viewer::viewer_plan(in).copy);
    EXPECT_FALSE(viewer::viewer_plan(in).forward) << "a photo on its way has nothing to forward";
}

QString text_of(ui::testing::Harness &h, const QString &id) {
    QQuickItem *item = h.find(id);
    return item != nullptr ? item->property("text").toString() : QString();
}

// A click on a photo of the shared column opens it full size with its sender, time and caption. The
// zoom grows and shrinks it, a drag moves the part in view and a click gives back the fitted photo;
// Copy puts it on the clipboard, Save As writes its file where the user names it (as does the photo's
// own menu in the chat), and Forward leaves the viewer for the chat picker.
TEST(Viewer, ASharedPhotoOpensWithItsMessageAndItsButtonsAct) {
    testing::Demo demo;
    ASSERT_TRUE(demo.ready());
    // Save As suggests the extension of the type the sender gave, whatever the picture decodes as.
    ASSERT_TRUE(testing::with_world(*demo.store, [](wemb_demo::state::State &w) {
        w.find_message(904)->mutable_photo()->set_mime("image/png");
    }));
    for (const bool light : {true, false}) {
        QTemporaryDir dir;
        QStringList asked;
        ShellContext context;
        context.animations = false;
        context.ask_save = [&](QString, QString name, std::function<void(std::optional<QString>)> done) {
            asked << name;
            done(dir.filePath(name));
        };
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        testing::DemoWindow shown(demo, light, context, {1100, 760});
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        auto &store = shown.store();
        shell.open_chat(201);
        ASSERT_TRUE(testing::until([&] { return store.lists.history_chat == 201; }));
        threads::Threads::of(shell).shared_button(201, false);
        ASSERT_TRUE(testing::until([&] { return store.shared && !store.shared->loading; }));
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "shared-tile-904"); }));

        ASSERT_TRUE(h.click("shared-tile-904"));
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "viewer"); }));
        const std::optional<QString> photo = shell.viewer_photo;
        ASSERT_TRUE(photo);
        ASSERT_TRUE(shell.viewer_message && shell.viewer_message->id == 904);
        ASSERT_TRUE(h.wait_until([&] { return !shell.viewer_picture().isNull(); }));
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "viewer-copy"); }));
        EXPECT_EQ(text_of(h, "viewer-sender-name"), store.lists.find_chat(201)->name);
        EXPECT_FALSE(text_of(h, "viewer-when").isEmpty());
        EXPECT_EQ(text_of(h, "viewer-caption"), "Демо-фото");
        h.park_pointer();
        h.screenshot(light ? "viewer-shared-light-ru" : "viewer-shared-dark-en");

        // Zoomed in, the part in view follows a drag; a click gives back the fitted photo.
        auto &photos = PhotoViewer::of(shell);
        QQuickItem *area = h.find("viewer-photo");
        const double w = area->width(), hh = area->height();
        ASSERT_TRUE(h.click("viewer-zoom-in"));
        ASSERT_TRUE(h.click("viewer-zoom-in"));
        EXPECT_EQ(text_of(h, "viewer-zoom"), light ? "200 %" : "200%");
        const QImage before = photos.shown(0, w, hh);
        EXPECT_LT(before.width(), shell.viewer_picture().width()) << "a part of the picture";
        const QPoint middle = area->mapToScene(area->boundingRect().center()).toPoint();
        QTest::mousePress(&h.window(), Qt::LeftButton, {}, middle);
        QTest::mouseMove(&h.window(), middle + QPoint(80, 0));
        QTest::mouseMove(&h.window(), middle + QPoint(160, 0));
        QTest::mouseRelease(&h.window(), Qt::LeftButton, {}, middle + QPoint(160, 0));
        const QImage after = photos.shown(0, w, hh);
        EXPECT_LT(after.constBits(), before.constBits()) << "dragged right, the part moves left";
        EXPECT_TRUE(shell.viewer_photo) << "a drag is no click";
        h.park_pointer();
        h.screenshot(light ? "viewer-zoomed-light-ru" : "viewer-zoomed-dark-en");
        ASSERT_TRUE(h.click("viewer-zoom-out"));
        EXPECT_EQ(text_of(h, "viewer-zoom"), light ? "150 %" : "150%");
        // A touchpad's small turns add up to a notch.
        photos.wheel(60);
        EXPECT_EQ(text_of(h, "viewer-zoom"), light ? "150 %" : "150%");
        photos.wheel(60);
        testing::settle();
        EXPECT_EQ(text_of(h, "viewer-zoom"), light ? "200 %" : "200%");
        ASSERT_TRUE(h.click("viewer-photo"));
        EXPECT_EQ(text_of(h, "viewer-zoom"), light ? "100 %" : "100%");
        EXPECT_EQ(shell.viewer_photo, photo) << "the click only gave back the fitted size";

        const QByteArray file = QByteArray::fromStdString(std::string(wemb_demo::assets::photo_jpg()));
        QGuiApplication::clipboard()->setText(QStringLiteral("-"));
        ASSERT_TRUE(h.click("viewer-copy"));
        EXPECT_TRUE(h.wait_until([&] {
            const QMimeData *data = QGuiApplication::clipboard()->mimeData();
            return data && data->data("image/jpeg") == file;
        }));

        auto saved = [&] {
            QFile f(dir.filePath("photo.png"));
            return f.open(QIODevice::ReadOnly) && f.readAll() == file;
        };
        ASSERT_TRUE(h.click("viewer-save"));
        EXPECT_TRUE(h.wait_until(saved));
        EXPECT_EQ(asked, QStringList{"photo.png"});

        ASSERT_TRUE(h.click("viewer-forward"));
        EXPECT_FALSE(shell.viewer_photo) << "the picker takes the window";
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "forward-search"); }));
        ASSERT_TRUE(h.press("escape"));
        ASSERT_TRUE(h.wait_until([&] { return shown.dialogs() == 0; }));

        // The photo's own menu in the chat saves it too.
        ASSERT_TRUE(QFile::remove(dir.filePath("photo.png")));
        ASSERT_TRUE(testing::right_click(h, "message-904"));
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "entry-save"); }));
        h.click("entry-save");
        EXPECT_TRUE(h.wait_until(saved));
        EXPECT_EQ(asked, (QStringList{"photo.png", "photo.png"}));
    }
}

} // namespace
} // namespace wemb::shell
