// One face per person over the demo server: a person with a picture shows it on every screen (the chat
// list, the chat's header, the stories strip, the bubbles of a group and a channel, the members), never
// initials in one place and the picture in another; the home page opens at its very top.
#include "shell/tests/support.hpp"
#include "ui/palette.hpp"

#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb::shell {
namespace {

using testing::shown;

// The person tiles (initials or picture) of person `id` inside the item `within`.
QList<QQuickItem *> faces_of(QQuickItem *within, std::int64_t id) {
    QList<QQuickItem *> out;
    if (within == nullptr)
        return out;
    QList<QQuickItem *> todo{within};
    while (!todo.isEmpty()) {
        QQuickItem *item = todo.takeLast();
        // A face names its person's colour by index, which C++ gives from the id.
        const QVariant index = item->property("personIndex");
        const bool theirs = index.isValid() && index.toInt() == theme::person_index(id);
        if (theirs && item->property("size").isValid() && item->isVisible())
            out.push_back(item);
        todo.append(item->childItems());
    }
    return out;
}

// Whether every tile of person `id` inside `within` draws a picture, and there is at least one.
bool all_pictured(ui::testing::Harness &h, const QString &within, std::int64_t id) {
    return testing::until(
        [&] {
            const auto faces = faces_of(h.find(within), id);
            return !faces.isEmpty() && std::all_of(faces.begin(), faces.end(), [](QQuickItem *face) {
                const QVariant picture = face->property("picture");
                return picture.canConvert<QImage>() && !picture.value<QImage>().isNull();
            });
        },
        std::chrono::seconds(20));
}

TEST(Faces, APersonsPictureOnEveryScreenAndTheHomePageAtItsTop) {
    for (const bool light : {false, true}) {
        testing::DemoWindow window(light);
        ASSERT_TRUE(window.shell);
        Shell &shell = *window.shell;
        auto &h = window.h;
        constexpr std::int64_t basil = 104;

        // Home: the stories strip, its heading wholly inside the page.
        ASSERT_TRUE(testing::until([&] { return shown(h, QStringLiteral("story-author-%1").arg(basil)); }));
        testing::settle();
        EXPECT_TRUE(all_pictured(h, QStringLiteral("story-author-%1").arg(basil), basil)) << "stories";
        QQuickItem *list = h.find("home-list");
        QQuickItem *heading = h.find("stories-heading");
        ASSERT_NE(list, nullptr);
        ASSERT_NE(heading, nullptr);
        EXPECT_GE(heading->mapToItem(list, QPointF(0, 0)).y(), 0) << "the top of the stories is cut";
        EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(),
                         list->property("originY").toDouble() - list->property("topMargin").toDouble());
        h.screenshot(light ? "faces-home-light" : "faces-home-dark");

        // The chat list and the chat's header.
        EXPECT_TRUE(all_pictured(h, QStringLiteral("chat-203"), basil)) << "chat list";
        shell.open_chat(203);
        ASSERT_TRUE(testing::until([&] { return shown(h, "chat-header"); }));
        EXPECT_TRUE(all_pictured(h, "chat-header", basil)) << "header";

        // The group: his bubbles and his row among the members.
        shell.open_chat(206);
        ASSERT_TRUE(testing::until([&] { return h.find("message-862") != nullptr; }));
        EXPECT_TRUE(all_pictured(h, "row-862", basil)) << "bubble";
        if (!shown(h, "members-list")) {
            ASSERT_TRUE(h.click("members-toggle"));
        }
        ASSERT_TRUE(testing::until([&] { return shown(h, QStringLiteral("member-%1").arg(basil)); }));
        EXPECT_TRUE(all_pictured(h, QStringLiteral("member-%1").arg(basil), basil)) << "members";
        h.screenshot(light ? "faces-group-light" : "faces-group-dark");

        // A community channel: his message there.
        shell.open_community(401);
        ASSERT_TRUE(testing::until([&] { return shown(h, "section-413"); }));
        ASSERT_TRUE(h.click("section-413"));
        ASSERT_TRUE(testing::until([&] { return h.find("row-952") != nullptr; }));
        EXPECT_TRUE(all_pictured(h, "row-952", basil)) << "channel";
    }
}

} // namespace
} // namespace wemb::shell
