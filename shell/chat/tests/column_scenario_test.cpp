// The chat column in the main window over the real chat core and the demo server: writing with Enter and
// Shift+Enter, the input's growth and the draft across chat switches; a reply, an edit and a mention
// picked with Tab reaching the timeline; the mention list worked by the arrows, Enter and Escape; Up over
// a sticker and a refused edit; the jump-down button; the community rules accepted through the rules
// dialog; the answer in the user's own community; the empty notes chat at rest; the header in both
// themes and languages.
#include "demo/state.hpp"
#include "local-media/testing/scripted.hpp"
#include "shell/chat/column_view.hpp"
#include "shell/chat/recording.hpp"
#include "shell/composer/composer.hpp"
#include "shell/stickers/lottie.hpp"
#include "shell/tests/support.hpp"
#include "shell/threads/threads.hpp"
#include "text/i18n.hpp"
#include "ui/root.hpp"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using chat::ChatView;

constexpr std::int64_t kGrimsworth = 202;

ShellContext still() {
    ShellContext context;
    context.animations = false;
    return context;
}

struct Scene : testing::DemoWindow {
    explicit Scene(bool light = true, ShellContext context = still())
        : DemoWindow(light, std::move(context)) {
        EXPECT_TRUE(shell);
    }
    bool open(std::int64_t chat) {
        if (!shell)
            return false;
        shell->open_chat(chat);
        return testing::until(
                   [&] { return store().lists.history_chat == chat && !store().lists.messages.empty(); }) &&
               h.wait_until([&] { return h.find("composer-area") != nullptr; });
    }
    QQuickItem *area() { return h.find("composer-area"); }
    const store::Message *own(const QString &text) {
        for (const auto &m : store().lists.messages)
            if (m.id != 0 && m.sender_id == shell->own_id() && m.text == text)
                return &m;
        return nullptr;
    }
};

TEST(ChatColumn, WritingSendsOnEnterBreaksOnShiftEnterGrowsAndKeepsTheDraft) {
    Scene s;
    ASSERT_TRUE(s.open(kGrimsworth));
    auto &h = s.h;
    EXPECT_EQ(h.find("chat-title-text")->property("text").toString(), "Grimsworth");
    EXPECT_NE(h.find("record"), nullptr);
    EXPECT_FALSE(h.find("send")->isVisible()) << "nothing to send: the voice button";
    // What only a hover or a click shows is not built with the chat.
    for (const char *later : {"hint", "sticker-panel"})
        EXPECT_EQ(h.find("chat-column")->findChild<QObject *>(later), nullptr) << later;

    h.type("первая");
    ASSERT_TRUE(h.press("shift-enter"));
    h.type("вторая");
    ASSERT_TRUE(h.wait_until([&] { return s.shell->composer()->text() == "первая\nвторая"; }))
        << s.shell->composer()->text().toStdString();
    EXPECT_TRUE(h.find("send")->isVisible());
    EXPECT_FALSE(h.find("record")->isVisible());
    ASSERT_TRUE(h.press("enter"));
    EXPECT_TRUE(s.shell->composer()->text().isEmpty());
    ASSERT_TRUE(testing::until([&] { return s.own("первая\nвторая") != nullptr; }));

    // The input grows with its lines up to its row limit, then scrolls.
    const double one = h.find("composer")->height();
    auto lines = [&](int n) {
        for (int i = 0; i < n; ++i) {
            h.type("строка");
            EXPECT_TRUE(h.press("shift-enter"));
        }
        testing::settle();
        return h.find("composer")->height();
    };
    const double four = lines(3);
    const double eight = lines(4);
    const double twelve = lines(4);
    EXPECT_GT(four, one);
    EXPECT_GT(eight, four);
    EXPECT_EQ(twelve, eight) << "no taller than its row limit";
    h.screenshot("chat-composer-rows");

    // The draft stays with its chat.
    s.shell->composer()->set_text(QString());
    h.find("composer-area")->setProperty("text", QString());
    h.type("черновик");
    ASSERT_TRUE(h.wait_until([&] { return s.shell->composer()->text() == "черновик"; }));
    ASSERT_TRUE(s.open(kGroup));
    EXPECT_NE(s.shell->composer()->text(), "черновик");
    ASSERT_TRUE(s.open(kGrimsworth));
    EXPECT_EQ(s.shell->composer()->text(), "черновик");
}

// Whether an item below `item` shows `text`.
bool shows_text(QQuickItem *item, const QString &text) {
    for (QQuickItem *child : item->findChildren<QQuickItem *>())
        if (child->isVisible() && child->property("text").toString() == text)
            return true;
    return false;
}

