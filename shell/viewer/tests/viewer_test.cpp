// The photo viewer: opened by a photo, closed by Escape or by a click; and the picture keys of faces.
#include "shell/faces.hpp"
#include "shell/tests/support.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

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
        h.screenshot(light ? "viewer-failed-light-ru" : "viewer-failed-dark-en");
        ASSERT_TRUE(h.press("escape"));
        EXPECT_FALSE(shell.viewer_photo);
        testing::settle();
        EXPECT_FALSE(h.find("viewer")->isVisible());

        shell.open_viewer("photo:3");
        testing::settle();
        ASSERT_TRUE(h.click("viewer-close"));
        EXPECT_FALSE(shell.viewer_photo) << "the close button's click is the layer's";
        shell.open_viewer("photo:3");
        testing::settle();
        ASSERT_TRUE(h.click("viewer-photo"));
        EXPECT_FALSE(shell.viewer_photo);
    }
}

} // namespace
} // namespace wemb::shell
