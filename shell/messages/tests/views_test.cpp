// The message actions' views in both themes and languages on a chat fed to the store: the menu of a
// message, the hover bar, the chat picker with its search, the delete confirmation, the selection bar and
// the quote dialog's error.
#include "shell/composer/composer.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/tests/support.hpp"
#include "shell/threads/threads.hpp"
#include "shell/timeline/view.hpp"
#include "text/i18n.hpp"
#include "ui/root.hpp"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb::shell {
namespace {

using testing::Json;
using Actions = messages::MessageActions;

// One page of the chat in the server's form. Ids are decimal strings, and the times are a minute
// apart: message 2 is at 1767000000 + 120. Messages 1 and 3 are from 9, message 2 is the user's
// own. Tests count positions in the first text, so changing it changes their expected quotes.
Json history() {
    auto message = [](std::int64_t id, std::int64_t sender, std::string text) {
        return Json{{"id", std::to_string(id)},
                    {"sender_id", std::to_string(sender)},
                    {"sender_name", sender == kMe ? "Тимофей" : "Ира Белова"},
                    {"created_at", 1767000000 + id * 60},
                    {"text", std::move(text)}};
    };
    return Json{
        {"conversation_id", std::to_string(kChat)},
        {"messages", Json::array({{{"reset", Json::array({message(1, 9, "Завтра пара в 9:00?"),
                                                          message(2, kMe, "Да, в 301 аудитории"),
                                                          message(3, 9, "Отлично, до встречи!")})}}})}};
}

// The shown window's only chat, with Ира, opened; the server offers `features`.
void open_peer_chat(testing::OfflineWindow &shown, Json features) {
    // The peer id 9 is the sender of the other side's messages in the pages fed later. No history
    // is fed here: each caller adds its own page after the chat is open, then calls notify().
    Json batch = testing::connected(kMe, std::move(features));
    batch["conversations"] = Json::array(
        {{{"reset", Json::array({testing::chat_row(kChat, "Ира Белова", 0, {{"peer_id", "9"}})})}}});
    shown.feed(batch);
    shown.show();
    shown.shell.open_chat(kChat);
}

TEST(MessageViews, InBothThemesAndLanguages) {
    for (const bool light : {true, false}) {
        // The language is a global, so it is set before the window is built. Each pass pairs one
        // theme with one language, two combinations rather than four.
        i18n::NOW = light ? i18n::Lang::Russian : i18n::Lang::English;
        // Goes into each screenshot's name, so the second pass does not overwrite the pictures of
        // the first.
        const std::string look = light ? "-light-ru" : "-dark-en";
        testing::OfflineWindow shown(light, {}, {900, 640});
        Shell &shell = shown.shell;
        auto &h = shown.h;
        Json batch = testing::connected(kMe, Json::array({"quotes", "reports", "message_selection"}));
        // Three named chats and eight groups make the 11 rows the picker is checked for. Only the
        // eight are called "Группа", so a search can tell them from the group "Курс 2026".
        Json chats = Json::array({testing::chat_row(kChat, "Ира Белова", 0, {{"peer_id", "9"}}),
                                  testing::chat_row(101, "Курс 2026", 0, {{"kind", "group"}}),
                                  testing::chat_row(102, "Saved", 0, {{"is_saved", true}})});
        for (int i = 0; i < 8; ++i)
            chats.push_back(testing::chat_row(200 + i, "Группа " + std::to_string(i + 1)));
        batch["conversations"] = Json::array({{{"reset", chats}}});
        shown.feed(batch);
        shown.show();
        shell.open_chat(kChat);
        shown.feed(Json{{"history", history()}});
        shown.store().notify();
        testing::settle();
        Actions &actions = Actions::of(shell);

        // The hover bar of a message, then its menu opened by a right click.
        timeline::TimelineView::of(shell)->hover(1, true);
        // The bar need not exist right after hover(), so its item is waited for.
        ASSERT_TRUE(h.wait_until([&] { return h.find("bar-1") != nullptr; }));
        EXPECT_NE(h.find("react-1-" + QString::fromUtf8("👍")), nullptr);
        EXPECT_NE(h.find("reply-1"), nullptr);
        h.screenshot(QString::fromStdString("message-bar" + look));
        QQuickItem *body = h.find("message-1");
        ASSERT_NE(body, nullptr);
        // The mouse functions take window coordinates, so the point inside the bubble is mapped to
        // the scene first.
        const QPointF at = body->mapToScene(QPointF(body->width() * 0.7, body->height() / 2));
        QTest::mouseClick(shown.window.window(), Qt::RightButton, {}, at.toPoint());
        // The entry is looked up by its visible label, which ties this step to the language of the
        // pass and checks the translation as well.
        const QString select = light ? "Выбрать" : "Select";
        QQuickItem *chosen = nullptr;
        // `chosen` stays null until a visible item has the label; the visibility check keeps a
        // hidden item with the same text from being clicked.
        ASSERT_TRUE(h.wait_until([&] {
            for (auto *item : h.find_all(QString()))
                if (item->property("text").toString() == select && item->isVisible())
                    chosen = item;
            return chosen != nullptr;
        }));
        h.screenshot(QString::fromStdString("message-menu" + look));
        h.click(chosen);
        ASSERT_TRUE(h.wait_until([&] { return shell.selection.has_value(); }))
            << "the entry reaches its action";
        EXPECT_EQ(shell.selection, (std::set<std::int64_t>{1}));
        // Selection mode is left here so that the following steps start from a plain chat.
        shell.end_selection();
        testing::settle();

        // The picker, searched, and then with nothing found.
        messages::MessageActions::of(shell).ask_forward({1});
        ASSERT_TRUE(h.wait_until([&] { return h.find("forward-chats") != nullptr; }));
        // All 3 + 8 chats are listed, the open one included.
        EXPECT_EQ(actions.picker().value("rows").toList().size(), 11);
        EXPECT_TRUE(h.wait_until([&] { return h.find("forward-to-101") != nullptr; }));
        h.screenshot(QString::fromStdString("message-picker" + look));
        // The second argument is the cursor's position, here at the end of the typed text: 4 for
        // "ГРУП", 10 for "нет такого".
        actions.picker_input()->edited("ГРУП", 4);
        ASSERT_TRUE(h.wait_until([&] { return actions.picker().value("rows").toList().size() == 8; }));
        // The rows change first and the items drawn from them may follow later, so the items get a
        // wait of their own. Chat 101 is a group too, but its name does not match.
        ASSERT_TRUE(
            h.wait_until([&] { return h.find("forward-to-101") == nullptr && h.find("forward-to-200"); }));
        actions.picker_input()->edited("нет такого", 10);
        // The item may exist while hidden, so its presence alone would prove nothing.
        ASSERT_TRUE(h.wait_until([&] {
            auto *none = h.find("forward-none");
            return none != nullptr && none->isVisible();
        }));
        h.screenshot(QString::fromStdString("message-picker-none" + look));
        ui::RootItem::of(shown.window.window())->dialogs()->close_top();
        testing::settle();
        EXPECT_EQ(shell.conversation(), kChat) << "closing the forward picker opens nothing";

        // The delete confirmation of the user's own message, and the selection bar.
        actions.menu(2);
        // chosen() is given no id: it acts on the message whose menu was opened last, so menu(2)
        // has to come before it. The same pair is used for Select and Quote below.
        actions.chosen(messages::Action::Delete);
        ASSERT_TRUE(h.wait_until([&] { return h.find("delete-everywhere") != nullptr; }));
        // The picture and the positions read further on need a finished layout.
        h.settle_layout();
        h.screenshot(QString::fromStdString("message-delete" + look));
        // The first Tab lands on cancel, not on the red button; the buttons keep one line, cancel first.
        ASSERT_TRUE(h.press("tab"));
        EXPECT_EQ(h.window().activeFocusItem(), h.find("delete-cancel"));
        const QPointF cancel_at = h.find("delete-cancel")->mapToScene(QPointF(0, 0));
        const QPointF everywhere_at = h.find("delete-everywhere")->mapToScene(QPointF(0, 0));
        EXPECT_EQ(cancel_at.y(), everywhere_at.y());
        EXPECT_LT(cancel_at.x(), everywhere_at.x());
        ASSERT_TRUE(h.click("delete-cancel"));
        actions.menu(2);
        actions.chosen(messages::Action::Select);
        testing::settle();
        ASSERT_NE(h.find("selection-bar"), nullptr);
        EXPECT_TRUE(h.find("selection-bar")->isVisible());
        h.screenshot(QString::fromStdString("message-selection" + look));
        ASSERT_TRUE(h.click("selection-cancel"));
        EXPECT_FALSE(shell.selection);

        // The quote dialog's error comes on a line kept for it: its buttons stay under the pointer.
        actions.menu(1);
        actions.chosen(messages::Action::Quote);
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "quote-take"); }));
        // Gives the button's centre in the scene, with the layout settled first so that a position
        // from the middle of a change is not compared.
        const auto take_at = [&] {
            h.settle_layout();
            QQuickItem *take = h.find("quote-take");
            return take->mapToScene(QPointF(take->width() / 2, take->height() / 2));
        };
        const QPointF before = take_at();
        // Nothing has been selected in the dialog, so this click brings the error instead of a
        // quote.
        ASSERT_TRUE(h.click("quote-take"));
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "quote-error"); }));
        // Compared exactly: had the error line pushed the button by a pixel, a second click at the
        // same place could miss it.
        EXPECT_EQ(take_at(), before);
        h.screenshot(QString::fromStdString("message-quote-error" + look));
        ASSERT_TRUE(h.click("quote-cancel"));

        // The views let go of the shell while it still exists, and settle() lets them react,
        // before the window and the shell go at the end of the pass.
        h.root()->setProperty("shell", QVariant());
        testing::settle();
    }
    // The language outlives the test, so it is put back for the tests that run after this one in
    // the same process.
    i18n::NOW = i18n::Lang::Russian;
}

