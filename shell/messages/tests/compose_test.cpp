// The shell's message actions on a store fed by the test: the reply and edit modes, the selection, the
// chat picker with forwarding and replying elsewhere, the quote dialog's state, the selection bar, and
// links of other schemes copied instead of opened.
#include "shell/composer/composer.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/tests/support.hpp"
#include "shell/timeline/view.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using testing::Json;
using Actions = messages::MessageActions;

// A logged-in shell without a chat core behind it, for tests that check state right after a call.
// `offline` is declared first because `shell` and `store` are references into what it owns, and
// members are initialised in order of declaration. Each test builds its own, so selections, drafts
// and picker state do not carry over.
struct Fed {
    testing::Offline offline;
    Shell &shell = *offline.shell;
    store::Store &store = *offline.store;

    // The connection is fed before the chat rows. The features decide what the composer and the
    // quote dialog may do, so a test of a server without them passes an empty array.
    explicit Fed(Json features = Json::array({"formatting", "quotes"})) {
        // The row arrives with the title "Saved", yet the tests below look for "Заметки": the name
        // shown comes from the `is_saved` flag, not from the title.
        Json saved = testing::chat_row(13, "Saved", 0, {{"is_saved", true}});
        offline.feed(testing::connected(kMe, std::move(features)));
        offline.feed(
            Json{{"conversations",
                  Json::array({Json{{"reset", Json::array({testing::chat_row(11, "Боря"),
                                                           testing::chat_row(12, "Курс"), saved})}}})}});
    }
};

// `sender_name` stays unset, so a reply to such a message has to find a name elsewhere; a test
// that needs a name sets it.
store::Message message(std::int64_t id, std::int64_t sender, const char *text) {
    store::Message m;
    m.id = id;
    m.sender_id = sender;
    m.text = QString::fromUtf8(text);
    return m;
}

TEST(Composing, RepliesAreNamedAndEditsComeBackWithTheirMarks) {
    Fed fed;
    Shell &shell = fed.shell;
    shell.open_chat(11);
    // Chat 13 must have arrived with its flag; otherwise later name checks would fail for a reason
    // unrelated to replies.
    ASSERT_TRUE(fed.store.lists.find_chat(13) && fed.store.lists.find_chat(13)->is_saved);
    // Eight letters with the cursor behind the last: a draft that the three replies below must
    // leave alone.
    shell.composer()->edited("черновик", 8);

    // The second argument says that the message is the user's own, which turns the sender into
    // "себе" whatever names are known.
    Actions::of(shell).start_reply(message(1, kMe, "моё"), true);
    ASSERT_TRUE(std::holds_alternative<Reply>(composer::Composer::of(shell).composing()));
    EXPECT_EQ(std::get<Reply>(composer::Composer::of(shell).composing()).sender, "себе");
    // Neither a sender name nor the user's own message, so the title of the open chat 11 is what
    // remains.
    store::Message anonymous = message(2, 9, "без имени");
    Actions::of(shell).start_reply(anonymous, false);
    EXPECT_EQ(std::get<Reply>(composer::Composer::of(shell).composing()).sender, "Боря")
        << "the chat's name stands in";
    // A name on the message itself goes before the chat's title.
    anonymous.sender_name = QStringLiteral("Борис Л.");
    Actions::of(shell).start_reply(anonymous, false);
    EXPECT_EQ(std::get<Reply>(composer::Composer::of(shell).composing()).sender, "Борис Л.");
    EXPECT_EQ(shell.composer()->text(), "черновик") << "a reply leaves the words";

    // "**жирно** и [сайт](https://example.org) для @Аня": bold, a marked link and a mention.
    store::Message formatted = message(3, kMe, "жирно и сайт для @Аня");
    // Ranges count UTF-8 bytes, not letters: "жирно" is five letters of two bytes, hence 0 to 10.
    // The underline covers the same bytes but has no mark in the expected text, so it must neither
    // add characters nor disturb the bold.
    formatted.formatting.runs = {{0, 10, format::Kind::Bold}, {0, 10, format::Kind::Underline}};
    // " и " takes 4 bytes, so "сайт" runs from 14 to 22; " для " takes 8 more, so "@Аня" runs from
    // 30 to 37.
    formatted.formatting.links = {{"https://example.org", std::string("сайт"), 14, 22, true}};
    formatted.formatting.mentions = {{std::nullopt, 30, 37, 42}};
    Actions::of(shell).start_edit(formatted);
    EXPECT_EQ(shell.composer()->text(), "**жирно** и [сайт](https://example.org) для @Аня");
    EXPECT_EQ(shell.composer()->cursor(), shell.composer()->text().size());
    // The mention's user id is not visible in the text, so it has to come back as a picked
    // mention; otherwise the edited words would hold a bare "@Аня" with no user 42 behind it.
    ASSERT_EQ(composer::Composer::of(shell).picked_mentions().size(), 1u);
    EXPECT_EQ(composer::Composer::of(shell).picked_mentions()[0], (Picked{"@Аня", 42}));

    // A reply started during an edit keeps the loaded words; cancelling a reply keeps them too.
    Actions::of(shell).start_reply(anonymous, false);
    EXPECT_EQ(shell.composer()->text(), "**жирно** и [сайт](https://example.org) для @Аня");
    composer::Composer::of(shell).cancel_composing();
    EXPECT_FALSE(shell.composer()->text().isEmpty());
    // The edit is started anew because the reply had replaced it: only cancelling an edit clears
    // the text, as the words were loaded from the message and are no draft.
    Actions::of(shell).start_edit(formatted);
    composer::Composer::of(shell).cancel_composing();
    EXPECT_TRUE(shell.composer()->text().isEmpty()) << "cancelling an edit empties the composer";
    EXPECT_TRUE(std::holds_alternative<std::monostate>(composer::Composer::of(shell).composing()));

    Fed plain(Json::array());
    plain.shell.open_chat(11);
    Actions::of(plain.shell).start_edit(formatted);
    EXPECT_EQ(plain.shell.composer()->text(), "жирно и сайт для @Аня") << "no marks without formatting";
}