// The attach and record buttons play their marks when pressed; the files chosen wait in the tray under
// their own names, in a room of the column's own above the composer, below the newest message.
TEST(ChatColumn, TheButtonsPlayTheirMarksAndTheTrayNamesItsFilesBelowTheNewestMessage) {
    ui::testing::MotionOn motion;
    QTemporaryDir files;
    const QString notes = files.filePath(QStringLiteral("конспект.txt")),
                  scheme = files.filePath(QStringLiteral("схема.png"));
    { std::ofstream(notes.toStdString()) << "лекция 3"; }
    QImage drawn(64, 48, QImage::Format_RGB32);
    drawn.fill(Qt::darkCyan);
    ASSERT_TRUE(drawn.save(scheme, "PNG"));
    ShellContext context = still();
    context.pick_files = [&](QString, ShellContext::Pick kind, std::function<void(QStringList)> chosen) {
        EXPECT_EQ(kind, ShellContext::Pick::Files) << "any file may be attached";
        chosen({notes, scheme});
    };
    Scene s(true, context);
    ASSERT_TRUE(s.open(kGrimsworth));
    auto &h = s.h;
    auto playing = [&](const char *mark) { return h.find(mark)->property("playing").toBool(); };
    ASSERT_NE(h.find("attach-mark"), nullptr);
    ASSERT_NE(h.find("record-mark"), nullptr);
    ASSERT_TRUE(h.wait_until([&] { return h.find("record-mark")->property("frame").toInt() == 0; }))
        << "at rest on its first frame";
    EXPECT_FALSE(playing("attach-mark"));
    EXPECT_FALSE(playing("record-mark"));

    auto &voice = voice_message::VoiceFlow::of(*s.shell);
    voice.microphone = recorder::testing::scripted({48000, 1, 4800});
    ASSERT_TRUE(h.click("record"));
    EXPECT_TRUE(playing("record-mark"));
    ASSERT_TRUE(h.press("escape"));
    ASSERT_TRUE(h.wait_until([&] { return !voice.recorder() && testing::shown(h, "attach"); }));

    ASSERT_TRUE(h.click("attach"));
    EXPECT_TRUE(playing("attach-mark"));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "tray-chip-1"); }));
    testing::settle();
    EXPECT_TRUE(shows_text(h.find("tray-chip-0"), QStringLiteral("конспект.txt")));
    EXPECT_TRUE(shows_text(h.find("tray-chip-1"), QStringLiteral("схема.png")));

    // The newest message stays in view, above the tray, once the list is at its end (the chat opens at
    // its first unread message, which the demo's clock may put anywhere).
    if (testing::shown(h, "to-end")) {
        ASSERT_TRUE(h.click("to-end"));
    }
    ASSERT_TRUE(h.wait_until([&] { return !testing::shown(h, "to-end"); }));
    const store::Message &newest = s.store().lists.messages.back();
    QQuickItem *bubble = nullptr;
    ASSERT_TRUE(h.wait_until([&] {
        bubble = h.find(QStringLiteral("row-%1").arg(newest.id));
        return bubble && bubble->isVisible();
    }));
    QQuickItem *tray = h.find("tray");
    ASSERT_TRUE(h.wait_until([&] {
        h.settle_layout();
        return bubble->mapToScene(QPointF(0, bubble->height())).y() <= tray->mapToScene(QPointF(0, 0)).y();
    })) << "bubble bottom "
        << bubble->mapToScene(QPointF(0, bubble->height())).y() << ", tray top "
        << tray->mapToScene(QPointF(0, 0)).y();
    h.park_pointer();
    h.screenshot("chat-tray-named");
}