// Two messages and a call record whose ids a JavaScript number cannot tell apart (2^53 and 2^53 + 1):
// each one's hover bar and menu act on that message.
TEST(MessageViews, IdsAboveTwoToThe53ReachTheirOwnMessage) {
    // As a double, 2^53 + 1 rounds to 2^53, so `far` would turn into `near`. The record, 2^53 + 3,
    // would round to 2^53 + 4, an id that no message here has.
    const std::int64_t near = std::int64_t(1) << 53;
    const std::int64_t far = near + 1;
    const std::int64_t record = near + 3;
    testing::OfflineWindow shown(true, {}, {900, 640});
    Shell &shell = shown.shell;
    auto &h = shown.h;
    open_peer_chat(shown, Json::array({"message_selection"}));
    // Ids are written as strings, which keeps them exact in the JSON. Subtracting 2^53 keeps the
    // times small: the three come 0, 60 and 180 seconds after the base. `extra` adds what differs,
    // a text or a call.
    auto message = [](std::int64_t id, Json extra) {
        Json m{{"id", std::to_string(id)},
               {"sender_id", "9"},
               {"sender_name", "Ира Белова"},
               {"created_at", 1767000000 + (id - (std::int64_t(1) << 53)) * 60}};
        m.update(extra);
        return m;
    };
    shown.feed(Json{
        {"history",
         {{"conversation_id", std::to_string(kChat)},
          {"messages",
           Json::array(
               {{{"reset",
                  Json::array({
                      message(near, {{"text", "Первое"}}),
                      message(far, {{"text", "Второе"}}),
                      message(record, {{"service", {{"type", "call"}, {"call", {{"reason", "missed"}}}}}}),
                  })}}})}}}});
    shown.store().notify();
    testing::settle();
    auto &composer = composer::Composer::of(shell);
    // Returns 0 when the composer is not replying, which is none of the ids used here, so a
    // missing reply cannot pass for a right one.
    auto replied = [&]() -> std::int64_t {
        const auto *reply = std::get_if<Reply>(&composer.composing());
        return reply != nullptr ? reply->message : 0;
    };
    // Both ids take the same steps. If they were merged anywhere between the store and the views,
    // one of the two passes would act on the other message.
    for (const std::int64_t id : {near, far}) {
        SCOPED_TRACE(id);
        const QString body = QStringLiteral("message-%1").arg(id);
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, body); }));

        // The hovered bubble shows its own hover bar, and only its own; the bar's Reply answers it.
        timeline::TimelineView::of(shell)->hover(id, true);
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, QStringLiteral("reply-%1").arg(id)); }));
        // Hovering is decided by id, so if the two ids compared equal in the view, both bubbles
        // would show a bar and the count would be 2.
        EXPECT_EQ(h.find_all("bar-").size(), 1);
        ASSERT_TRUE(h.click(QStringLiteral("reply-%1").arg(id)));
        EXPECT_TRUE(h.wait_until([&] { return replied() == id; }))
            << "the hover bar replied to " << replied();
        // Clears the reply so that the next pass cannot succeed on what this one left.
        composer.cancel_composing();

        // The right button's menu selects it.
        ASSERT_TRUE(testing::right_click(h, body));
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "entry-select"); }));
        h.click(h.find("entry-select"));
        ASSERT_TRUE(h.wait_until([&] { return shell.selection.has_value(); }));
        // The whole set is compared, so selecting the neighbour as well would fail too.
        EXPECT_EQ(shell.selection, (std::set<std::int64_t>{id}));
        shell.end_selection();
        testing::settle();
    }

    // The call record's menu answers the record.
    const QString pill = QStringLiteral("call-record-%1").arg(record);
    // The record is drawn as an item with a name of its own, not as a `message-` bubble, so it is
    // found and clicked separately.
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, pill); }));
    ASSERT_TRUE(testing::right_click(h, pill));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "entry-reply"); }));
    h.click(h.find("entry-reply"));
    EXPECT_TRUE(h.wait_until([&] { return replied() == record; }))
        << "the record's menu replied to " << replied();
    h.screenshot("message-ids-above-2-53");
    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

