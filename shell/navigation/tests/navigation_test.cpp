// Navigation: the chat and unread walks as tables, and what opening and leaving a chat does to the
// composer, the draft, the typing report and the watched channel.
#include "shell/composer/composer.hpp"
#include "shell/navigation/navigation.hpp"
#include "shell/tests/support.hpp"

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using navigation::step_target;
using navigation::unread_target;
using testing::chat_row;
using testing::connected;
using testing::Json;

// Id 9 is not in the list and must act as if nothing were open. The last row overshoots the end
// and must stop at chat 3, and a step of 0 from outside must go to the last chat, as a step back
// does.
TEST(Navigation, ChatSteps) {
    const std::vector<std::int64_t> ids{1, 2, 3};
    struct Case {
        std::optional<std::int64_t> open;
        std::int64_t step;
        std::optional<std::int64_t> target;
    };
    const Case cases[] = {
        {std::nullopt, 1, 1}, {std::nullopt, -1, 3},
        {std::nullopt, 0, 3}, {1, -1, std::nullopt},
        {3, 1, std::nullopt}, {2, 1, 3},
        {2, -1, 1},           {9, 1, 1},
        {9, -1, 3},           {1, 5, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(step_target(ids, c.open, c.step), c.target)
            << "open " << c.open.value_or(0) << " step " << c.step;
    EXPECT_EQ(step_target({}, std::nullopt, 1), std::nullopt);
}

// From chat 4 forward and from chat 2 back there is nothing left: the walk does not wrap, and the
// open chat does not count though it is unread itself. Step 0 from chat 5 goes back to chat 4.
TEST(Navigation, UnreadSteps) {
    // Chat 2 and chat 4 are unread.
    const std::vector<std::pair<std::int64_t, bool>> chats{
        {1, false}, {2, true}, {3, false}, {4, true}, {5, false}};
    struct Case {
        std::optional<std::int64_t> open;
        std::int64_t step;
        std::optional<std::int64_t> target;
    };
    const Case cases[] = {
        {std::nullopt, 1, 2},
        {std::nullopt, -1, 4},
        {3, 1, 4},
        {3, -1, 2},
        {4, 1, std::nullopt},
        {2, -1, std::nullopt},
        {2, 1, 4},
        {5, 0, 4},
        {9, 1, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unread_target(chats, c.open, c.step), c.target)
            << "open " << c.open.value_or(0) << " step " << c.step;
}

// Each test starts with a connected shell, nothing open and four chats in this order: 10 with a
// draft, 11 with two unread messages, 12 a group, 13 marked unread while its count is 0.
struct Opened : ::testing::Test {
    testing::Offline offline;
    Shell &shell = *offline.shell;
    store::Store &store = *offline.store;

    void SetUp() override {
        Json batch = connected(1, Json::array({"typing", "formatting"}));
        batch["conversations"] = Json::array({Json{
            {"reset", Json::array({chat_row(10, "Аня", 0, {{"draft", "черновик"}}), chat_row(11, "Боря", 2),
                                   chat_row(12, "Группа", 0, {{"kind", "group"}}),
                                   chat_row(13, "Вера", 0, {{"marked_unread", true}})})}}});
        offline.feed(batch);
    }
};

// One shell goes through the whole sequence, so each block relies on the state the block before it
// left behind.
TEST_F(Opened, OpeningAChatLoadsItsDraftAndLeavingDropsThePerChatState) {
    shell.open_chat(10);
    EXPECT_EQ(shell.open(), Place::chat(10));
    EXPECT_EQ(shell.conversation(), 10);
    EXPECT_EQ(store.open_chat, 10);
    EXPECT_EQ(shell.composer()->text(), "черновик");
    EXPECT_EQ(shell.composer()->cursor(), 0);

    // The same chat again keeps what the composer holds.
    composer::Composer::of(shell).set_composing(Reply{5, "Аня", "привет", std::nullopt, std::nullopt});
    // The attachment and the reply target are put in by hand, so that the second open_chat(10) has
    // something to lose if it does not return early.
    composer::Composer::of(shell).tray().push_back(attach::Prepared{"u1", true, "{}", "x"});
    shell.open_chat(10);
    EXPECT_TRUE(std::holds_alternative<Reply>(composer::Composer::of(shell).composing()));
    EXPECT_EQ(composer::Composer::of(shell).tray().size(), 1u);

    // Another chat: the reply target and the attachments go, its own draft shows.
    shell.peer_shown = true;
    // Both flags are set directly, to show that moving to another chat turns them off.
    shell.search_shown = true;
    shell.open_chat(11);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(composer::Composer::of(shell).composing()));
    EXPECT_TRUE(composer::Composer::of(shell).tray().empty());
    EXPECT_EQ(shell.composer()->text(), "");
    EXPECT_FALSE(shell.peer_shown);
    EXPECT_FALSE(shell.search_shown);

    // An id the store does not know opens all the same.
    shell.open_chat(99);
    EXPECT_EQ(store.open_chat, 99);
    shell.go_home();
    EXPECT_EQ(shell.open(), Place::home());
    EXPECT_EQ(store.open_chat, std::nullopt);
    EXPECT_EQ(shell.conversation(), std::nullopt);
}

// The list is 10, 11, 12, 13. Stepping on from home gives 10, and stepping back from there stays.
// The unread walk goes to 11, passes over 12 to reach 13, and then stays there because nothing
// follows.
TEST_F(Opened, KeysWalkTheChatListAndItsUnreadChats) {
    shell.step_chat(1);
    EXPECT_EQ(shell.open(), Place::chat(10));
    shell.step_chat(-1);
    EXPECT_EQ(shell.open(), Place::chat(10));
    shell.step_unread(1);
    EXPECT_EQ(shell.open(), Place::chat(11));
    // Marked unread without a count counts.
    shell.step_unread(1);
    EXPECT_EQ(shell.open(), Place::chat(13));
    shell.step_unread(1);
    EXPECT_EQ(shell.open(), Place::chat(13));
    // From home a step back starts at the end of the list, which is chat 13.
    shell.go_home();
    shell.step_chat(-1);
    EXPECT_EQ(shell.open(), Place::chat(13));
}

// The first half checks the age limit on both sides of 6 seconds, the second that a move between
// chats clears the mark.
TEST_F(Opened, LeavingEndsTheTypingReportWhileItIsFresh) {
    const auto now = offline.clock->now();
    EXPECT_TRUE(navigation::stop_reported(now - 2s, now));
    EXPECT_TRUE(navigation::stop_reported(now + 1s, now)) << "a mark from the future";
    EXPECT_FALSE(navigation::stop_reported(now - 6s, now));
    EXPECT_FALSE(navigation::stop_reported(now - 7s, now));

    shell.open_chat(11);
    // The mark is set by hand for the chat that is open, as if the user had just typed there.
    // Opening chat 10 must then remove it.
    store.live.mine = live::Mine{11, now};
    shell.open_chat(10);
    EXPECT_FALSE(store.live.mine);
}

// The watch follows the channel shown: from 41 to 42, then to none once a chat is opened.
TEST_F(Opened, ChannelsAreWatchedOneAtATime) {
    shell.open_community(40);
    EXPECT_EQ(shell.open(), Place::community(40));
    EXPECT_EQ(shell.section(), std::nullopt);
    shell.open_section(41);
    EXPECT_EQ(store.watched_section, 41);
    EXPECT_EQ(shell.conversation(), 41);
    shell.open_section(42);
    EXPECT_EQ(store.watched_section, 42);
    // open_section() turns this flag off on a real change of channel, so its staying on proves
    // that the second call returned early.
    shell.stage_shown = true;
    shell.open_section(42);
    EXPECT_TRUE(shell.stage_shown) << "the same channel again changes nothing";
    shell.open_chat(10);
    EXPECT_EQ(store.watched_section, std::nullopt);
}

} // namespace
} // namespace wemb::shell
