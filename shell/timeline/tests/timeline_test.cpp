// The timeline in the main window: a failed send retried and removed over the real chat core and the
// demo server; a chat fed to the store drawn in both themes and languages, its words clicked (spoilers,
// a concealed link with its warning, a mention), and a chat of 10,000 messages scrolled offscreen.
#include "shell/tests/support.hpp"
#include "shell/timeline/cards/cards_view.hpp"
#include "shell/timeline/view.hpp"
#include "shell/timeline/words_text.hpp"
#include "text/i18n.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace wemb::shell {
namespace {

using testing::Json;
using timeline::TimelineView;

void right_click(QQuickWindow &window, QQuickItem *item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::RightButton, {}, centre.toPoint());
}

// Where byte `offset` of a words item lies in the window, a little inside its character.
QPoint at_byte(QQuickItem *words, int offset) {
    auto *text = qobject_cast<ui::StyledText *>(words);
    const auto p = text->position(offset);
    EXPECT_TRUE(p.has_value());
    return words->mapToScene(*p + QPointF(3, text->line_height() / 2)).toPoint();
}

TEST(Timeline, AFailedSendIsSentAgainAndRemovedThroughItsMenu) {
    ShellContext context;
    testing::DemoWindow shown(false, context);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    store::Store &store = shown.store();

    const std::int64_t chat = store.lists.chats.front().id;
    shell.open_chat(chat);
    ASSERT_TRUE(
        testing::until([&] { return store.lists.history_chat == chat && !store.lists.messages.empty(); }));

    // The demo refuses a reply to a message it does not know: the send fails and waits for the user.
    store::Words words;
    words.text = "ответ в никуда";
    words.reply_to = 987654321;
    store.send(chat, words);
    auto entry = [&]() -> const store::Queued * {
        return store.lists.queue.empty() ? nullptr : &store.lists.queue.front();
    };
    ASSERT_TRUE(testing::until([&] { return entry() && entry()->failed; }));
    testing::settle();
    const QString row = "row-" + QString::fromStdString(entry()->key);
    ASSERT_NE(h.find(row), nullptr);
    ASSERT_NE(h.find("mark-0"), nullptr);
    EXPECT_EQ(h.find("mark-0")->property("name").toString(), "circle-alert");

    auto open_menu = [&] {
        // The chat opened at its unread line; the row on its way is at the end.
        store.go_to_end();
        testing::settle();
        QQuickItem *body = nullptr;
        for (auto *item : h.find(row)->findChildren<QQuickItem *>())
            if (item->objectName() == "message-0")
                body = item;
        EXPECT_NE(body, nullptr);
        right_click(*shown.window.window(), body);
        return h.wait_until([&] { return h.find("send-remove") != nullptr; });
    };
    ASSERT_TRUE(open_menu());
    ASSERT_NE(h.find("send-again"), nullptr);
    EXPECT_EQ(h.find("send-again")->property("text").toString(), "Отправить снова");
    EXPECT_EQ(h.find("send-remove")->property("text").toString(), "Удалить");
    // The server's reason heads the menu, a line that cannot be chosen.
    ASSERT_NE(h.find("send-reason"), nullptr);
    EXPECT_FALSE(h.find("send-reason")->isEnabled());
    EXPECT_TRUE(h.find("send-again")->isEnabled());
    h.screenshot("timeline-failed-menu");

    // Sent again, the demo refuses it again, and the shell says so in a toast. The brief "on its way"
    // state between may come and go inside one change batch on a loaded machine, so the toast, which
    // the shell pushes for each failed resend, is what tells the second refusal.
    auto *root = ui::RootItem::of(shown.window.window());
    ASSERT_NE(root, nullptr);
    bool toasted = false;
    int toasts = root->toasts()->count();
    auto watch = QObject::connect(root->toasts(), &ui::Toasts::count_changed, [&] {
        if (root->toasts()->count() > toasts)
            toasted = true;
        toasts = root->toasts()->count();
    });
    ASSERT_TRUE(h.click("send-again"));
    ASSERT_TRUE(testing::until([&] { return toasted && entry() && entry()->failed; }));
    QObject::disconnect(watch);
    testing::settle();

    ASSERT_TRUE(h.wait_until([&] { return h.find("send-remove") == nullptr; }));
    ASSERT_TRUE(open_menu());
    ASSERT_TRUE(h.click("send-remove"));
    ASSERT_TRUE(testing::until([&] { return store.lists.queue.empty(); }));
    EXPECT_TRUE(h.wait_until([&] { return h.find(row) == nullptr; })) << "the removed send's row stays";
    h.screenshot("timeline-failed-removed");
    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

// A chat of the user (7) with a peer (9): a day ago and today, a service line, calls, formatting.
Json history(std::uint32_t now) {
    auto message = [](std::int64_t id, std::int64_t sender, std::uint32_t at, std::string text,
                      Json extra = Json::object()) {
        Json m = {{"id", std::to_string(id)},
                  {"sender_id", std::to_string(sender)},
                  {"sender_name", sender == kMe ? "Тимофей" : "Ира Белова"},
                  {"created_at", at},
                  {"text", std::move(text)}};
        m.update(extra);
        return m;
    };
    const std::uint32_t yesterday = now - 26 * 3600;
    const std::string concealed = "Расписание на сайте, тайна и @Ира";
    Json messages = Json::array({
        message(1, kPeer, yesterday, "Привет! Завтра пара в 9:00?"),
        message(2, kPeer, yesterday + 30, "Я возьму конспекты 📚"),
        message(3, kMe, yesterday + 200, "Да, в 301 аудитории"),
        message(4, kMe, now - 3600, "",
                {{"service", {{"type", "call"}, {"call", {{"reason", "hangup"}, {"duration", 125}}}}}}),
        message(5, kPeer, now - 3000, "",
                {{"service", {{"type", "call"}, {"call", {{"reason", "missed"}, {"video", true}}}}}}),
        message(6, kPeer, now - 2000, concealed,
                {{"entities", Json::array({{{"type", "text_link"},
                                            {"offset", 0},
                                            {"length", 10},
                                            {"url", "https://example.org/plan"}},
                                           {{"type", "spoiler"}, {"offset", 21}, {"length", 5}},
                                           {{"type", "bold"}, {"offset", 0}, {"length", 10}}})},
                 {"mentions", Json::array({{{"user_id", "42"}, {"offset", 29}, {"length", 4}}})}}),
        message(7, kPeer, now - 1990, "👍"),
        message(8, kMe, now - 1000, "Ссылка: https://wemb.me/c/students_hub и javascript: ничего",
                {{"reply_preview",
                  {{"id", "6"}, {"sender_name", "Ира Белова"}, {"text", "Расписание на сайте"}}}}),
        message(9, kMe, now - 900, "Отлично, до встречи!", {{"views", 1500}, {"edited_at", now - 800}}),
    });
    return Json{{"conversation_id", std::to_string(kChat)},
                {"messages", Json::array({{{"reset", messages}}})}};
}

struct Fed : testing::OfflineWindow {
    TimelineView *view = nullptr;
    std::vector<QUrl> opened;
    std::vector<std::int64_t> written;

    Fed(bool light, std::int64_t unread_at = 0) : OfflineWindow(light, {}, {900, 760}) {
        view = TimelineView::of(shell);
        const std::uint32_t now = std::uint32_t(std::time(nullptr));
        view->hooks.open_url = [this](const QUrl &url) { opened.push_back(url); };
        view->hooks.write_to = [this](std::int64_t user) { written.push_back(user); };
        Json batch = testing::connected(kMe, Json::array({"formatting"}));
        batch["conversations"] = Json::array(
            {{{"reset",
               Json::array({testing::chat_row(
                   kChat, "Ира Белова", 0, {{"peer_id", std::to_string(kPeer)}, {"peer_read_id", "8"}})})}}});
        feed(batch);
        show();
        shell.open_chat(kChat);
        feed(Json{{"history", history(now)}});
        if (unread_at)
            store().unread_mark = unread_at;
        store().notify();
        testing::settle();
    }
    // The view lets go of the shell before the shell goes.
    ~Fed() {
        h.root()->setProperty("shell", QVariant());
        testing::settle();
    }
};

TEST(Timeline, AChatInBothThemesAndLanguagesWithItsWordsClicked) {
    for (const bool light : {true, false}) {
        const bool english = !light;
        i18n::NOW = english ? i18n::Lang::English : i18n::Lang::Russian;
        Fed fed(light, 6);
        auto &h = fed.window.harness;
        ASSERT_NE(h.find("timeline"), nullptr);
        ASSERT_TRUE(h.wait_until([&] { return h.find("words-6") != nullptr; }));
        EXPECT_NE(h.find("unread-divider"), nullptr);
        EXPECT_NE(h.find("call-record-4"), nullptr);
        EXPECT_NE(h.find("large-7"), nullptr);
        EXPECT_NE(h.find("quote-8"), nullptr);
        EXPECT_EQ(h.find("mark-9")->property("name").toString(), "check") << "after the peer's read mark";
        EXPECT_EQ(h.find("mark-3")->property("name").toString(), "check-check");
        h.screenshot(light ? "timeline-chat-light-ru" : "timeline-chat-dark-en");

        QQuickItem *words = h.find("words-6");
        // The spoiler: hidden, then every spoiler of the message shows.
        EXPECT_FALSE(fed.view->revealed(6));
        QTest::mouseClick(fed.window.window(), Qt::LeftButton, {}, at_byte(words, 40));
        testing::settle();
        EXPECT_TRUE(fed.view->revealed(6));
        // The mention writes to the person.
        QTest::mouseClick(fed.window.window(), Qt::LeftButton, {}, at_byte(h.find("words-6"), 55));
        EXPECT_EQ(fed.written, std::vector<std::int64_t>{42});

        // The concealed link asks first; "Отмена" is the default, and Enter leaves everything as it was.
        QTest::mouseClick(fed.window.window(), Qt::LeftButton, {}, at_byte(h.find("words-6"), 4));
        ASSERT_TRUE(h.wait_until([&] { return h.find("open-cancel") != nullptr; }));
        EXPECT_EQ(h.find("open-cancel")->property("look").toInt(), int(ui::button_style::Style::Primary));
        EXPECT_NE(h.find("open-link")->property("look").toInt(), int(ui::button_style::Style::Primary));
        h.screenshot(light ? "timeline-link-warning-light-ru" : "timeline-link-warning-dark-en");
        ASSERT_TRUE(h.press("enter"));
        ASSERT_TRUE(h.wait_until([&] { return h.find("link-warning") == nullptr; }));
        EXPECT_TRUE(fed.opened.empty());
        QTest::mouseClick(fed.window.window(), Qt::LeftButton, {}, at_byte(h.find("words-6"), 4));
        ASSERT_TRUE(h.wait_until([&] { return h.find("open-link") != nullptr; }));
        ASSERT_TRUE(h.click("open-link"));
        ASSERT_TRUE(h.wait_until([&] { return h.find("link-warning") == nullptr; }));
        ASSERT_EQ(fed.opened.size(), 1u);
        EXPECT_EQ(fed.opened[0], QUrl("https://example.org/plan"));
        h.screenshot(light ? "timeline-spoiler-shown-light-ru" : "timeline-spoiler-shown-dark-en");
    }
    i18n::NOW = i18n::Lang::Russian;
}

// A history batch of `count` numbered messages, message i sent by sender(i) with text(i) or its number.
Json numbered(int count, const std::function<std::int64_t(int)> &sender,
              const std::function<std::string(int)> &text = {}) {
    const std::uint32_t start = 1'700'000'000;
    Json messages = Json::array();
    for (int i = 1; i <= count; ++i) {
        const std::int64_t from = sender(i);
        messages.push_back({{"id", std::to_string(i)},
                            {"sender_id", std::to_string(from)},
                            {"sender_name", "Студент " + std::to_string(from % 5)},
                            {"created_at", start + std::uint32_t(i) * 97},
                            {"text", text ? text(i) : "Сообщение номер " + std::to_string(i)}});
    }
    return Json{
        {"history",
         {{"conversation_id", std::to_string(kChat)}, {"messages", Json::array({{{"reset", messages}}})}}}};
}

// The chat with Ира, shown and opened before any of its history comes.
void open_chat_with_ira(testing::OfflineWindow &shown) {
    Json batch = testing::connected(kMe, Json::array());
    batch["conversations"] = Json::array(
        {{{"reset",
           Json::array({testing::chat_row(kChat, "Ира Белова", 0, {{"peer_id", std::to_string(kPeer)}})})}}});
    shown.feed(batch);
    shown.show();
    shown.shell.open_chat(kChat);
}

// A history batch of the chat made of these operations.
Json history_of(Json ops) {
    return Json{{"history", {{"conversation_id", std::to_string(kChat)}, {"messages", std::move(ops)}}}};
}

TEST(Timeline, TenThousandMessagesScrollOffscreen) {
    testing::OfflineWindow shown(false, {}, {900, 760});
    Json batch = testing::connected(kMe, Json::array());
    batch["conversations"] =
        Json::array({{{"reset", Json::array({testing::chat_row(kChat, "Поток", 0, {{"kind", "group"}})})}}});
    shown.feed(batch);
    shown.show();
    // Following the history to its end is no scroll away and back: the store never takes the list for
    // scrolled away (which would tell the core so and have every row planned anew).
    bool away = false;
    auto watch = QObject::connect(&shown.store(), &store::Store::changed,
                                  [&] { away = away || shown.store().scrolled_away; });
    shown.shell.open_chat(kChat);
    shown.feed(numbered(10000, [](int i) { return i % 3 == 0 ? kMe : 10 + i % 5; }));
    testing::settle();
    auto &h = shown.h;
    auto *list = h.find("timeline");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 10000);
    // The chat was opened before its history came: the list follows it to the newest message.
    ASSERT_TRUE(h.wait_until([&] { return h.find("row-10000") != nullptr; }));
    testing::settle();
    QObject::disconnect(watch);
    EXPECT_FALSE(away);
    EXPECT_TRUE(shown.store().following);
    // Only the rows in view are made, at either end.
    EXPECT_LT(h.find_all("row-").size(), 200);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_TRUE(h.wait_until([&] { return h.find("row-1") != nullptr; }));
    EXPECT_LT(h.find_all("row-").size(), 200);
    for (int step = 0; step < 20; ++step) {
        list->setProperty("contentY", list->property("contentY").toReal() + 500);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(h.find("row-1"), nullptr);
    h.screenshot("timeline-ten-thousand");
    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

// Whether the row of message `id` is made and lies inside the timeline's visible part.
bool in_view(ui::testing::Harness &h, std::int64_t id) {
    QQuickItem *list = h.find("timeline");
    QQuickItem *row = h.find(QStringLiteral("row-%1").arg(id));
    if (list == nullptr || row == nullptr || !row->isVisible())
        return false;
    const QRectF box = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
    return box.bottom() > 0 && box.top() < list->height();
}

// A chat with unread messages opens at its unread line, also when the list is made after the history
// came and the store had placed it (a view built late missed that placement and stood at the oldest).
TEST(Timeline, AChatOpensAtItsUnreadLineWhenTheListComesBeforeOrAfterTheHistory) {
    for (const bool list_first : {true, false}) {
        SCOPED_TRACE(list_first ? "list first" : "history first");
        testing::OfflineWindow shown(false, {}, {900, 760});
        Json batch = testing::connected(kMe, Json::array());
        batch["conversations"] = Json::array(
            {{{"reset",
               Json::array({testing::chat_row(kChat, "Ира Белова", 5,
                                              {{"peer_id", std::to_string(kPeer)}, {"last_id", "60"}})})}}});
        shown.feed(batch);
        if (list_first)
            shown.show();
        shown.shell.open_chat(kChat);
        shown.feed(numbered(60, [](int) { return kPeer; }));
        if (!list_first)
            shown.show();
        testing::settle();
        auto &h = shown.h;
        ASSERT_TRUE(h.wait_until([&] { return h.find("unread-divider") != nullptr && in_view(h, 56); }));
        // Where the list has just made the rows it stands at, the rows it made before may not yet have
        // left their places: its next layouts move them, which under load can take more than one settle.
        h.wait_until([&] { return in_view(h, 56) && !in_view(h, 1); });
        EXPECT_TRUE(in_view(h, 56));
        EXPECT_FALSE(in_view(h, 1)) << "the chat stands at its oldest message";
        h.screenshot(list_first ? "timeline-unread-list-first" : "timeline-unread-history-first");
        h.root()->setProperty("shell", QVariant());
        testing::settle();
    }
}

// A chat opens with its first unread row at the top of the view. Where the rows from there do not fill
// the view, it stands at its end and follows it. Here the unread rows run over several lines: taller
// than the short rows before them, from which the list estimates the rows it has not made yet.
TEST(Timeline, AChatOpensWithItsFirstUnreadRowAtTheTopOrAtItsEnd) {
    struct Case {
        int unread;
        bool fits;
        bool list_first;
    };
    for (const Case c : {Case{2, true, true}, Case{24, false, false}}) {
        SCOPED_TRACE(c.unread);
        testing::OfflineWindow shown(false, {}, {900, 760});
        Json batch = testing::connected(kMe, Json::array());
        batch["conversations"] = Json::array(
            {{{"reset",
               Json::array({testing::chat_row(kChat, "Ира Белова", c.unread,
                                              {{"peer_id", std::to_string(kPeer)}, {"last_id", "60"}})})}}});
        shown.feed(batch);
        if (c.list_first)
            shown.show();
        shown.shell.open_chat(kChat);
        const int first = 60 - c.unread + 1;
        shown.feed(numbered(
            60, [](int) { return kPeer; },
            [&](int i) {
                std::string text = "Сообщение номер " + std::to_string(i);
                if (i >= first)
                    for (int line = 0; line < 4; ++line)
                        text += "\nи ещё одна строка";
                return text;
            }));
        if (!c.list_first)
            shown.show();
        auto &h = shown.h;
        QQuickItem *list = h.find("timeline");
        ASSERT_NE(list, nullptr);
        testing::settle();
        ASSERT_TRUE(h.wait_until([&] { return h.find("unread-divider") != nullptr; }));
        testing::settle();
        QQuickItem *row = h.find(QStringLiteral("row-%1").arg(first));
        QQuickItem *divider = h.find("unread-divider");
        ASSERT_NE(row, nullptr);
        ASSERT_NE(divider, nullptr);
        const QRectF line = divider->mapRectToItem(list, QRectF(0, 0, divider->width(), divider->height()));
        EXPECT_GE(line.top(), 0.0);
        EXPECT_LE(line.bottom(), list->height() - list->property("bottomMargin").toReal());
        if (c.fits) {
            EXPECT_EQ(list->property("fromEnd").toReal(), 0.0);
            EXPECT_TRUE(list->property("atYEnd").toBool());
            EXPECT_TRUE(shown.store().following);
            // A newer message is followed to.
            Json next = numbered(61, [](int) { return kPeer; })["history"]["messages"][0]["reset"][60];
            shown.feed(Json{{"history",
                             {{"conversation_id", std::to_string(kChat)},
                              {"messages", Json::array({{{"insert", {{"index", 60}, {"row", next}}}}})}}}});
            ASSERT_TRUE(h.wait_until([&] { return h.find("row-61") != nullptr; }));
            testing::settle();
            EXPECT_EQ(list->property("fromEnd").toReal(), 0.0);
        } else {
            EXPECT_NEAR(row->mapToItem(list, QPointF(0, 0)).y(), 0.0, 0.5);
            EXPECT_FALSE(shown.store().following);
        }
        h.screenshot(c.fits ? "timeline-unread-at-end" : "timeline-unread-at-top");
        h.root()->setProperty("shell", QVariant());
        testing::settle();
    }
}

// A list at its end stays there when its rows are replaced while an older page it has not laid out yet
// is coming in (the view passes through its top as it makes its rows again), and does not take that
// passage for a scroll: the store sees it neither scrolled away nor near its oldest rows.
TEST(Timeline, AListAtItsEndStaysThereWhenItsRowsAreReplaced) {
    testing::OfflineWindow shown(false, {}, {900, 760});
    open_chat_with_ira(shown);
    const Json rows =
        numbered(60, [](int i) { return i % 2 ? kPeer : kMe; })["history"]["messages"][0]["reset"];
    const int older = 12;
    shown.feed(history_of(Json::array({{{"reset", Json(rows.begin() + older, rows.end())}}})));
    auto &h = shown.h;
    ASSERT_TRUE(h.wait_until([&] { return in_view(h, 60); }));
    testing::settle();
    ASSERT_TRUE(shown.store().following);

    bool away = false;
    auto watch = QObject::connect(&shown.store(), &store::Store::changed,
                                  [&] { away = away || shown.store().scrolled_away; });
    // The older page, then at once the whole history again (the core's batch when most rows change).
    Json page = Json::array();
    for (int i = 0; i < older; ++i)
        page.push_back({{"insert", {{"index", i}, {"row", rows[std::size_t(i)]}}}});
    shown.feed(history_of(std::move(page)));
    shown.feed(history_of(Json::array({{{"reset", rows}}})));
    testing::settle();
    ASSERT_TRUE(h.wait_until([&] { return in_view(h, 60); }));
    testing::settle();
    QObject::disconnect(watch);
    EXPECT_TRUE(in_view(h, 60));
    EXPECT_TRUE(shown.store().following);
    EXPECT_FALSE(away);

    // A long run inserted at the end takes the list there, which keeps its cache and margins after.
    QQuickItem *list = h.find("timeline");
    ASSERT_NE(list, nullptr);
    const int buffer = list->property("cacheBuffer").toInt();
    const Json more =
        numbered(160, [](int i) { return i % 2 ? kPeer : kMe; })["history"]["messages"][0]["reset"];
    Json run = Json::array();
    for (std::size_t i = 60; i < more.size(); ++i)
        run.push_back({{"insert", {{"index", i}, {"row", more[i]}}}});
    shown.feed(history_of(std::move(run)));
    ASSERT_TRUE(h.wait_until([&] { return in_view(h, 160); }));
    testing::settle();
    EXPECT_TRUE(in_view(h, 160));
    EXPECT_TRUE(shown.store().following);
    EXPECT_EQ(list->property("cacheBuffer").toInt(), buffer);
    EXPECT_EQ(list->property("displayMarginEnd").toReal(), 0.0);
    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

// A window whose oldest rows go as new ones come, as the core's window slides, stays at its newest row
// (the count stays as it was) and draws nothing once the messages stop.
TEST(Timeline, ASlidingWindowRestsOnceTheMessagesStop) {
    testing::OfflineWindow shown(false, {}, {900, 760});
    open_chat_with_ira(shown);
    const Json rows =
        numbered(260, [](int i) { return i % 2 ? kPeer : kMe; })["history"]["messages"][0]["reset"];
    const std::size_t window = 60;
    shown.feed(history_of(Json::array({{{"reset", Json(rows.begin(), rows.begin() + window)}}})));
    auto &h = shown.h;
    ASSERT_TRUE(h.wait_until([&] { return in_view(h, std::int64_t(window)); }));
    testing::settle();
    for (std::size_t i = window; i < rows.size(); ++i) {
        shown.feed(history_of(Json::array(
            {{{"remove", {{"index", 0}}}}, {{"insert", {{"index", window - 1}, {"row", rows[i]}}}}})));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(h.wait_until([&] { return in_view(h, std::int64_t(rows.size())); }));

    // Rested: no frame for half a second, well within the few seconds a row's entrance and the last
    // notice take. The composer's caret, which blinks for a while after the chat opened, is let go.
    auto &drawn = *shown.window.window();
    if (QQuickItem *focused = drawn.activeFocusItem())
        focused->setFocus(false);
    QElapsedTimer since, guard;
    since.start();
    guard.start();
    auto c = QObject::connect(&drawn, &QQuickWindow::frameSwapped, [&] { since.restart(); });
    while (since.elapsed() < 500 && guard.elapsed() < 4000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    QObject::disconnect(c);
    EXPECT_GE(since.elapsed(), 500) << "the window still draws " << guard.elapsed()
                                    << " ms after the last row";
    EXPECT_TRUE(in_view(h, std::int64_t(rows.size())));
    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

// Slides the history window of `window` rows over the rest of `rows`, one message a frame, looking at
// the rows after each, then once more when the newest is in view: false when it does not come.
bool slide(testing::OfflineWindow &shown, const Json &rows, std::size_t window,
           const std::function<void()> &look) {
    auto &h = shown.h;
    for (std::size_t i = window; i < rows.size(); ++i) {
        shown.feed(history_of(Json::array(
            {{{"remove", {{"index", 0}}}}, {{"insert", {{"index", window - 1}, {"row", rows[i]}}}}})));
        QCoreApplication::processEvents();
        h.window().grabWindow();
        look();
    }
    if (!h.wait_until([&] { return in_view(h, std::int64_t(rows.size())); }))
        return false;
    testing::settle();
    look();
    return true;
}

// A window whose rows all turn over as the core's window slides hands the new messages the bubbles its
// rows had made: the list makes a bubble only where it has none to hand, never one for each message
// that comes, and lets go of none. Each row in view then shows its own message, and the newest is in
// view.
TEST(Timeline, ASlidingWindowKeepsTheBubblesItMade) {
    testing::OfflineWindow shown(false, {}, {900, 760});
    open_chat_with_ira(shown);
    const Json rows =
        numbered(180, [](int i) { return i % 2 ? kPeer : kMe; })["history"]["messages"][0]["reset"];
    const std::size_t window = 60;
    shown.feed(history_of(Json::array({{{"reset", Json(rows.begin(), rows.begin() + window)}}})));
    auto &h = shown.h;
    ASSERT_TRUE(h.wait_until([&] { return in_view(h, std::int64_t(window)); }));
    testing::settle();

    // Every bubble the list makes from here on, and how many of them go.
    QSet<QObject *> seen;
    int gone = 0;
    QQuickItem *list = h.find("timeline");
    ASSERT_NE(list, nullptr);
    const auto listed = [&](QQuickItem *item) {
        for (; item != nullptr; item = item->parentItem())
            if (item == list)
                return true;
        return false;
    };
    const auto look = [&] {
        for (QQuickItem *body : h.find_all("message-"))
            if (listed(body) && !seen.contains(body)) {
                seen.insert(body);
                QObject::connect(body, &QObject::destroyed, [&gone] { ++gone; });
            }
    };
    look();
    const qsizetype made = seen.size();
    ASSERT_GT(made, 5);
    ASSERT_TRUE(slide(shown, rows, window, look));
    EXPECT_LE(seen.size(), 2 * made) << "bubbles made for " << rows.size() - window << " new messages";
    EXPECT_LE(gone, 4);

    // Each row the list shows draws its own message.
    int shown_rows = 0;
    for (QQuickItem *row : h.find_all("row-")) {
        if (!row->isVisible() || row->property("pooled").toBool())
            continue;
        const QString id = row->objectName().mid(4);
        QQuickItem *body = nullptr;
        for (auto *item : row->findChildren<QQuickItem *>())
            if (item->objectName().startsWith("message-") && item->isVisible())
                body = item;
        ASSERT_NE(body, nullptr) << row->objectName().toStdString();
        EXPECT_EQ(body->objectName(), "message-" + id);
        ++shown_rows;
    }
    EXPECT_GT(shown_rows, 5);
    EXPECT_TRUE(shown.store().following);
    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

// A row the list hands one message after another, some opening a day and some not, keeps the separator
// it made: hidden while its message has none, shown again as it was. In both states the bubble sits right
// under what the row shows above it, and a hidden separator takes no room.
TEST(Timeline, ARowKeepsItsDaySeparatorAsItsMessagesChange) {
    testing::OfflineWindow shown(false, {}, {900, 760});
    open_chat_with_ira(shown);
    Json rows = numbered(150, [](int i) { return i % 2 ? kPeer : kMe; })["history"]["messages"][0]["reset"];
    // Nine hours apart: every second or third message opens a new day.
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i]["created_at"] = 1'700'000'000 + std::uint32_t(i) * 9 * 3600;
    const std::size_t window = 40;
    shown.feed(history_of(Json::array({{{"reset", Json(rows.begin(), rows.begin() + window)}}})));
    auto &h = shown.h;
    ASSERT_TRUE(h.wait_until([&] { return in_view(h, std::int64_t(window)); }));
    testing::settle();

    QSet<QObject *> separators, made_rows;
    int gone = 0;
    int checked_with = 0, checked_without = 0;
    const auto look = [&] {
        for (QQuickItem *item : h.find_all("day-separator"))
            if (!separators.contains(item)) {
                separators.insert(item);
                QObject::connect(item, &QObject::destroyed, [&gone] { ++gone; });
            }
        for (QQuickItem *row : h.find_all("row-")) {
            made_rows.insert(row);
            if (!row->isVisible() || row->property("pooled").toBool())
                continue;
            const auto plan = row->property("plan").value<timeline::RowPlan>();
            if (plan.is_empty())
                continue;
            QQuickItem *day = nullptr, *divider = nullptr, *body = nullptr;
            int days = 0;
            for (auto *item : row->findChildren<QQuickItem *>()) {
                if (!item->isVisible())
                    continue;
                if (item->objectName() == "day-separator")
                    day = item, ++days;
                else if (item->objectName() == "unread-divider")
                    divider = item;
                else if (item->objectName() == "message-" + row->objectName().mid(4))
                    body = item;
            }
            ASSERT_NE(body, nullptr) << row->objectName().toStdString();
            // Measured in the row's column, which rises into place as a new row enters.
            QQuickItem *column = row->childItems().value(0);
            ASSERT_NE(column, nullptr);
            EXPECT_EQ(days, plan.day.isEmpty() ? 0 : 1) << row->objectName().toStdString();
            double above = plan.top;
            if (day != nullptr) {
                EXPECT_GT(day->height(), 20);
                EXPECT_NEAR(day->mapToItem(column, QPointF(0, 0)).y(), above, 0.5);
                above += day->height();
            }
            if (divider != nullptr)
                above += divider->height();
            EXPECT_NEAR(body->mapToItem(column, QPointF(0, 0)).y(), above, 0.5)
                << row->objectName().toStdString();
            (day != nullptr ? checked_with : checked_without) += 1;
        }
    };
    look();
    ASSERT_TRUE(slide(shown, rows, window, look));
    EXPECT_GT(checked_with, 50);
    EXPECT_GT(checked_without, 50);
    EXPECT_LE(separators.size(), made_rows.size())
        << "separators made for " << rows.size() - window << " new messages";
    EXPECT_LE(gone, 4);
    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

// Each change of the store plans every row the list has made once: the timeline hears of it once, and the
// row and its bubble share the plan.
TEST(Timeline, EachStoreChangePlansEachRowOnce) {
    Fed fed(true);
    auto &h = fed.h;
    ASSERT_TRUE(h.wait_until([&] { return h.find("words-6") != nullptr; }));
    h.window().grabWindow();
    const auto made = [&] {
        int rows = 0;
        for (auto *item : h.find_all("row-"))
            rows += item->property("plan").isValid() ? 1 : 0;
        return rows;
    };
    for (int change = 0; change < 3; ++change) {
        fed.view->rows_planned = 0;
        fed.store().notify();
        testing::settle();
        h.window().grabWindow();
        ASSERT_GT(made(), 5);
        EXPECT_EQ(fed.view->rows_planned, std::size_t(made())) << "change " << change;
    }
}

// A row's words are laid out once as the row is made, and not again when the store's change that brought
// them reaches the row.
TEST(Timeline, EachWordsItemIsLaidOutOnce) {
    Fed fed(true);
    auto &h = fed.h;
    ASSERT_TRUE(h.wait_until([&] { return h.find("words-6") != nullptr; }));
    std::vector<timeline::WordsText *> words;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (auto *text = qobject_cast<timeline::WordsText *>(item); text && !text->text().isEmpty())
            words.push_back(text);
        for (auto *child : item->childItems())
            walk(child);
    };
    walk(h.find("timeline"));
    ASSERT_GT(words.size(), std::size_t(5));
    for (const auto *text : words)
        EXPECT_EQ(text->layouts, std::size_t(1)) << text->text().toStdString();
}

// Opening a chat, a direct one or a group (whose shared media and members are asked for as well), is one
// change of the views that follow the shell: each change re-reads every row and card bound to them.
TEST(Timeline, OpeningAChatIsOneChangeOfTheTimelineAndItsCards) {
    testing::OfflineWindow shown;
    Json batch = testing::connected(kMe, Json::array());
    batch["conversations"] = Json::array(
        {{{"reset",
           Json::array({testing::chat_row(kChat, "Ира Белова", 0, {{"peer_id", std::to_string(kPeer)}}),
                        testing::chat_row(kChat + 1, "Поток", 2, {{"kind", "group"}})})}}});
    shown.feed(batch);
    shown.show();
    auto *timeline = TimelineView::of(shown.shell);
    auto *cards = timeline::CardsView::of(shown.shell);
    for (const std::int64_t chat : {kChat, kChat + 1, kChat}) {
        QSignalSpy timeline_changes(timeline, &TimelineView::changed);
        QSignalSpy card_changes(cards, &timeline::CardsView::changed);
        shown.shell.open_chat(chat);
        EXPECT_EQ(timeline_changes.count(), 1) << "chat " << chat;
        EXPECT_EQ(card_changes.count(), 1) << "chat " << chat;
        testing::settle();
    }
    shown.h.root()->setProperty("shell", QVariant());
    testing::settle();
}

// Opening a chat with older history asks for no older page while the list makes its rows; the user's
// scroll to the top asks for one, once.
TEST(Timeline, AnOlderPageIsAskedForOnceAndOnlyWhenScrolledTo) {
    testing::DemoWindow shown;
    ASSERT_TRUE(shown.shell);
    auto &store = shown.store();
    auto &h = shown.h;
    // The requests for older pages, counted as the store starts each.
    int asked = 0;
    bool loading = false;
    const auto watch = [&](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            asked += store.loading_older && !loading ? 1 : 0;
            loading = store.loading_older;
        }
    };
    constexpr std::int64_t kLong = 202; // the demo's long dialog, with pages before its first
    shown.shell->open_chat(kLong);
    ASSERT_TRUE(
        testing::until([&] { return store.lists.history_chat == kLong && !store.lists.messages.empty(); }));
    watch(std::chrono::seconds(2));
    ASSERT_TRUE(store.lists.has_older);
    EXPECT_EQ(asked, 0) << "opening the chat asked for older pages";
    const std::size_t rows = store.lists.messages.size();

    QQuickItem *list = h.find("timeline");
    ASSERT_NE(list, nullptr);
    // A loaded machine may lay the rows out after the first move to the top: it is made again until the
    // page is asked for, then no second ask follows.
    ASSERT_TRUE(testing::until([&] {
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        watch(std::chrono::milliseconds(100));
        return asked > 0;
    }));
    watch(std::chrono::seconds(2));
    EXPECT_EQ(asked, 1) << "older pages asked for after one scroll to the top";
    EXPECT_GT(store.lists.messages.size(), rows);
}

// A member with a nickname in a community goes by it on their messages there, as in its member list.
TEST(Timeline, AMembersNicknameNamesTheirMessagesInTheCommunity) {
    testing::DemoWindow shown;
    ASSERT_TRUE(shown.shell);
    auto &h = shown.h;
    shown.shell->open_community(401);
    ASSERT_TRUE(
        testing::until([&] { return shown.store().community && shown.store().community->id == 401; }));
    shown.shell->open_section(413);
    // Message 952 of the club's general channel is 104's, whose nickname there is "Бэз".
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "sender-name-952"); }));
    ASSERT_TRUE(h.wait_until([&] { return h.find("sender-name-952")->property("text").toString() == "Бэз"; }))
        << h.find("sender-name-952")->property("text").toString().toStdString();
    h.screenshot("timeline-community-nickname");
}

// A message found by the search lights up across its row as its chat opens at it, whatever its bubble,
// and the light goes once the jump's moment is over (a still clock holds the moment for the look).
TEST(Timeline, AFoundMessageLightsUpAndTheLightGoes) {
    auto clock = std::make_shared<store::VirtualClock>();
    store::StoreContext stores;
    stores.clock = clock;
    testing::Demo demo(stores);
    for (const bool light : {true, false}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        store::Store &store = shown.store();
        auto &h = shown.h;
        store.highlight.reset();

        const std::int64_t found = testing::search_oldest(h, QStringLiteral("методичку"));
        ASSERT_NE(found, 0);
        const QString lit = QStringLiteral("lit-%1").arg(found);
        EXPECT_FALSE(testing::shown(h, lit));
        h.click(h.find(QStringLiteral("found-%1").arg(found)));
        ASSERT_TRUE(testing::until([&] { return store.highlight == found && testing::shown(h, lit); }));
        EXPECT_DOUBLE_EQ(h.find(lit)->opacity(), 1.0);
        QQuickItem *row = h.find(QStringLiteral("row-%1").arg(found));
        ASSERT_NE(row, nullptr);
        EXPECT_GE(h.find(lit)->width(), row->width() * 0.8) << "across the row, not only the bubble";
        h.park_pointer();
        h.screenshot(light ? "timeline-found-lit-ru-light" : "timeline-found-lit-en-dark");

        clock->advance(std::chrono::milliseconds(1500));
        EXPECT_FALSE(store.highlight);
        EXPECT_TRUE(h.wait_until([&] { return !testing::shown(h, lit); })) << "the light goes";
        shown.shell->search_input()->edited(QString(), 0);
    }
}

} // namespace
} // namespace wemb::shell