// Quoting as a user does: the message's menu, words selected in the dialog with the keyboard or the
// mouse, then a click on "Цитировать", whose press takes the focus from the words.
// The chat's room in the window's scene, and whether an item lies across its sides.
bool across_sides(ui::testing::Harness &h, const QString &id) {
    h.settle_layout();
    QQuickItem *timeline = h.find("timeline");
    QQuickItem *item = h.find(id);
    // A missing item counts as lying across, so that the callers' EXPECT_FALSE fails instead of
    // passing on nothing.
    if (timeline == nullptr || item == nullptr)
        return true;
    const QRectF room = timeline->mapRectToScene(timeline->boundingRect());
    const QRectF at = item->mapRectToScene(item->boundingRect());
    // Only the left and right sides count, and touching them is allowed. The window's width is
    // checked as well, because the timeline itself could reach beyond the window.
    return at.left() < room.left() || at.right() > room.right() || at.right() > h.window().width();
}

// At 960 px with the shared column beside it the chat keeps 376 px: a photo's bubble and the hover bars
// of its bubbles stay inside it, at the column's side as at the window's.
TEST(MessageViews, TheHoverBarAndAPhotoStayInsideANarrowChat) {
    // One demo serves both passes; only the window is made anew for each.
    testing::Demo demo;
    for (const bool light : {true, false}) {
        // English holds for as long as this object lives. It is declared before the window, so it
        // is destroyed after it, and the window never outlasts its language. The light pass leaves
        // it empty.
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        testing::DemoWindow shown(demo, light, {}, QSize(960, 720));
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        shell.open_chat(201);
        // Opening a demo chat is not immediate: the store must name 201 as the chat of its history
        // before anything is asked of its messages.
        ASSERT_TRUE(testing::until([&] { return shown.store().lists.history_chat == 201; }));
        threads::Threads::of(shell).shared_button(201, false);
        // The tile in the shared column proves that the column is open and the chat already
        // narrowed; measuring earlier could pass at the full width.
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "shared-tile-904"); }));
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "message-904"); }));
        EXPECT_FALSE(across_sides(h, "message-904"));
        const auto &messages = shown.store().lists.messages;
        // The photo's item is named after the photo's id, not the message's, so the id is read
        // from the store's record.
        const auto m =
            std::find_if(messages.begin(), messages.end(), [](const auto &m) { return m.id == 904; });
        ASSERT_TRUE(m != messages.end() && m->photo);
        const QString photo = "photo-" + m->photo->id;
        EXPECT_FALSE(across_sides(h, photo)) << "the photo is wider than its bubble";
        // The photo's own bubble first, then another bubble beside the same column.
        for (const std::int64_t id : {904, 903}) {
            timeline::TimelineView::of(shell)->hover(id, true);
            const QString bar = QStringLiteral("bar-%1").arg(id);
            ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, bar); }));
            EXPECT_FALSE(across_sides(h, bar)) << id;
            if (id == 904)
                h.screenshot(light ? "message-bar-column-light-ru" : "message-bar-column-dark-en");
            // The hover is taken off before the next bubble gets it, so each bar is measured
            // alone.
            timeline::TimelineView::of(shell)->hover(id, false);
        }
    }
}