TEST(Selection, AlbumsAreSelectedTogetherAndOnlyLoadedMessagesCount) {
    Fed fed;
    Shell &shell = fed.shell;
    shell.open_chat(11);
    // Message 1 stands alone with no text; 2, 3 and 4 are photos of album 70. They go straight
    // into the store's list, which is what the selection is checked against.
    auto &messages = fed.store.lists.messages;
    for (std::int64_t id = 1; id <= 4; ++id) {
        messages.push_back(message(id, 9, ""));
        if (id > 1) {
            messages.back().album_id = 70;
            messages.back().photo = store::Photo{};
        }
    }
    EXPECT_TRUE(messages::MessageActions::of(shell).selected().empty());
    EXPECT_FALSE(Actions::of(shell).bar().on);

    // An unset selection means the mode is off; a set one, even if empty, means it is on. The bar
    // therefore shows with a prompt and without its three actions.
    shell.selection = std::set<std::int64_t>{};
    EXPECT_TRUE(messages::MessageActions::of(shell).selected().empty());
    const auto empty = Actions::of(shell).bar();
    EXPECT_TRUE(empty.on);
    EXPECT_EQ(empty.title, "Выберите сообщения");
    EXPECT_FALSE(empty.copy || empty.forward || empty.remove);

    timeline::TimelineView::of(shell)->hovered = 3;
    // `messages[2]` has id 3. Starting from the middle of the album must take in both neighbours,
    // while message 1 stays out.
    messages::MessageActions::of(shell).start_selection(messages[2]);
    EXPECT_EQ(shell.selection, (std::set<std::int64_t>{2, 3, 4}));
    EXPECT_FALSE(timeline::TimelineView::of(shell)->hovered) << "the hover bar goes";

    // The set now holds four ids, but `selected()` looks them up among the loaded messages and
    // finds three, and the title counts those.
    shell.selection->insert(999);
    EXPECT_EQ(messages::MessageActions::of(shell).selected().size(), 3u)
        << "a message that left the timeline is not counted";
    EXPECT_EQ(Actions::of(shell).bar().title, "Выбрано: 3");

    // Copying ends the mode; with the clipboard holding the three bodies.
    Actions::of(shell).bar_copy();
    EXPECT_FALSE(shell.selection);
    // The photos have no text, so the word "Фото" stands for each body instead of an empty copy.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Фото"));
    // Ending a selection that has already ended must change nothing.
    shell.end_selection();
    EXPECT_FALSE(shell.selection);
}

TEST(Picker, AChoiceCallsThePickOnlyAndClosingCallsTheDismissOnce) {
    Fed fed;
    Shell &shell = fed.shell;
    Actions &actions = Actions::of(shell);
    int picked = 0, dismissed = 0;
    QString name;
    // The callbacks hold references to the locals above and are kept until a choice or a closing,
    // so those locals must outlive the picker.
    actions.pick_chat(
        "Отправить", "Отправить в чат", [&](std::int64_t, const QString &n) { ++picked, name = n; },
        [&] { ++dismissed; });
    EXPECT_EQ(actions.picker_input()->placeholder(), "Найти чат");
    // The spaces around the query and the case of its letters do not count: "зам" finds "Заметки"
    // and leaves the other two chats out.
    actions.picker_input()->edited("  зам ", 6);
    const QVariantList rows = actions.picker().value("rows").toList();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value("label").toString(), "Отправить в чат Заметки");
    actions.pick(13);
    EXPECT_EQ(picked, 1);
    EXPECT_EQ(name, "Заметки");
    EXPECT_EQ(dismissed, 0);
    // The dialog reports its closing after a choice too. The choice has already used up the
    // request, so this must not count as a dismissal.
    actions.picker_closed();
    EXPECT_EQ(dismissed, 0);

    actions.pick_chat(
        "Отправить", "Отправить в чат", [&](std::int64_t, const QString &) { ++picked; },
        [&] { ++dismissed; });
    actions.picker_input()->edited("нет такого", 10);
    EXPECT_TRUE(actions.picker().value("empty").toBool());
    actions.picker_closed();
    // The first closing drops the callbacks, so a repeated report finds nothing to call and
    // `dismissed` stays at 1.
    actions.picker_closed();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(picked, 1);

    // Forwarding without a chat core sends nothing, and the chosen chat opens all the same.
    messages::MessageActions::of(shell).ask_forward({1, 2});
    EXPECT_EQ(actions.picker().value("title").toString(), "Переслать");
    actions.pick(12);
    EXPECT_EQ(shell.conversation(), 12);
    EXPECT_TRUE(fed.store.lists.queue.empty());
}