TEST(ChatColumn, AReplyAnEditAndAMentionReachTheTimeline) {
    Scene s;
    ASSERT_TRUE(s.open(kGrimsworth));
    auto &h = s.h;
    store::Store &store = s.store();
    // The strips and bars made on first showing (reply, mentions, pins) make themselves without a loop.
    QStringList loops;
    QObject::connect(&h.engine(), &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
        for (const auto &e : list)
            if (e.toString().contains(QStringLiteral("Binding loop")))
                loops << e.toString();
    });

    // A reply to the peer's newest message.
    const store::Message *theirs = nullptr;
    for (const auto &m : store.lists.messages)
        if (m.sender_id != s.shell->own_id() && !m.service && !m.text.isEmpty())
            theirs = &m;
    ASSERT_NE(theirs, nullptr);
    const std::int64_t replied = theirs->id;
    composer::Composer::of(*s.shell).set_composing(
        Reply{replied, theirs->sender_name.value_or("Grimsworth"), theirs->text, std::nullopt, std::nullopt});
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "composing-strip"); }));
    EXPECT_TRUE(h.find("composing-preview")->property("text").toString() == theirs->text);
    h.type("согласен");
    h.screenshot("chat-reply-strip");
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(testing::until([&] {
        const store::Message *m = s.own("согласен");
        return m && m->reply && m->reply->id == replied;
    }));
    EXPECT_FALSE(h.find("composing-strip")->isVisible());
    threads::Threads::of(*s.shell).ask_pin(kGrimsworth, replied);
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "pin-0"); }));
    ASSERT_TRUE(h.click("pin-0"));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "pin-bar"); }));

    // Up in the empty composer edits that message; the strip shows the edit; cancelling empties the text.
    ASSERT_TRUE(h.press("up"));
    ASSERT_TRUE(h.wait_until(
        [&] { return std::holds_alternative<Edit>(composer::Composer::of(*s.shell).composing()); }));
    EXPECT_EQ(s.shell->composer()->text(), "согласен");
    EXPECT_TRUE(h.find("send")->isVisible());
    ASSERT_TRUE(h.press("ctrl-a"));
    h.type("согласен, в субботу");
    ASSERT_TRUE(h.wait_until([&] { return s.shell->composer()->text() == "согласен, в субботу"; }));
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(testing::until([&] {
        const store::Message *m = s.own("согласен, в субботу");
        return m && m->edited;
    }));

    // In the group, "@" offers the members; Tab takes the first, and the message carries the mention.
    ASSERT_TRUE(s.open(kGroup));
    h.type("@");
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "mention-panel"); }));
    testing::settle();
    h.screenshot("chat-mention-panel");
    // Tab takes the first row ("@все"); Backspace and "@" again offer the rows, and a click takes a person.
    ASSERT_TRUE(h.press("tab"));
    ASSERT_TRUE(h.wait_until([&] { return s.shell->composer()->text() == "@все "; }))
        << s.shell->composer()->text().toStdString();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(h.press("backspace"));
    ASSERT_TRUE(h.wait_until([&] { return s.shell->composer()->text().isEmpty(); }));
    h.type("привет @");
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "mention-panel"); }));
    // The search answers after a pause; rows are picked once its people show, one row each.
    ASSERT_TRUE(h.wait_until([&] {
        const auto &matches = composer::Composer::of(*s.shell).mention_matches();
        const bool people =
            std::any_of(matches.begin(), matches.end(), [](const store::Member &m) { return m.id != 0; });
        std::size_t rows = 0;
        for (QQuickItem *row : h.find_all("mention-"))
            rows += row->isVisible() && row->objectName() != "mention-panel";
        return people && rows == matches.size();
    }));
    QQuickItem *person = nullptr;
    for (QQuickItem *row : h.find_all("mention-"))
        if (row->objectName() != "mention-panel" && row->objectName() != "mention-0" && !person)
            person = row;
    ASSERT_NE(person, nullptr);
    const QString picked = person->objectName();
    h.click(person);
    ASSERT_TRUE(h.wait_until([&] { return s.shell->composer()->text().endsWith(' '); }))
        << picked.toStdString() << " " << s.shell->composer()->text().toStdString();
    const QString mention = s.shell->composer()->text().trimmed();
    EXPECT_FALSE(h.find("mention-panel")->isVisible());
    EXPECT_EQ(h.find("composer-area")->property("cursorPosition").toInt(), mention.size() + 1)
        << "the cursor stands after the mention";
    h.type("!");
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(testing::until([&] {
        const store::Message *m = s.own(mention + " !");
        return m && !m->formatting.mentions.empty();
    })) << mention.toStdString()
        << " / newest: " << s.store().lists.messages.back().text.toStdString() << " "
        << s.store().lists.messages.back().formatting.mentions.size() << " queued "
        << s.store().lists.queue.size();
    EXPECT_TRUE(loops.isEmpty()) << loops.join('\n').toStdString();
}

