// A call record in the window over the demo server: a right click opens its message menu, a click calls
// the person back as the header's button does, and the call, once hung up, leaves its own record.
#include "calls/demo.hpp"
#include "shell/calls/calls.hpp"
#include "shell/composer/composer.hpp"
#include "shell/tests/support.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using wemb::calls::session::CallPhase;

// The demo's chat with Mx. Static, whose last two messages are their missed calls.
constexpr std::int64_t kMissedChat = 202;
constexpr std::int64_t kMissed = 742;

// The newest call record of the open chat other than `than`.
std::optional<store::Message> newer_record(const store::Store &store, std::int64_t than) {
    for (auto m = store.lists.messages.rbegin(); m != store.lists.messages.rend(); ++m)
        if (m->service && m->service->type == "call" && m->id > than)
            return *m;
    return std::nullopt;
}

struct CallRecords : ::testing::TestWithParam<bool> {};

TEST_P(CallRecords, AMissedCallOpensItsMenuCallsBackAndTheEndedCallLeavesItsLine) {
    const bool light = GetParam();
    std::optional<testing::English> english;
    if (!light)
        english.emplace();
    const QString look = light ? "light-ru" : "dark-en";
    testing::DemoWindow shown(light);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    store::Store &store = shown.store();
    auto &h = shown.h;
    // The calls run on the demo's simulated peer, without sounds.
    auto &calls = call::Calls::of(shell);
    calls.hooks.available = [] { return true; };
    calls.hooks.media_needs_call = true;
    calls.hooks.media = [](const std::optional<std::string> &id,
                           const std::string &peer) -> std::shared_ptr<wemb::calls::media::CallMedia> {
        return id ? wemb::calls::media::DemoMedia::create(*id, peer) : nullptr;
    };
    calls.hooks.chime = [](chime::Chime) {};
    calls.hooks.attend = [](call::Attention) {};
    auto live = [&]() -> call::CallState * {
        auto &state = call::Live::of(shell).call;
        return state ? &*state : nullptr;
    };

    shell.open_chat(kMissedChat);
    const QString pill = QStringLiteral("call-record-%1").arg(kMissed);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, pill); }));
    store.go_to_end();
    testing::settle();

    // The right button: the message menu, with nothing to edit in a record; its Reply answers the call.
    ASSERT_TRUE(testing::right_click(h, pill));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "entry-reply"); }));
    EXPECT_TRUE(testing::shown(h, "entry-delete"));
    EXPECT_FALSE(testing::shown(h, "entry-edit"));
    h.screenshot("call-record-menu-" + look);
    h.click(h.find("entry-reply"));
    testing::settle();
    const auto *reply = std::get_if<Reply>(&composer::Composer::of(shell).composing());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->message, kMissed);
    composer::Composer::of(shell).cancel_composing();

    // A click calls Mx. Static back by voice.
    ASSERT_TRUE(h.click(pill));
    ASSERT_NE(live(), nullptr) << "the record starts a call";
    EXPECT_EQ(live()->chat_id, kMissedChat);
    EXPECT_FALSE(live()->session.camera());
    ASSERT_TRUE(testing::until([&] { return live() && live()->session.call_id(); }))
        << "the server took the call";
    testing::settle();
    ASSERT_TRUE(testing::shown(h, "call-screen"));
    h.screenshot("call-record-calling-" + look);

    // Hung up, the call leaves an own record at the end of the chat, drawn as a record.
    ASSERT_TRUE(h.click("call-hangup"));
    std::optional<store::Message> record;
    ASSERT_TRUE(testing::until([&] { return (record = newer_record(store, kMissed)).has_value(); }));
    EXPECT_EQ(record->sender_id, store.lists.connection.user_id.value_or(0));
    ASSERT_TRUE(record->service->call);
    EXPECT_FALSE(record->service->call->video);
    ASSERT_TRUE(testing::until([&] { return !live(); }, std::chrono::seconds(10)));
    store.go_to_end();
    const QString line = QStringLiteral("call-record-%1").arg(record->id);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, line); }));
    QQuickItem *own = h.find(line);
    QQuickItem *list = h.find("timeline");
    ASSERT_NE(list, nullptr);
    EXPECT_GT(own->mapToItem(list, QPointF(0, 0)).x(), list->width() / 2) << "an own record at the right";
    h.screenshot("call-record-left-" + look);
}

INSTANTIATE_TEST_SUITE_P(Looks, CallRecords, ::testing::Values(true, false));

} // namespace
} // namespace wemb::shell