TEST(ReplyElsewhere, TheReplyNamesTheChatItCameFrom) {
    Fed fed;
    Shell &shell = fed.shell;
    Actions &actions = Actions::of(shell);
    const store::Message m = message(5, 9, "вопрос");
    struct Case {
        std::int64_t from, to;
        std::optional<std::pair<std::int64_t, QString>> source;
    };
    // From 11 to 12 the reply carries its source chat; from 13 the source is named as the user
    // sees it, "Заметки"; from 11 back to 11 it is an ordinary reply with no source.
    const Case cases[] = {{11, 12, std::pair<std::int64_t, QString>{11, "Боря"}},
                          {13, 11, std::pair<std::int64_t, QString>{13, "Заметки"}},
                          {11, 11, std::nullopt}};
    for (const auto &c : cases) {
        shell.open_chat(c.from);
        messages::MessageActions::of(shell).ask_reply_elsewhere(m, false);
        EXPECT_EQ(actions.picker().value("title").toString(), "Ответить в другом чате");
        actions.pick(c.to);
        EXPECT_EQ(shell.conversation(), c.to);
        ASSERT_TRUE(std::holds_alternative<Reply>(composer::Composer::of(shell).composing()))
            << c.from << " to " << c.to;
        EXPECT_EQ(std::get<Reply>(composer::Composer::of(shell).composing()).source, c.source)
            << c.from << " to " << c.to;
        // Leaves no chat open, which separates the cases and is also the state the check after the
        // loop depends on.
        shell.go_home();
    }
    // With no chat open nothing opens.
    messages::MessageActions::of(shell).ask_reply_elsewhere(m, false);
    EXPECT_TRUE(actions.picker().isEmpty());
}

TEST(QuoteDialog, AnEmptySelectionStaysAndAGoodOneBecomesTheReplysQuote) {
    Fed fed;
    Shell &shell = fed.shell;
    Actions &actions = Actions::of(shell);
    shell.open_chat(11);
    messages::MessageActions::of(shell).ask_quote(message(5, 9, "Завтра  пара в 9:00"), false);
    EXPECT_EQ(actions.quote().value("text").toString(), "Завтра  пара в 9:00");
    // "Завтра" fills positions 0 to 6, so 6 to 8 holds just the two spaces. That counts as nothing
    // selected: the dialog stays with an error and no reply begins.
    actions.take_quote(6, 8);
    EXPECT_EQ(actions.quote().value("error").toString(), "Выделите слова, которые хотите процитировать.");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(composer::Composer::of(shell).composing()));
    // The selection is "  пара". Its leading spaces are cut and the start moves with them from 6
    // to 8, so the quote still points at its words in the message. Positions here count letters,
    // not bytes.
    actions.take_quote(6, 12);
    EXPECT_TRUE(actions.quote().isEmpty()) << "the dialog is done";
    ASSERT_TRUE(std::holds_alternative<Reply>(composer::Composer::of(shell).composing()));
    EXPECT_EQ(std::get<Reply>(composer::Composer::of(shell).composing()).quote, (store::Quote{"пара", 8}));
}

TEST(Links, OtherSchemesAreCopiedNotOpened) {
    Fed fed;
    auto *view = timeline::TimelineView::of(fed.shell);
    std::vector<QUrl> opened;
    // Stands in for the system's opener, so the test sees which addresses would be opened and
    // starts no browser.
    view->hooks.open_url = [&](const QUrl &url) { opened.push_back(url); };
    // The clipboard is shared by the whole process and may hold text from an earlier test; it is
    // emptied so that what is found below came from `open_link`.
    QGuiApplication::clipboard()->clear();
    view->open_link("javascript:alert(1)");
    view->open_link("file:///etc/passwd");
    EXPECT_TRUE(opened.empty());
    // Each refused link replaces the one before it, so the second remains.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "file:///etc/passwd");
    view->open_link("https://example.org/a");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://example.org/a");
}

} // namespace
} // namespace wemb::shell