// While the mention list is open the arrows move its highlight round, Enter takes the highlighted row
// (never the half-typed text to the group) and Escape closes the list, after which Enter sends the text as
// typed. In both languages.
TEST(ChatColumn, TheMentionListIsWorkedByTheKeyboard) {
    for (const bool english : {false, true}) {
        std::optional<testing::English> language;
        if (english)
            language.emplace();
        Scene s;
        ASSERT_TRUE(s.open(kGroup));
        auto &h = s.h;
        const auto &composer = composer::Composer::of(*s.shell);
        auto rows_shown = [&](std::size_t least) {
            return h.wait_until([&] {
                const auto &matches = composer.mention_matches();
                std::size_t rows = 0;
                for (QQuickItem *row : h.find_all("mention-"))
                    rows += row->isVisible() && row->objectName() != "mention-panel";
                return matches.size() >= least && rows == matches.size();
            });
        };
        // The rows lit as the highlight: exactly one, which is what the composer takes.
        auto lit = [&] {
            std::vector<QString> out;
            for (QQuickItem *row : h.find_all("mention-"))
                if (row->objectName() != "mention-panel" && row->isVisible() &&
                    row->property("color").value<QColor>().alpha() > 0)
                    out.push_back(row->objectName());
            return out;
        };
        auto row_key = [&](std::size_t i) {
            return QStringLiteral("mention-%1").arg(composer.mention_matches()[i].id);
        };
        const std::size_t sent = s.store().lists.messages.size();

        h.type("@");
        ASSERT_TRUE(rows_shown(3));
        const std::size_t n = composer.mention_matches().size();
        testing::settle();
        EXPECT_EQ(lit(), std::vector{row_key(0)});
        ASSERT_TRUE(h.press("up"));
        testing::settle();
        EXPECT_EQ(lit(), std::vector{row_key(n - 1)}) << "up from the first row goes round to the last";
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(h.press("down"));
        testing::settle();
        EXPECT_EQ(lit(), std::vector{row_key(2)});
        h.screenshot(english ? "chat-mention-keys-en" : "chat-mention-keys-ru");
        const QString third = composer::mention_text(composer.mention_matches()[2]);
        ASSERT_TRUE(h.press("enter"));
        ASSERT_TRUE(h.wait_until([&] { return s.shell->composer()->text() == third + " "; }))
            << s.shell->composer()->text().toStdString();
        EXPECT_FALSE(h.find("mention-panel")->isVisible());

        // A typed query narrows the list; Enter takes its highlighted person.
        h.type("и @ro");
        ASSERT_TRUE(rows_shown(1));
        const store::Member rowan = composer.mention_matches().front();
        EXPECT_EQ(rowan.name, "Rowan Tilbury");
        ASSERT_TRUE(h.press("enter"));
        const QString both = third + " и @rowan ";
        ASSERT_TRUE(h.wait_until([&] { return s.shell->composer()->text() == both; }))
            << s.shell->composer()->text().toStdString();
        EXPECT_EQ(s.store().lists.messages.size(), sent) << "nothing went to the group";

        // Escape closes the list and keeps the text; Enter then sends it, the mentions with it.
        h.type("@");
        ASSERT_TRUE(rows_shown(1));
        ASSERT_TRUE(h.press("escape"));
        ASSERT_TRUE(h.wait_until([&] { return !testing::shown(h, "mention-panel"); }));
        EXPECT_EQ(s.shell->composer()->text(), both + "@");
        ASSERT_TRUE(h.press("enter"));
        ASSERT_TRUE(testing::until([&] { return s.own((both + "@").trimmed()) != nullptr; }))
            << s.store().lists.messages.back().text.toStdString();
        EXPECT_EQ(s.own((both + "@").trimmed())->formatting.mentions.size(), 2u);
    }
}

// Up in the empty composer passes over the user's newest message when it is a sticker and edits the text
// before it; an edit the server refuses comes back to the composer with its words.
TEST(ChatColumn, UpPassesOverAStickerAndARefusedEditKeepsItsWords) {
    Scene s;
    ASSERT_TRUE(s.open(kGrimsworth));
    auto &h = s.h;
    store::Store &store = s.store();
    h.type("до стикера");
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(testing::until([&] { return s.own("до стикера") != nullptr; }));
    const std::int64_t words = s.own("до стикера")->id;
    store.send_sticker_of(kGrimsworth, "brask", "hooray", std::nullopt);
    ASSERT_TRUE(testing::until([&] {
        const store::Message &newest = store.lists.messages.back();
        return newest.id != 0 && newest.sticker && newest.sender_id == s.shell->own_id();
    }));
    testing::settle();

    ASSERT_TRUE(h.press("up"));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "composing-strip"); }));
    const auto *edit = std::get_if<Edit>(&composer::Composer::of(*s.shell).composing());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->message, words) << "the sticker is not the user's words";
    EXPECT_EQ(s.shell->composer()->text(), "до стикера");
    h.screenshot("chat-up-over-sticker");

    // The server takes the message for someone else's now, and refuses the edit.
    ASSERT_TRUE(testing::with_world(store, [&](wemb_demo::state::State &w) {
        if (auto *m = w.find_message(words))
            m->set_sender_id(103);
    }));
    ASSERT_TRUE(h.press("ctrl-a"));
    h.type("после правки");
    ASSERT_TRUE(h.wait_until([&] { return s.shell->composer()->text() == "после правки"; }));
    ASSERT_TRUE(h.press("enter"));
    EXPECT_TRUE(s.shell->composer()->text().isEmpty()) << "the edit went";
    ASSERT_TRUE(testing::until([&] { return s.shell->composer()->text() == "после правки"; }))
        << "the refused words come back";
    edit = std::get_if<Edit>(&composer::Composer::of(*s.shell).composing());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->message, words);
    EXPECT_FALSE(testing::toasts(h).isEmpty());
    testing::settle();
    h.screenshot("chat-refused-edit");
}