// A group's bubble as wide as it grows at the window's least width: its bar stays inside the window.
TEST(MessageViews, TheHoverBarOfAWideBubbleStaysInsideTheWindow) {
    for (const bool light : {true, false}) {
        i18n::NOW = light ? i18n::Lang::Russian : i18n::Lang::English;
        testing::OfflineWindow shown(light, {}, {960, 640});
        auto &h = shown.h;
        Json batch = testing::connected(kMe, Json::array());
        batch["conversations"] = Json::array(
            {{{"reset", Json::array({testing::chat_row(kChat, "Курс 2026", 0, {{"kind", "group"}})})}}});
        shown.feed(batch);
        shown.show();
        shown.shell.open_chat(kChat);
        Json page = history();
        // Replaces only the text of message 1 in the shared page; the other two messages stay as
        // they are. The text is long enough to need wrapping, so the bubble grows to its full
        // width.
        page["messages"][0]["reset"][0]["text"] =
            "Завтра пара в 9:00? Если да, то давай встретимся у входа в главный корпус за десять минут "
            "до начала, я принесу конспекты";
        shown.feed(Json{{"history", page}});
        shown.store().notify();
        testing::settle();
        timeline::TimelineView::of(shown.shell)->hover(1, true);
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "bar-1"); }));
        // No column is open here, so the side that limits the bar is the window's own.
        EXPECT_FALSE(across_sides(h, "bar-1"));
        h.screenshot(light ? "message-bar-wide-light-ru" : "message-bar-wide-dark-en");
    }
    i18n::NOW = i18n::Lang::Russian;
}

