// Chat ids a JavaScript number cannot tell apart, in the main window over the demo server: the chat
// opened from the sidebar, written to from the composer and pinned from its header menu is that chat.
#include "demo/state.hpp"
#include "shell/tests/support.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

// Two people whose new dialogs get the ids 2^53 and 2^53 + 1 (the latter is 2^53 as a double).
TEST(ChatIds, AChatAboveTwoToThe53IsTheOneThatActs) {
    const std::int64_t near = std::int64_t(1) << 53;
    const std::int64_t far = near + 1;
    ShellContext still;
    still.animations = false;
    testing::DemoWindow shown(true, still);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    store::Store &store = shown.store();
    ASSERT_TRUE(testing::with_world(store, [&](wemb_demo::state::State &w) {
        for (const auto &[id, name] : {std::pair{901, "Вера Ближняя"}, std::pair{902, "Вера Дальняя"}}) {
            wemb_proto::v1::Person p;
            p.set_id(id);
            p.set_name(name);
            w.people[id] = p;
        }
        w.last_message_id = near - 1;
    }));
    std::vector<std::int64_t> opened;
    for (const std::int64_t person : {901, 902}) {
        store.chat_with(person).then(
            &shell, [&](std::optional<std::int64_t> id) { opened.push_back(id.value_or(0)); });
        ASSERT_TRUE(testing::until([&] { return opened.size() == std::size_t(person - 900); }));
    }
    ASSERT_EQ(opened, (std::vector<std::int64_t>{near, far}));
    const QString row = QStringLiteral("chat-%1").arg(far);
    ASSERT_TRUE(testing::until([&] { return store.lists.find_chat(near) && store.lists.find_chat(far); }));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, row); }));

    // The sidebar's row opens its own chat.
    ASSERT_TRUE(h.click(row));
    ASSERT_TRUE(testing::until([&] { return shell.open() == Place::chat(far); }))
        << "the row opened " << shell.conversation().value_or(0);
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "composer-area"); }));

    // What is typed goes to that chat.
    const QString words = QStringLiteral("Дальней Вере");
    h.type(words);
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "send"); }));
    ASSERT_TRUE(h.click("send"));
    std::optional<std::int64_t> sent_to;
    ASSERT_TRUE(testing::until([&] {
        testing::with_world(store, [&](wemb_demo::state::State &w) {
            for (const auto &m : w.messages)
                if (m.text() == words.toStdString())
                    sent_to = m.conversation_id();
        });
        return sent_to.has_value();
    }));
    EXPECT_EQ(*sent_to, far);

    // Its header menu pins that chat and no other.
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "peer-menu"); }));
    ASSERT_TRUE(h.click("peer-menu"));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "chat-pin"); }));
    ASSERT_TRUE(h.click("chat-pin"));
    EXPECT_TRUE(testing::until([&] {
        const store::Chat *chat = store.lists.find_chat(far);
        return chat != nullptr && chat->is_pinned;
    }));
    EXPECT_FALSE(store.lists.find_chat(near)->is_pinned);
}

} // namespace
} // namespace wemb::shell