// With the server answering nothing the queue fills; the message it refuses gives its words and its
// reply back to the composer.
TEST(ChatColumn, ARefusedMessageGivesItsWordsAndReplyBack) {
    Scene s;
    ASSERT_TRUE(s.open(kGrimsworth));
    auto &h = s.h;
    store::Store &store = s.store();
    ASSERT_TRUE(testing::with_world(
        store, [](wemb_demo::state::State &w) { w.answer_delay = std::chrono::hours(1); }));
    for (int i = 1; i <= 5; ++i) {
        h.type(QStringLiteral("queued %1").arg(i));
        ASSERT_TRUE(h.press("enter"));
        ASSERT_TRUE(testing::until([&] { return s.shell->composer()->text().isEmpty(); })) << i;
    }
    const store::Message &last = store.lists.messages.front();
    composer::Composer::of(*s.shell).set_composing(
        Reply{last.id, last.sender_name.value_or(QString()), last.text, std::nullopt, std::nullopt});
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "composing-strip"); }));
    const QString refused = QStringLiteral("one too many");
    h.type(refused);
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(testing::until([&] { return s.shell->composer()->text() == refused; }));
    EXPECT_TRUE(h.find("composing-strip")->isVisible()) << "the reply came back with the words";
    const auto *reply = std::get_if<Reply>(&composer::Composer::of(*s.shell).composing());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->message, last.id);
    EXPECT_FALSE(testing::toasts(h).isEmpty());

    // The strip's cancel button drops the reply and keeps the words.
    ASSERT_TRUE(h.click("composing-cancel"));
    ASSERT_TRUE(h.wait_until([&] { return !testing::shown(h, "composing-strip"); }));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(composer::Composer::of(*s.shell).composing()));
    EXPECT_EQ(s.shell->composer()->text(), refused);
}

TEST(ChatColumn, TheJumpButtonShowsWhileAwayAndGoesToTheEnd) {
    Scene s;
    ASSERT_TRUE(s.open(kGrimsworth));
    auto &h = s.h;
    s.store().go_to_end();
    ASSERT_TRUE(h.wait_until([&] { return !h.find("to-end")->isVisible(); }));
    // Scrolled up from the end: away, and the button shows.
    QQuickItem *list = h.find("timeline");
    // A list still settling at its end under load takes itself back there: scroll up again while it does.
    ASSERT_TRUE(h.wait_until([&] {
        if (list->property("atYEnd").toBool())
            list->setProperty("contentY", list->property("contentY").toReal() - 300);
        return h.find("to-end")->isVisible();
    }));
    EXPECT_TRUE(s.store().scrolled_away);
    // The chat's unread count rides on the button; having stood at the end, the chat may be read by now.
    const std::int64_t unread = s.store().lists.find_chat(kGrimsworth)->unread;
    EXPECT_EQ(h.find("to-end")->property("label").toString(),
              unread > 0 ? QString("К последним сообщениям, непрочитанных: %1").arg(unread)
                         : QString("К последним сообщениям"));
    EXPECT_EQ(h.find("to-end-badge")->isVisible(), unread > 0);
    h.screenshot("chat-jump-down");
    h.click(h.find("to-end"));
    EXPECT_FALSE(s.store().scrolled_away);
    ASSERT_TRUE(h.wait_until([&] { return !h.find("to-end")->isVisible(); }));

    // A send from the end keeps the list there: the button stays hidden while the message goes out and
    // after it is stored.
    bool shown = false;
    h.type("уже иду");
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(testing::until([&] {
        shown = shown || h.find("to-end")->isVisible();
        return s.own("уже иду") != nullptr;
    }));
    testing::settle();
    EXPECT_FALSE(shown || h.find("to-end")->isVisible());
    EXPECT_FALSE(s.store().scrolled_away);
    EXPECT_TRUE(h.find("timeline")->property("atYEnd").toBool());

    // Close to the end the newest row's time and mark would lie under the button: it shows only past
    // the room it covers.
    const qreal end = list->property("contentY").toReal();
    list->setProperty("contentY", end - 30);
    testing::settle();
    EXPECT_TRUE(s.store().scrolled_away);
    EXPECT_FALSE(h.find("to-end")->isVisible());
    list->setProperty("contentY", end - 120);
    ASSERT_TRUE(h.wait_until([&] { return h.find("to-end")->isVisible(); }));
}

