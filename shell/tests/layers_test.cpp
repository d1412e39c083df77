// Search and Escape as a user meets them over the demo server: a found message opens its chat at the
// message, highlighted; Escape closes the top layer (a chat or message menu, the viewer) and empties the
// chat-list search, whose clear button does the same; the open viewer takes every click.
#include "shell/tests/support.hpp"
#include "shell/timeline/view.hpp"
#include "ui/root.hpp"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using testing::right_click;
using testing::shown;

// Whether the item lies inside the timeline's visible part.
bool in_view(ui::testing::Harness &h, const QString &id) {
    QQuickItem *list = h.find("timeline");
    QQuickItem *item = h.find(id);
    if (list == nullptr || item == nullptr || !item->isVisible())
        return false;
    const QRectF box = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
    return box.bottom() > 0 && box.top() < list->height();
}

TEST(Search, AFoundMessageOpensItsChatAtTheMessageHighlighted) {
    testing::DemoWindow window;
    ASSERT_TRUE(window.shell);
    Shell &shell = *window.shell;
    store::Store &store = window.store();
    auto &h = window.h;

    // The oldest match shown lies far above its chat's newest messages.
    const std::int64_t oldest = testing::search_oldest(h, QStringLiteral("методичку"));
    ASSERT_NE(oldest, 0);
    QQuickItem *field = h.find("search-input");
    ASSERT_TRUE(shown(h, "search-clear"));
    const QString found = QStringLiteral("message-%1").arg(oldest);
    // The highlight lasts a moment: every change of the store is looked at.
    bool lit = false;
    QObject life;
    const auto watch = QObject::connect(&store, &store::Store::changed, &life,
                                        [&] { lit = lit || store.highlight == oldest; });
    h.click(h.find(QStringLiteral("found-%1").arg(oldest)));
    ASSERT_TRUE(testing::until([&] { return lit && h.find(found) != nullptr; }));
    QObject::disconnect(watch);
    testing::settle();
    EXPECT_TRUE(h.wait_until([&] { return in_view(h, found); })) << "the list stands at the message";
    h.screenshot("search-found-at-message");
    // Nothing moves it away afterwards: not the chat's own first placement.
    QTest::qWait(1500);
    testing::settle();
    EXPECT_TRUE(in_view(h, found));

    // Escape empties the search while its field has the focus; the clear button does the same.
    field->forceActiveFocus();
    ASSERT_TRUE(h.press("escape"));
    EXPECT_TRUE(shell.search_input()->text().isEmpty());
    h.type(QStringLiteral("лаб"));
    testing::settle();
    ASSERT_TRUE(shown(h, "search-clear"));
    h.click(h.find("search-clear"));
    EXPECT_TRUE(shell.search_input()->text().isEmpty());
    ASSERT_TRUE(testing::until([&] { return shown(h, "chat-201"); }));
}

TEST(Escape, ClosesTheChatAndMessageMenusAndTheViewerWhichTakesEveryClick) {
    testing::DemoWindow window;
    ASSERT_TRUE(window.shell);
    Shell &shell = *window.shell;
    store::Store &store = window.store();
    auto &h = window.h;

    // The chat menu of a sidebar row, then Escape.
    ASSERT_TRUE(testing::until([&] { return shown(h, "chat-201"); }));
    ASSERT_TRUE(right_click(h, "chat-201"));
    ASSERT_TRUE(h.wait_until([&] { return shown(h, "chat-mute"); }));
    ASSERT_TRUE(h.press("escape"));
    EXPECT_TRUE(h.wait_until([&] { return !shown(h, "chat-mute"); })) << "Escape closes the menu";

    // The photo of the first chat in the viewer: a right click over it opens nothing below, Escape closes it.
    shell.open_chat(201);
    ASSERT_TRUE(testing::until([&] { return store.lists.history_chat == 201 && h.find("message-904"); }));
    testing::settle();

    // A message's menu opened from the timeline, then Escape.
    ASSERT_TRUE(right_click(h, "message-903"));
    ASSERT_TRUE(h.wait_until([&] { return shown(h, "entry-reply"); }));
    ASSERT_TRUE(h.press("escape"));
    EXPECT_TRUE(h.wait_until([&] { return !shown(h, "entry-reply"); })) << "Escape closes the message menu";

    shell.open_viewer(QStringLiteral("00000000-0000-4000-8000-000000000904"));
    testing::settle();
    ASSERT_TRUE(shown(h, "viewer"));
    QQuickItem *photo = h.find("message-904");
    ASSERT_NE(photo, nullptr);
    const QPointF at = photo->mapToScene(QPointF(photo->width() / 2, photo->height() / 2));
    QTest::mouseClick(&h.window(), Qt::RightButton, {}, at.toPoint());
    testing::settle();
    EXPECT_FALSE(shown(h, "message-menu")) << "input does not pass through the viewer";
    EXPECT_TRUE(shell.viewer_photo.has_value());
    ASSERT_TRUE(h.press("escape"));
    testing::settle();
    EXPECT_FALSE(shell.viewer_photo.has_value()) << "Escape closes the viewer";
}

} // namespace
} // namespace wemb::shell