TEST(QuoteDialog, WordsSelectedInTheWindowBecomeTheReplysQuote) {
    for (const bool light : {true, false}) {
        i18n::NOW = light ? i18n::Lang::Russian : i18n::Lang::English;
        const QString look = light ? "-light-ru" : "-dark-en";
        testing::OfflineWindow shown(light, {}, {900, 640});
        Shell &shell = shown.shell;
        auto &h = shown.h;
        open_peer_chat(shown, Json::array({"quotes"}));
        shown.feed(Json{{"history", history()}});
        shown.store().notify();
        testing::settle();
        auto &composer = composer::Composer::of(shell);
        // Empty both when the composer is not replying and when its reply has no quote.
        auto quoted = [&]() -> std::optional<store::Quote> {
            const auto *reply = std::get_if<Reply>(&composer.composing());
            return reply != nullptr ? reply->quote : std::nullopt;
        };
        // EXPECT is used inside because ASSERT returns without a value and cannot stand in a
        // lambda that returns one; the caller asserts the result.
        auto open_dialog = [&] {
            EXPECT_TRUE(h.wait_until([&] { return testing::shown(h, "message-1"); }));
            EXPECT_TRUE(testing::right_click(h, "message-1"));
            EXPECT_TRUE(h.wait_until([&] { return testing::shown(h, "entry-quote"); }));
            h.click(h.find("entry-quote"));
            return h.wait_until([&] { return testing::shown(h, "quote-text"); });
        };

        // Two words taken with Shift+Ctrl+→ from the start; the blank after them is left out.
        ASSERT_TRUE(open_dialog());
        QQuickItem *words = h.find("quote-text");
        ASSERT_NE(words, nullptr);
        EXPECT_TRUE(words->hasActiveFocus()) << "the words have the focus when the dialog opens";
        ASSERT_TRUE(h.press("ctrl-shift-right"));
        ASSERT_TRUE(h.press("ctrl-shift-right"));
        h.screenshot("quote-selected" + look);
        ASSERT_TRUE(h.click("quote-take"));
        ASSERT_TRUE(h.wait_until([&] { return quoted().has_value(); }));
        // The position 0 is where the words start in the message. The blank taken by the second
        // key press is trimmed, so the quote is 11 characters long, not 12.
        EXPECT_EQ(quoted(), (store::Quote{"Завтра пара", 0}));
        EXPECT_FALSE(testing::shown(h, "quote-text")) << "the dialog is done";
        // The first quote must be gone, or the check that nothing is quoted after the empty click
        // would see it.
        composer.cancel_composing();

        // Nothing selected: the dialog stays and says why; then one word dragged over with the mouse.
        ASSERT_TRUE(open_dialog());
        ASSERT_TRUE(h.click("quote-take"));
        EXPECT_TRUE(h.wait_until([&] { return testing::shown(h, "quote-error"); }));
        EXPECT_FALSE(quoted());
        h.park_pointer();
        h.screenshot("quote-unselected" + look);
        // The dialog was closed and opened again, so the item is looked up anew; the earlier
        // pointer belongs to the first dialog.
        words = h.find("quote-text");
        ASSERT_NE(words, nullptr);
        // Turns a position in the text into a window point: the left edge and middle height of the
        // cursor's rectangle there. The method belongs to the QML text item, so it is called by
        // name.
        auto at = [&](int position) {
            QRectF box;
            QMetaObject::invokeMethod(words, "positionToRectangle", Q_RETURN_ARG(QRectF, box),
                                      Q_ARG(int, position));
            return words->mapToScene(QPointF(box.x(), box.center().y())).toPoint();
        };
        // "Завтра " takes positions 0 to 6, so "пара" runs from 7 to 11. The button goes down
        // before its first letter and up after its last, with moves between them to make it a
        // drag.
        QTest::mousePress(shown.window.window(), Qt::LeftButton, {}, at(7));
        QTest::mouseMove(shown.window.window(), at(9));
        QTest::mouseMove(shown.window.window(), at(11));
        QTest::mouseRelease(shown.window.window(), Qt::LeftButton, {}, at(11));
        EXPECT_EQ(words->property("selectedText").toString(), "пара");
        ASSERT_TRUE(h.click("quote-take"));
        ASSERT_TRUE(h.wait_until([&] { return quoted().has_value(); }));
        // The position counts from the start of the message, 7, and not from the start of the
        // selection.
        EXPECT_EQ(quoted(), (store::Quote{"пара", 7}));

        h.root()->setProperty("shell", QVariant());
        testing::settle();
    }
    i18n::NOW = i18n::Lang::Russian;
}

} // namespace
} // namespace wemb::shell