// The ids of the messages whose rows are made and drawn.
std::set<std::int64_t> drawn_rows(ui::testing::Harness &h) {
    std::set<std::int64_t> out;
    for (QQuickItem *row : h.find_all("row-")) {
        bool number = false;
        const std::int64_t id = row->objectName().mid(4).toLongLong(&number);
        if (number && row->isVisible() && row->height() > 0)
            out.insert(id);
    }
    return out;
}

// Opening another chat: the header changes in the frame that brings the chat's rows, never over the
// previous chat's rows or an empty list; what is typed meanwhile goes to the chat opened.
TEST(ChatColumn, AnotherChatOpensInTheFrameThatBringsItsRows) {
    Scene s;
    auto &h = s.h;
    // However slowly a loaded machine reads the history, the column and the store wait for it.
    ChatView::of(*s.shell).hold = std::chrono::seconds(30);
    s.store().early_rows = std::chrono::seconds(30);
    ASSERT_TRUE(s.open(203));
    ASSERT_TRUE(h.wait_until([&] { return !drawn_rows(h).empty(); }));
    std::set<std::int64_t> before;
    for (const auto &m : s.store().lists.messages)
        before.insert(m.id);

    struct Frame {
        std::int64_t header;
        std::set<std::int64_t> rows;
    };
    std::vector<Frame> frames;
    QQuickWindow *window = s.window.window();
    auto watch = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        frames.push_back({h.find("chat-header")->property("chat").toLongLong(), drawn_rows(h)});
    });
    s.shell->open_chat(kGrimsworth);
    EXPECT_EQ(h.find("composer-bar")->property("chat").toLongLong(), kGrimsworth);
    ASSERT_TRUE(testing::until([&] {
        window->requestUpdate();
        return !frames.empty() && frames.back().header == kGrimsworth && !frames.back().rows.empty();
    }));
    QObject::disconnect(watch);
    std::set<std::int64_t> after;
    for (const auto &m : s.store().lists.messages)
        after.insert(m.id);
    for (const auto &f : frames) {
        const auto &own = f.header == kGrimsworth ? after : before;
        EXPECT_FALSE(f.rows.empty()) << "chat " << f.header << " drawn without rows";
        for (const auto id : f.rows)
            EXPECT_TRUE(own.contains(id)) << "chat " << f.header << " drawn over the row of message " << id;
    }
}

// A chat whose history is slow to come: once the previous chat is no longer held, the column shows the
// opened chat's header over a busy mark, never over the previous chat's rows.
TEST(ChatColumn, AChatSlowToComeShowsNoRowsOfThePreviousOne) {
    Scene s;
    auto &h = s.h;
    ChatView::of(*s.shell).hold = std::chrono::milliseconds(50);
    ASSERT_TRUE(s.open(203));
    ASSERT_TRUE(h.wait_until([&] { return !drawn_rows(h).empty(); }));
    ASSERT_TRUE(testing::with_world(
        s.store(), [](wemb_demo::state::State &w) { w.answer_delay = std::chrono::hours(1); }));
    s.shell->open_chat(kGrimsworth);
    ASSERT_TRUE(
        h.wait_until([&] { return h.find("chat-header")->property("chat").toLongLong() == kGrimsworth; }));
    ASSERT_NE(s.store().lists.history_chat, kGrimsworth) << "the history was meant to be on its way";
    EXPECT_TRUE(h.wait_until([&] { return testing::shown(h, "chat-coming"); }));
    EXPECT_TRUE(drawn_rows(h).empty()) << "the previous chat's rows under the new header";
    h.screenshot("chat-coming");
}

