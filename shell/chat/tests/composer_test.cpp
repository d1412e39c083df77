// The composer: mention detection as a table, the text a picked candidate puts in, the typing report's
// pace under the virtual clock, formatting wraps and Up's choice of the message to edit.
#include "shell/composer/composer.hpp"
#include "shell/tests/support.hpp"

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using composer::detect_mention;
using testing::chat_row;
using testing::connected;
using testing::Json;

TEST(Composer, MentionsStartAfterAnAtSignThatFollowsABlank) {
    struct Case {
        QString text;
        int cursor;
        std::optional<MentionQuery> found;
    };
    const QString q33(33, u'a'), q32(32, u'a');
    const Case cases[] = {
        {"@", 1, MentionQuery{"", 0}},
        {"привет @ив", 10, MentionQuery{"ив", 7}},
        {"привет @ив", 9, MentionQuery{"и", 7}},
        {"a\n@bob", 6, MentionQuery{"bob", 2}},
        {"mail@host", 9, std::nullopt},
        {"@bob ", 5, std::nullopt},
        {"bob", 3, std::nullopt},
        {"", 0, std::nullopt},
        {"@" + q32, 33, MentionQuery{q32, 0}},
        {"@" + q33, 34, std::nullopt},
        {"@a_1", 4, MentionQuery{"a_1", 0}},
        {"@😀", 3, std::nullopt},
        {"@ab", 99, MentionQuery{"ab", 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detect_mention(c.text, c.cursor), c.found) << c.text.toStdString() << " @" << c.cursor;
}

TEST(Composer, APickedCandidatePutsInItsMentionText) {
    store::Member user;
    user.id = 5;
    user.name = "Иван";
    user.username = QStringLiteral("ivan");
    store::Member plain;
    plain.id = 6;
    plain.name = "Пётр Петров";
    store::Member role;
    role.id = -3;
    role.name = "Модераторы";
    EXPECT_EQ(composer::mention_text(user), "@ivan");
    EXPECT_EQ(composer::mention_text(plain), "Пётр Петров");
    EXPECT_EQ(composer::mention_text(role), "@Модераторы");
    EXPECT_EQ(composer::mention_text(store::Member::everyone()), "@все");
}

TEST(Composer, UpEditsTheNewestOwnSentMessageWithText) {
    auto msg = [](std::int64_t id, std::int64_t sender, QString text) {
        store::Message m;
        m.id = id;
        m.sender_id = sender;
        m.text = std::move(text);
        return m;
    };
    std::vector<store::Message> list{msg(1, 1, "моё"), msg(2, 2, "чужое"), msg(3, 1, ""),
                                     msg(0, 1, "в пути")};
    list.push_back(msg(4, 1, "опрос"));
    list.back().poll = store::Poll{};
    // A sticker's text is its emoji, and neither it nor a forwarded message is the user's to change.
    list.push_back(msg(5, 1, "✅"));
    list.back().sticker = store::Sticker{};
    list.push_back(msg(6, 1, "переслано"));
    list.back().forward = store::Forward{};
    list.push_back(msg(7, 1, "звонок"));
    list.back().service.emplace();
    ASSERT_NE(composer::last_editable(list, 1), nullptr);
    EXPECT_EQ(composer::last_editable(list, 1)->id, 1);
    EXPECT_EQ(composer::last_editable(list, 3), nullptr);
}

struct Typing : ::testing::Test {
    testing::Offline offline;
    Shell &shell = *offline.shell;
    store::Store &store = *offline.store;
    TextInput &input = *shell.composer();

    void SetUp() override {
        Json batch = connected(1, Json::array({"typing", "formatting"}));
        batch["conversations"] = Json::array({Json{
            {"reset", Json::array({chat_row(11, "Боря"), chat_row(12, "Заметки", 0, {{"is_saved", true}}),
                                   chat_row(13, "Группа", 0, {{"kind", "group"}})})}}});
        offline.feed(batch);
    }
    std::optional<store::Instant> mark() const {
        return store.live.mine ? std::optional(store.live.mine->at) : std::nullopt;
    }
};

TEST_F(Typing, OneReportEveryFourSecondsAndOneThatTypingStopped) {
    shell.open_chat(11);
    const auto start = offline.clock->now();
    input.edited("п", 1);
    EXPECT_EQ(mark(), start);
    offline.clock->advance(3900ms);
    input.edited("пр", 2);
    EXPECT_EQ(mark(), start) << "3.9 seconds later: no report";
    offline.clock->advance(100ms);
    input.edited("при", 3);
    EXPECT_EQ(mark(), start + 4s) << "4 seconds later: a report";
    input.edited("   ", 3);
    EXPECT_EQ(mark(), std::nullopt) << "blank: typing stopped";
}

TEST_F(Typing, NoReportInTheNotesChatNorWhileEditing) {
    shell.open_chat(12);
    input.edited("заметка", 7);
    EXPECT_EQ(mark(), std::nullopt);

    shell.open_chat(11);
    composer::Composer::of(shell).set_composing(Edit{7, "старый"});
    input.edited("новый", 5);
    EXPECT_EQ(mark(), std::nullopt);
}

TEST_F(Typing, FormattingWrapsASelectionOfTheFocusedComposer) {
    shell.open_chat(11);
    input.edited("одно слово", 10);
    input.focus_changed(true);
    EXPECT_FALSE(composer::Composer::of(shell).wrap_selection("**")) << "nothing selected";
    input.moved(10, 5);
    EXPECT_TRUE(composer::Composer::of(shell).wrap_selection("**"));
    EXPECT_EQ(input.text(), "одно **слово**");
    EXPECT_EQ(input.selection_start(), 7);
    EXPECT_EQ(input.selection_end(), 12);
    input.focus_changed(false);
    EXPECT_FALSE(composer::Composer::of(shell).wrap_selection("`")) << "the composer lost the focus";
}

TEST_F(Typing, MentionsArePossibleInGroupsOnly) {
    shell.open_chat(11);
    input.edited("@ив", 3);
    EXPECT_FALSE(composer::Composer::of(shell).mention_query());
    shell.open_chat(13);
    input.edited("@ив", 3);
    ASSERT_TRUE(composer::Composer::of(shell).mention_query());
    EXPECT_EQ(composer::Composer::of(shell).mention_query()->query, "ив");
    input.edited("@ив ", 4);
    EXPECT_FALSE(composer::Composer::of(shell).mention_query());
}

TEST_F(Typing, UpAndTabFallThroughWhenThereIsNothingToDo) {
    shell.open_chat(11);
    EXPECT_FALSE(composer::Composer::of(shell).take_mention());
    EXPECT_FALSE(composer::Composer::of(shell).edit_last()) << "no messages";
}

} // namespace
} // namespace wemb::shell