// A chat opened where no chat was drawn before (from home): its body stays bare while its rows come; the
// busy mark waits out the same time as the chat drawn before would stay. The column's types are read
// while home shows, once the window has drawn: the first chat clicked finds its column made from them.
TEST(ChatColumn, AChatOpenedFromHomeShowsNoBusyMarkWhileItsRowsCome) {
    Scene s;
    auto &h = s.h;
    ChatView::of(*s.shell).hold = std::chrono::seconds(30);
    s.store().early_rows = std::chrono::seconds(30);
    ASSERT_FALSE(testing::shown(h, "chat-column"));
    ASSERT_TRUE(h.wait_until([&] {
        const auto *types = qvariant_cast<QQmlComponent *>(h.find("centre")->property("chatTypes"));
        return types != nullptr && types->isReady() && testing::shown(h, "chat-203");
    }));
    ASSERT_TRUE(h.click(QStringLiteral("chat-203")));
    ASSERT_TRUE(h.wait_until([&] { return s.store().lists.history_chat == 203 && !drawn_rows(h).empty(); }));
    s.shell->go_home();
    ASSERT_TRUE(h.wait_until([&] { return !testing::shown(h, "chat-header"); }));
    bool busy = false;
    auto watch = QObject::connect(s.window.window(), &QQuickWindow::frameSwapped,
                                  [&] { busy = busy || testing::shown(h, "chat-coming"); });
    s.shell->open_chat(kGrimsworth);
    EXPECT_TRUE(h.wait_until([&] { return !drawn_rows(h).empty(); }));
    QObject::disconnect(watch);
    EXPECT_FALSE(busy) << "the busy mark came before the rows";
    for (const auto id : drawn_rows(h))
        EXPECT_LE(id, 742) << "a row of the chat drawn before";
}

TEST(ChatColumn, TheRulesBarOpensTheRulesAndAcceptingBringsTheComposer) {
    Scene s;
    ASSERT_TRUE(s.shell);
    auto &h = s.h;
    s.shell->open_community(401);
    // The club opens on its news feed, closed to members: the rules wait behind the read-only bar.
    ASSERT_TRUE(h.wait_until([&] { return h.find("read-only") != nullptr; }));
    EXPECT_EQ(h.find("rules-read"), nullptr);
    std::optional<std::int64_t> open;
    for (const auto &section : s.store().community->sections)
        if (section.kind == store::SectionKind::Text && section.can_send && !open)
            open = section.id;
    ASSERT_TRUE(open);
    s.shell->open_section(*open);
    ASSERT_TRUE(h.wait_until([&] { return h.find("rules-read") != nullptr; }));
    h.screenshot("chat-rules-bar");
    EXPECT_EQ(h.find("composer-bar"), nullptr);
    ASSERT_TRUE(h.click("rules-read"));
    ASSERT_TRUE(h.wait_until([&] { return h.find("rules-accept") != nullptr; }));
    h.screenshot("chat-rules-dialog");

    // Cancel closes without sending; the second opening accepts.
    ASSERT_TRUE(h.click("rules-cancel"));
    ASSERT_TRUE(h.wait_until([&] { return h.find("rules-accept") == nullptr; }));
    EXPECT_FALSE(s.store().community->rules_accepted);
    ASSERT_TRUE(h.click("rules-read"));
    ASSERT_TRUE(h.wait_until([&] { return h.find("rules-accept") != nullptr; }));
    ASSERT_TRUE(h.click("rules-accept"));
    ASSERT_TRUE(h.wait_until([&] { return h.find("rules-accept") == nullptr; }));
    EXPECT_TRUE(s.store().community->rules_accepted);
    ASSERT_TRUE(h.wait_until([&] { return h.find("composer-bar") != nullptr; }));
    EXPECT_EQ(h.find("rules-read"), nullptr);
    h.screenshot("chat-rules-accepted");
}

// Writing in a channel of the user's own community: its answer comes from another member, drawn as
// theirs, and its menu offers no edit.
TEST(ChatColumn, TheAnswerInTheUsersOwnCommunityIsAnotherMembers) {
    Scene s;
    ASSERT_TRUE(s.shell);
    auto &h = s.h;
    ASSERT_TRUE(testing::with_world(s.store(), [](wemb_demo::state::State &w) { w.reply_delay = {}; }));
    s.shell->open_community(402);
    ASSERT_TRUE(testing::until([&] { return s.store().community && s.store().community->section(421); }));
    s.shell->open_section(421);
    ASSERT_TRUE(h.wait_until([&] { return s.area() != nullptr; }));
    h.type("Всем привет");
    ASSERT_TRUE(h.press("enter"));
    const QString said = QStringLiteral("Принято! Увидимся в сообществе.");
    std::int64_t answer = 0, sender = 0;
    ASSERT_TRUE(testing::until([&] {
        for (const auto &m : s.store().lists.messages)
            if (m.id != 0 && m.text == said) {
                answer = m.id;
                sender = m.sender_id;
            }
        return answer != 0;
    }));
    EXPECT_NE(sender, s.shell->own_id());
    const QString body = QStringLiteral("message-%1").arg(answer);
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, body); }));
    ASSERT_TRUE(testing::right_click(h, body));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "entry-reply"); }));
    EXPECT_FALSE(testing::shown(h, "entry-edit"));
    h.screenshot("chat-own-community-answer");
    ASSERT_TRUE(h.press("escape"));

    // The section's own header: its members button opens or closes the members column.
    const int column = s.shell->column();
    ASSERT_TRUE(h.click("members-toggle"));
    ASSERT_TRUE(h.wait_until([&] { return s.shell->column() != column; }));
}

// The empty notes chat rests: after its first second the window draws no frame and nothing runs. The
// pointer on its scene plays it; once the pointer leaves, the scene ends its loop where it rests.
TEST(ChatColumn, TheEmptyNotesChatRestsAndItsScenePlaysUnderThePointer) {
    using namespace std::chrono_literals;
    ui::testing::MotionOn motion;
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        Scene s(light, ShellContext{});
        auto &h = s.h;
        const QString name = light ? "scene-saved" : "scene-saved-dark";
        ASSERT_TRUE(testing::press(h, "notes"));
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "chat-empty") && testing::shown(h, name); }));
        auto *scene = h.find(name)->findChild<stickers::LottieItem *>();
        ASSERT_NE(scene, nullptr);
        h.park_pointer();
        QTest::qWait(1000);

        {
            // The composer's blinking cursor is the one thing that may draw.
            ui::testing::Drawn drawn;
            QTest::qWait(2000);
            QQuickItem *composer = h.find("composer");
            ASSERT_NE(composer, nullptr);
            const QRect blinking = composer->mapRectToScene(composer->boundingRect()).toAlignedRect();
            int frames = 0;
            for (const QRegion &frame : drawn.frames())
                if (!(frame - blinking).isEmpty())
                    ++frames;
            EXPECT_EQ(frames, 0) << "frames drawn at rest";
        }
        QStringList running;
        for (const auto &r : h.running_animations())
            running << r.what;
        EXPECT_TRUE(running.isEmpty()) << running.join('\n').toStdString();
        // 300 frames: it rests on the middle one.
        EXPECT_EQ(scene->frame(), 150);
        h.screenshot(light ? "chat-notes-empty-light-ru" : "chat-notes-empty-dark-en");

        QTest::mouseMove(&h.window(), scene->mapToScene(scene->boundingRect().center()).toPoint());
        ASSERT_TRUE(h.wait_until([&] { return scene->playing() && scene->frame() != 150; }, 5s))
            << "it plays";
        h.park_pointer();
        // One loop is 5 s; it ends within it.
        EXPECT_TRUE(h.wait_until([&] { return !scene->playing(); }, 8s));
        EXPECT_TRUE(h.wait_until([&] { return scene->frame() == 150; })) << scene->frame();
        EXPECT_TRUE(h.running_animations().isEmpty());
    }
}

TEST(ChatColumn, TheHeaderAndComposerInBothThemesAndLanguages) {
    for (const bool light : {true, false}) {
        i18n::NOW = light ? i18n::Lang::Russian : i18n::Lang::English;
        Scene s(light);
        ASSERT_TRUE(s.open(kGroup));
        s.h.type("ссылка и текст");
        testing::settle();
        s.h.screenshot(light ? "chat-group-light-ru" : "chat-group-dark-en");
        ASSERT_TRUE(s.open(kGrimsworth));
        composer::Composer::of(*s.shell).set_composing(Edit{1, "старый текст"});
        testing::settle();
        // The chat's unread calls fit under its divider: it stands at its end, over the edit strip too.
        QQuickItem *list = s.h.find("timeline");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->property("fromEnd").toReal(), 0.0);
        EXPECT_NE(s.h.find("unread-divider"), nullptr);
        s.h.screenshot(light ? "chat-direct-light-ru" : "chat-direct-dark-en");
    }
    i18n::NOW = i18n::Lang::Russian;
}

} // namespace
} // namespace wemb::shell
